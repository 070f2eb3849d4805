// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/settings/settingsfile.h"
#include "base/apperror.h"
#include "encoding/cp1251.h"
#include "filesizelimit.h"
#include "ordinaryuser.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file as an older copy of the program left it: cp1251, CR LF, other
// sections and keys, names in other letter case, hexadecimal booleans.
QByteArray originalFile()
{
    // Keys before [SETTINGS] belong to [Other] and must not be read; PROXY has blanks around name
    // and value, Long is longer than a read returns, and Key lies outside the Settings section.
    return "; written by hand\r\n"
           "[Other]\r\n"
           "UseProxy=0\r\n"
           "\r\n"
           "[SETTINGS]\r\n"
           "useproxy=0x1\r\n"
           "PROXY = proxy.example \r\n"
           "ProxyPort=8080\r\n"
           "Agree=yes\r\n"
           "ProxyLogin=\xE8\xE2\xE0\xED\r\n"
           "Long=" +
           QByteArray(3000, 'L') +
           "\r\n"
           "Quoted=\"a b\"\r\n"
           "\r\n"
           "[Tail]\r\n"
           "Key=Value\r\n";
}

// Inode, owner and permission bits of a path, compared before and after a write to tell a file
// rewritten where it stands from one replaced by a new file.
struct FileIdentity
{
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
};

FileIdentity identityOf(const QString& path)
{
    struct stat st = {};
    // A failed stat yields all zeros, so a missing file compares equal to another missing file.
    if (::stat(path.toLocal8Bit().constData(), &st) != 0)
        return {};
    // Masks to the permission bits, setuid, setgid and sticky included, dropping the file type
    // bits.
    return {st.st_ino, st.st_uid, mode_t(st.st_mode & 07777)};
}

bool setMode(const QString& path, mode_t mode)
{
    // Reports failure through its result instead of throwing, so cleanup can call it whatever
    // state the folder is in.
    return ::chmod(path.toLocal8Bit().constData(), mode) == 0;
}

// Writes a key and tells how it went, for checks that run as another user.
bool writeSucceeds(const QString& path, QString* error = nullptr)
{
    try {
        // A fresh SettingsFile writes one boolean; a failure arrives as AppError, whose message is
        // handed back for the caller to compare.
        SettingsFile(path).writeBool(QStringLiteral("UseProxy"), true);
        return true;
    } catch (const AppError& e) {
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace

class TstSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingFileGivesDefaults();
    void readsOriginalFile();
    void writeKeepsOtherContent();
    void firstWriteCreatesFile();
    void newKeyGoesToEndOfSection();
    void readBool_data();
    void readBool();
    void dates_data();
    void dates();
    void cyrillicTextIsStoredAsCp1251();
    void lineBreakCannotStartAKey();
    void unwritablePlace_data();
    void unwritablePlace();
    void fullDiskKeepsTheFile_data();
    void fullDiskKeepsTheFile();
    void writtenInPlace_data();
    void writtenInPlace();
    void pathForExecutable_data();
    void pathForExecutable();
    void addresses_data();
    void addresses();

private:
    // A new temporary folder for each test, made in init; cleanup restores its mode before
    // deleting it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void TstSettingsFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("selvane.ini"));
}

void TstSettingsFile::cleanup()
{
    // dates changes the default locale; restoring C keeps later tests from formatting dates in
    // that locale.
    QLocale::setDefault(QLocale::c());
    // Whatever a test took away, the folder must go again.
    setMode(m_dir->path(), 0700);
    m_dir.reset();
}

void TstSettingsFile::missingFileGivesDefaults()
{
    const SettingsFile settings(m_path);
    // Every read returns its default, including one that contains "=", and reading never creates
    // the file.
    QCOMPARE(settings.readBool(QStringLiteral("UseProxy"), false), false);
    QCOMPARE(settings.readString(QStringLiteral("ProxyPort"), QStringLiteral("80")),
             QStringLiteral("80"));
    QCOMPARE(settings.readString(QStringLiteral("ProxyPassword"), QStringLiteral("=")),
             QStringLiteral("="));
    QCOMPARE(settings.readDate(QStringLiteral("LastDate"), QDate(2001, 2, 3)), QDate(2001, 2, 3));
    QVERIFY(!QFile::exists(m_path));
}

void TstSettingsFile::readsOriginalFile()
{
    writeBytes(m_path, originalFile());
    const SettingsFile settings(m_path);
    // useproxy=0x1 in [SETTINGS] is read, not UseProxy=0 in [Other]: section and key names match
    // regardless of letter case, and only the Settings section counts.
    QCOMPARE(settings.readBool(QStringLiteral("UseProxy"), false), true);
    QCOMPARE(settings.readString(QStringLiteral("Proxy"), QString()),
             QStringLiteral("proxy.example"));
    QCOMPARE(settings.readString(QStringLiteral("ProxyPort"), QString()), QStringLiteral("8080"));
    QCOMPARE(settings.readString(QStringLiteral("ProxyLogin"), QString()), QStringLiteral("иван"));
    // Agree=yes is not a number, so each of these two calls returns whichever default it is given.
    QCOMPARE(settings.readBool(QStringLiteral("Agree"), false), false);
    QCOMPARE(settings.readBool(QStringLiteral("Agree"), true), true);
    // Long holds 3000 characters but reads as its first 2047.
    QCOMPARE(settings.readString(QStringLiteral("Long"), QString()), QString(2047, u'L'));
    // Surrounding double quotes are removed from the value.
    QCOMPARE(settings.readString(QStringLiteral("Quoted"), QString()), QStringLiteral("a b"));
    // Key exists only in [Tail], so the Settings lookup misses it and gives the default.
    QCOMPARE(settings.readString(QStringLiteral("Key"), QStringLiteral("none")),
             QStringLiteral("none"));
    // Reading leaves every byte of the file as it was.
    QCOMPARE(readBytes(m_path), originalFile());
}

void TstSettingsFile::writeKeepsOtherContent()
{
    writeBytes(m_path, originalFile());
    SettingsFile settings(m_path);
    // Both keys change in one write; each existing line keeps the name's spelling found in the
    // file but loses the blanks, and every other line keeps its bytes and CR LF.
    settings.writeStrings({{QStringLiteral("UseProxy"), QStringLiteral("0")},
                           {QStringLiteral("Proxy"), QStringLiteral("p2")}});
    QByteArray expected = originalFile();
    expected.replace("useproxy=0x1\r\n", "useproxy=0\r\n");
    expected.replace("PROXY = proxy.example \r\n", "PROXY=p2\r\n");
    QCOMPARE(readBytes(m_path), expected);
}

void TstSettingsFile::firstWriteCreatesFile()
{
    SettingsFile settings(m_path);
    settings.writeBool(QStringLiteral("UseProxy"), true);
    // A missing file is created with a Settings section; the second write replaces the line
    // instead of adding another.
    QCOMPARE(readBytes(m_path), QByteArray("[Settings]\r\nUseProxy=1\r\n"));
    settings.writeBool(QStringLiteral("UseProxy"), false);
    QCOMPARE(readBytes(m_path), QByteArray("[Settings]\r\nUseProxy=0\r\n"));
}

void TstSettingsFile::newKeyGoesToEndOfSection()
{
    // New keys go after the last key of Settings, before the blank line that leads to Tail; the LF
    // endings become CR LF and the missing final line break is added.
    writeBytes(m_path, "[Settings]\nAgree=1\n\n[Tail]\nKey=1");
    SettingsFile settings(m_path);
    settings.writeStrings({{QStringLiteral("Proxy"), QStringLiteral("h")},
                           {QStringLiteral("ProxyPort"), QStringLiteral("81")}});
    QCOMPARE(
        readBytes(m_path),
        QByteArray("[Settings]\r\nAgree=1\r\nProxy=h\r\nProxyPort=81\r\n\r\n[Tail]\r\nKey=1\r\n"));
}

// Each row pairs a stored value with a default; decimal and 0x or 0X hexadecimal integers, blanks
// trimmed, read as nonzero-is-true, e.g. -1 and 0xfF are true and 0X0 is false, while words give
// back whichever default is passed.
void TstSettingsFile::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QByteArray("1") << false << true;
    QTest::newRow("0") << QByteArray("0") << true << false;
    QTest::newRow("other number") << QByteArray("7") << false << true;
    QTest::newRow("negative") << QByteArray("-1") << false << true;
    QTest::newRow("hex one") << QByteArray("0x1") << false << true;
    QTest::newRow("hex zero upper X") << QByteArray("0X0") << true << false;
    QTest::newRow("hex letters") << QByteArray("0xfF") << false << true;
    QTest::newRow("blanks around") << QByteArray("  1  ") << false << true;
    QTest::newRow("word, default false") << QByteArray("yes") << false << false;
    QTest::newRow("word, default true") << QByteArray("no") << true << true;
    // Trailing text makes the whole value unreadable as a number, so the default false comes back.
    QTest::newRow("number then text") << QByteArray("1abc") << false << false;
    QTest::newRow("bare 0x") << QByteArray("0x") << true << true;
    QTest::newRow("hex with sign") << QByteArray("0x-1") << false << false;
    // Eleven digits lie beyond the integer range, so this value does not read as true.
    QTest::newRow("too large") << QByteArray("99999999999") << false << false;
    QTest::newRow("empty") << QByteArray("") << true << true;
}

void TstSettingsFile::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    writeBytes(m_path, "[Settings]\r\nUseProxy=" + value + "\r\n");
    QCOMPARE(SettingsFile(m_path).readBool(QStringLiteral("UseProxy"), defaultValue), expected);
}

void TstSettingsFile::dates_data()
{
    // A date is written in the default locale's short format; for en_US that format has a
    // two-digit year, yet the stored value must carry all four digits so it reads back as 2005.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("ru") << "ru_RU" << QByteArray("14.03.2005");
    QTest::newRow("two-digit year widened") << "en_US" << QByteArray("3/14/2005");
    QTest::newRow("de") << "de_DE" << QByteArray("14.03.2005");
}

void TstSettingsFile::dates()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, stored);
    QLocale::setDefault(QLocale(locale));
    SettingsFile settings(m_path);
    settings.writeDate(QStringLiteral("LastDate"), QDate(2005, 3, 14));
    QCOMPARE(readBytes(m_path), "[Settings]\r\nLastDate=" + stored + "\r\n");
    QCOMPARE(settings.readDate(QStringLiteral("LastDate"), QDate()), QDate(2005, 3, 14));

    const QDate fallback(2020, 1, 1);
    // Trailing text and a day that does not exist both make the stored date unreadable, so the
    // fallback comes back each time.
    settings.writeString(QStringLiteral("LastDate"), QStringLiteral("2005-03-14x"));
    QCOMPARE(settings.readDate(QStringLiteral("LastDate"), fallback), fallback);
    settings.writeString(QStringLiteral("LastDate"), QStringLiteral("31.02.2005"));
    QCOMPARE(settings.readDate(QStringLiteral("LastDate"), fallback), fallback);
}

void TstSettingsFile::cyrillicTextIsStoredAsCp1251()
{
    SettingsFile settings(m_path);
    // Each Cyrillic letter, ё included, is stored as one cp1251 byte and decodes back to the same
    // text.
    settings.writeString(QStringLiteral("ProxyLogin"), QStringLiteral("Пётр"));
    QCOMPARE(readBytes(m_path), QByteArray("[Settings]\r\nProxyLogin=\xCF\xB8\xF2\xF0\r\n"));
    QCOMPARE(settings.readString(QStringLiteral("ProxyLogin"), QString()), QStringLiteral("Пётр"));
}

// A value is one line: a line break in it must not smuggle in another key.
void TstSettingsFile::lineBreakCannotStartAKey()
{
    SettingsFile settings(m_path);
    // Only the part before the first line break is stored, so no Agree key appears and it reads as
    // its default.
    settings.writeString(QStringLiteral("Proxy"), QStringLiteral("host\r\nAgree=1"));
    QCOMPARE(readBytes(m_path), QByteArray("[Settings]\r\nProxy=host\r\n"));
    QCOMPARE(settings.readBool(QStringLiteral("Agree"), false), false);
}

void TstSettingsFile::unwritablePlace_data()
{
    // Each row is a place where a write must fail with "Unable to write to" and the path, leaving
    // whatever was there before.
    QTest::addColumn<QString>("place");
    QTest::newRow("folder does not exist") << "missing";
    QTest::newRow("read-only folder and file") << "readonly";
    QTest::newRow("file is unreadable") << "unreadable";
    QTest::newRow("read-only folder, no file yet") << "readonly-new";
}

void TstSettingsFile::unwritablePlace()
{
    QFETCH(QString, place);
    QString path = m_path;
    QByteArray before = "[Settings]\r\nAgree=1\r\n";
    if (place == QLatin1String("missing")) {
        // The file would lie in a folder that does not exist, so no file exists before or after.
        path = m_dir->filePath(QStringLiteral("missing/selvane.ini"));
        before.clear();
    } else if (place == QLatin1String("readonly-new")) {
        before.clear();
    } else {
        writeBytes(path, before);
        QVERIFY(OrdinaryUser::handOver(path));
        // 0444 makes the file read-only; 0200 leaves it writable but unreadable.
        QVERIFY(setMode(path, place == QLatin1String("readonly") ? 0444 : 0200));
    }
    QVERIFY(OrdinaryUser::handOver(m_dir->path()));
    if (place.startsWith(QLatin1String("readonly")))
        QVERIFY(setMode(m_dir->path(), 0555));

    const QString expected = QStringLiteral("Unable to write to ") + path;
    // The write runs through OrdinaryUser::run and must both fail and give exactly the expected
    // message; a success or any other message is printed and fails the row.
    QVERIFY(OrdinaryUser::run([&] {
        QString error;
        if (writeSucceeds(path, &error) || error != expected) {
            qWarning("write gave: %s", qPrintable(error));
            return false;
        }
        return true;
    }));
    setMode(m_dir->path(), 0700);
    // Permissions are opened again so the file can be read back; its bytes must be unchanged and
    // it exists only where one existed before.
    setMode(path, 0600);
    QCOMPARE(readBytes(path), before);
    QCOMPARE(QFile::exists(path), !before.isEmpty());
}

// A full file system fails the writes; the settings file must stay whole.
void TstSettingsFile::fullDiskKeepsTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("replaced beside") << "ours";
    QTest::newRow("first write") << "none";
    QTest::newRow("written in place") << "another user's";
}

void TstSettingsFile::fullDiskKeepsTheFile()
{
    QFETCH(QString, file);
    // The none row starts without a file; the other rows start from the older copy's file.
    const QByteArray before = file == QLatin1String("none") ? QByteArray() : originalFile();
    if (!before.isEmpty())
        writeBytes(m_path, before);
    if (file == QLatin1String("another user's")) {
        if (!OrdinaryUser::isRoot())
            QSKIP("only root can give a file to another user");
        QVERIFY(OrdinaryUser::handOver(m_path));
        QVERIFY(setMode(m_path, 0666));
    }
    const FileIdentity identity = identityOf(m_path);

    SettingsFile settings(m_path);
    QString error;
    {
        // Room for the file as it is, not for the longer one.
        FileSizeLimit limit(rlim_t(before.size() + 16));
        QVERIFY(limit.isActive());
        try {
            // The new value adds thousands of bytes, far past the 16 spare, so this write must
            // fail and throw AppError.
            settings.writeString(QStringLiteral("Proxy"), QString(8000, u'x'));
        } catch (const AppError& e) {
            error = e.message();
        }
    }
    QCOMPARE(error, QStringLiteral("Unable to write to ") + m_path);
    QCOMPARE(readBytes(m_path), before);
    QCOMPARE(QFile::exists(m_path), !before.isEmpty());
    // Same inode and owner show the failed write left the original file in place rather than
    // replacing it.
    QCOMPARE(identityOf(m_path).inode, identity.inode);
    QCOMPARE(identityOf(m_path).owner, identity.owner);
    QVERIFY(!QFile::exists(m_path + QStringLiteral(".new")));
    // Besides no leftover .new file, the folder holds nothing but the original, or nothing at all
    // in the none row.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             before.isEmpty() ? QStringList() : QStringList{QStringLiteral("selvane.ini")});

    // With room again the same write goes through.
    settings.writeString(QStringLiteral("Proxy"), QString(8000, u'x'));
    // Once the limit's scope has ended the same write succeeds, and reading gives back the
    // 2047-character cap.
    QCOMPARE(settings.readString(QStringLiteral("Proxy"), QString()).size(), 2047);
}

// Where the file cannot be replaced by a new one, or replacing it would take
// it from its owner, it is rewritten where it stands: same inode, owner, mode.
void TstSettingsFile::writtenInPlace_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("sameInode");
    // Each row sets a mode on the file that must survive the write; only the own-file row lets the
    // file be replaced by a new one, which must still carry 0600.
    QTest::newRow("read-only folder") << "readonly" << 0644 << true;
    QTest::newRow("file of another user") << "another user's" << 0664 << true;
    QTest::newRow("own file in own folder keeps its mode") << "ours" << 0600 << false;
}

void TstSettingsFile::writtenInPlace()
{
    QFETCH(QString, place);
    QFETCH(int, mode);
    QFETCH(bool, sameInode);
    const QByteArray before = originalFile();
    writeBytes(m_path, before);
    QVERIFY(setMode(m_path, mode_t(mode)));
    if (place == QLatin1String("readonly")) {
        QVERIFY(OrdinaryUser::handOver(m_path));
        QVERIFY(OrdinaryUser::handOver(m_dir->path()));
        QVERIFY(setMode(m_dir->path(), 0555));
    } else if (place == QLatin1String("another user's")) {
        if (!OrdinaryUser::isRoot())
            QSKIP("only root can give a file to another user");
        QVERIFY(OrdinaryUser::handOver(m_path));
    }
    const FileIdentity identity = identityOf(m_path);

    const auto write = [&] {
        QString error;
        if (writeSucceeds(m_path, &error))
            return true;
        qWarning("write failed: %s", qPrintable(error));
        return false;
    };
    // Only the read-only-folder row writes as the ordinary user; the other rows write as the test
    // process itself.
    QVERIFY(place == QLatin1String("readonly") ? OrdinaryUser::run(write) : write());

    QByteArray expected = before;
    // Writing UseProxy true turns 0x1 into 1 and changes nothing else in the file.
    expected.replace("useproxy=0x1\r\n", "useproxy=1\r\n");
    QCOMPARE(readBytes(m_path), expected);
    const FileIdentity now = identityOf(m_path);
    // Only rows that must be rewritten where they stand check the inode; owner and mode are
    // checked in every row.
    if (sameInode)
        QCOMPARE(now.inode, identity.inode);
    QCOMPARE(now.owner, identity.owner);
    QCOMPARE(int(now.mode), mode);
}

void TstSettingsFile::pathForExecutable_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("ini");
    // Only the last extension of the file name is replaced by .ini, or .ini is appended when there
    // is none; dots in folder names are left alone.
    QTest::newRow("windows program") << "/opt/app/Selvane.exe"
                                     << "/opt/app/Selvane.ini";
    QTest::newRow("no extension") << "/usr/bin/selvane"
                                  << "/usr/bin/selvane.ini";
    QTest::newRow("dots in folder") << "/opt/v1.2/selvane"
                                    << "/opt/v1.2/selvane.ini";
    QTest::newRow("last extension only") << "/opt/my.prog.exe"
                                         << "/opt/my.prog.ini";
}

void TstSettingsFile::pathForExecutable()
{
    QFETCH(QString, executable);
    QFETCH(QString, ini);
    QCOMPARE(SettingsFile::pathForExecutable(executable), ini);
}

void TstSettingsFile::addresses_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("address");
    // A row with no value writes no file, so both readers give their built-in default.
    QTest::newRow("missing") << QByteArray() << "http://127.0.0.1:8290";
    QTest::newRow("bare host") << QByteArray(" selvane.example.org:8290 ")
                               << "http://selvane.example.org:8290";
    // A deployment behind HAProxy's TLS listener: the scheme stays as given.
    QTest::newRow("https") << QByteArray("https://selvane.example.org/")
                           << "https://selvane.example.org";
    QTest::newRow("https in capitals")
        << QByteArray("HTTPS://selvane.example.org:8443//") << "HTTPS://selvane.example.org:8443";
}

// Both addresses are read the same way.
void TstSettingsFile::addresses()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, address);
    // The null value means no file is written at all, unlike an empty value, so both reads fall
    // back to the default.
    if (!value.isNull())
        writeBytes(m_path, "[Settings]\r\nServerAddress=" + value +
                               "\r\nProductSiteAddress=" + value + "\r\n");
    const SettingsFile settings(m_path);
    QCOMPARE(settings.serverAddress(), address);
    QCOMPARE(settings.productSiteAddress(), address);
}

QTEST_GUILESS_MAIN(TstSettingsFile)
#include "tst_settingsfile.moc"
