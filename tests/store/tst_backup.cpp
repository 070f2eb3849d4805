// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "filesizelimit.h"
#include "store/backup.h"
#include "store/localstore.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

// Copies of bl.db: consistent while another connection writes, and the
// automatic copies in their own folder, of which only listed ones go.
class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void copyWhileAnotherConnectionWrites();
    void automaticNamesAreOursAlone();
    void cleanupKeepsRecentCopiesAndOnePerDay_data();
    void cleanupKeepsRecentCopiesAndOnePerDay();
    void aCopyRemovedByHandIsForgotten();
    void nothingTheUserSavedIsRemoved_data();
    void nothingTheUserSavedIsRemoved();
    void failedCopyLeavesNoFile();
    void readTakesWhatStartUpTakes_data();
    void readTakesWhatStartUpTakes();
    void fullDiskIsToldInRussian();
    void restoreSaysWhatHappensToTheAccount_data();
    void restoreSaysWhatHappensToTheAccount();

private:
    // Only copyWhileAnotherConnectionWrites uses this folder, for bl.db and its copies; the other
    // tests make their own.
    QTemporaryDir m_dir;
};

void TestBackup::copyWhileAnotherConnectionWrites()
{
    const QString database = m_dir.filePath(QStringLiteral("bl.db"));
    {
        TestDb db(database);
        db.exec("CREATE TABLE user (birthday VARCHAR, gender INTEGER, compatible INTEGER);"
                "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC);"
                "CREATE TABLE forecast (date VARCHAR primary key, level NUMERIC);");
    }
    // The writer adds ten days per transaction, one after another, until told to stop.
    std::atomic<bool> stop = false;
    std::atomic<int> batches = 0;
    // The writer has its own raw connection on another thread; its ten-second busy timeout makes
    // it wait for locks the copies take instead of failing.
    std::thread writer([&] {
        sqlite3* db = nullptr;
        sqlite3_open(database.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 10000);
        QDate day(1930, 1, 1);
        while (!stop) {
            // Ten consecutive days in one transaction, so a copy of any committed state holds a
            // multiple of ten rows.
            QByteArray sql = "BEGIN IMMEDIATE;";
            for (int i = 0; i < 10; ++i, day = day.addDays(1))
                sql += "INSERT INTO stat VALUES ('" +
                       day.toString(QStringLiteral("yyyy-MM-dd")).toLatin1() + "', 100, 0);";
            sql += "COMMIT;";
            // A failed batch is rolled back and not counted; day has already moved past its ten
            // days, so they are not tried again.
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                ++batches;
            else
                sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_close(db);
    });
    // At least twenty batches, two hundred days, must be committed within ten seconds before the
    // first copy.
    QVERIFY(QTest::qWaitFor([&] { return batches >= 20; }, 10000));
    QStringList counts;
    for (int copy = 0; copy < 3; ++copy) {
        const QString target = m_dir.filePath(QStringLiteral("copy%1.db").arg(copy));
        Backup::save(database, target);
        // A copy is one committed state: whole transactions only, and sound.
        const StoreContents contents = Backup::read(target);
        QCOMPARE(contents.journal.size() % 10, 0);
        counts.append(QString::number(contents.journal.size()));
    }
    // The thread is stopped and joined before stop, batches and database go out of scope, since
    // its lambda refers to them.
    stop = true;
    writer.join();
    // Twenty batches were committed before the first copy, so it cannot be empty; all three counts
    // are shown on failure.
    QVERIFY2(counts.first() != QLatin1String("0"), qPrintable(counts.join(u' ')));
}

namespace {

QDateTime at(const char* moment)
{
    return QDateTime::fromString(QString::fromLatin1(moment), QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString nameAt(const char* moment)
{
    // The name an automatic copy gets at that moment: 2024-03-10 10:05 gives
    // auto-20240310-100500.db.
    return at(moment).toString(QStringLiteral("'auto-'yyyyMMdd-HHmmss'.db'"));
}

// A database to copy in a temporary folder.
struct CopyFolder
{
    CopyFolder() { TestDb(database).exec("CREATE TABLE stat (date, level, chkBox);"); }
    // An automatic copy as the program makes one at that moment.
    QString copyAt(const QDateTime& now) const
    {
        // automaticName picks the path in backups beside the database, and saveAutomatic writes
        // the copy and also clears old ones, so each call may remove earlier copies.
        const QString path = Backup::automaticName(database, now);
        Backup::saveAutomatic(database, path, now);
        return QFileInfo(path).fileName();
    }
    QStringList automaticCopies() const
    {
        // Sorted by name, which for auto-yyyyMMdd-HHmmss is time order.
        return QDir(dir.filePath(QStringLiteral("backups")))
            .entryList({QStringLiteral("auto-*.db")}, QDir::Files, QDir::Name);
    }
    QStringList listed() const
    {
        // automatic.txt names one copy per line; a missing list reads as no names, and sorting
        // makes the comparison ignore the order of lines.
        QFile list(dir.filePath(QStringLiteral("backups/automatic.txt")));
        if (!list.open(QIODevice::ReadOnly))
            return {};
        QStringList names = QString::fromUtf8(list.readAll()).split(u'\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }

    // dir is declared before database, so it exists when database's initializer asks it for a
    // path.
    QTemporaryDir dir;
    QString database = dir.filePath(QStringLiteral("bl.db"));
};

} // namespace

void TestBackup::automaticNamesAreOursAlone()
{
    CopyFolder folder;
    // Named like ours but the user's: its name is skipped, never replaced.
    const QString users = folder.dir.filePath(QStringLiteral("backups/auto-20240301-000001.db"));
    QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("backups")));
    TestDb(users).exec("CREATE TABLE x (y);");
    // 23:59:58 on 29 February 2024, two seconds before the day and the month turn.
    const QDateTime start = at("2024-02-29 23:59").addSecs(58);
    QStringList written;
    for (int i = 0; i < 5; ++i) {
        // Copies in the same second, or with the clock set back, get later names.
        const QDateTime now = i < 4 ? start : start.addDays(-1);
        const QString path = Backup::automaticName(folder.database, now);
        QCOMPARE(QFileInfo(path).absolutePath(), folder.dir.filePath(QStringLiteral("backups")));
        Backup::saveAutomatic(folder.database, path, now);
        written.append(QFileInfo(path).fileName());
    }
    // The first copy takes 23:59:58; the next three in that same second each take the next free
    // second, 23:59:59, 00:00:00 on 1 March and 00:00:02, since the user's file holds 00:00:01.
    // The fifth, with the clock a day back, still follows at 00:00:03.
    QCOMPARE(written, (QStringList{"auto-20240229-235958.db", "auto-20240229-235959.db",
                                   "auto-20240301-000000.db", "auto-20240301-000002.db",
                                   "auto-20240301-000003.db"}));
    // The list names the five copies and not the user's file.
    QCOMPARE(folder.listed(), written);
    QCOMPARE(TestDb(users).rows("SELECT name FROM sqlite_master;"), QStringList{"x"});
}

// The clean-up keeps the newest five copies plus the last copy of each of the seven days up to the
// latest. With three a day from 2 to 10 March, that is the 18:00 copy of 4 to 10 March, seven,
// plus the newest five, two of them already counted: ten.
void TestBackup::cleanupKeepsRecentCopiesAndOnePerDay_data()
{
    QTest::addColumn<QList<QDateTime>>("moments");
    QTest::addColumn<QStringList>("left");
    QList<QDateTime> sameDay;
    for (int minute = 0; minute < 10; ++minute)
        sameDay.append(at("2024-03-10 10:00").addSecs(60 * minute));
    QTest::newRow("ten on one day: the newest five")
        << sameDay
        << QStringList{nameAt("2024-03-10 10:05"), nameAt("2024-03-10 10:06"),
                       nameAt("2024-03-10 10:07"), nameAt("2024-03-10 10:08"),
                       nameAt("2024-03-10 10:09")};
    QList<QDateTime> daily;
    for (int day = 0; day < 10; ++day)
        daily.append(at("2024-03-01 12:00").addDays(day));
    // The newest five are 6 to 10 March; each day's last reaches back to 4 March.
    QTest::newRow("one a day for ten days: the last seven days")
        << daily << QStringList{nameAt("2024-03-04 12:00"), nameAt("2024-03-05 12:00"),
                                nameAt("2024-03-06 12:00"), nameAt("2024-03-07 12:00"),
                                nameAt("2024-03-08 12:00"), nameAt("2024-03-09 12:00"),
                                nameAt("2024-03-10 12:00")};
    QList<QDateTime> thriceDaily;
    for (int day = 0; day < 9; ++day)
        for (const char* time : {"2024-03-02 09:00", "2024-03-02 12:00", "2024-03-02 18:00"})
            thriceDaily.append(at(time).addDays(day));
    QTest::newRow("three a day: the newest five and each day's last")
        << thriceDaily << QStringList{nameAt("2024-03-04 18:00"), nameAt("2024-03-05 18:00"),
                                      nameAt("2024-03-06 18:00"), nameAt("2024-03-07 18:00"),
                                      nameAt("2024-03-08 18:00"), nameAt("2024-03-09 12:00"),
                                      nameAt("2024-03-09 18:00"), nameAt("2024-03-10 09:00"),
                                      nameAt("2024-03-10 12:00"), nameAt("2024-03-10 18:00")};
    QList<QDateTime> afterAGap;
    for (int minute = 0; minute < 8; ++minute)
        afterAGap.append(at("2024-01-01 10:00").addSecs(60 * minute));
    afterAGap.append(at("2024-03-10 10:00"));
    // The newest five stay however old; the last of 1 January is already among them, and no other
    // day falls within the seven.
    QTest::newRow("weeks apart: the newest five, however old")
        << afterAGap
        << QStringList{nameAt("2024-01-01 10:04"), nameAt("2024-01-01 10:05"),
                       nameAt("2024-01-01 10:06"), nameAt("2024-01-01 10:07"),
                       nameAt("2024-03-10 10:00")};
}

// Copies are made one at a time in order; the files left and the list must both match.
void TestBackup::cleanupKeepsRecentCopiesAndOnePerDay()
{
    QFETCH(QList<QDateTime>, moments);
    QFETCH(QStringList, left);
    CopyFolder folder;
    for (const QDateTime& now : moments)
        folder.copyAt(now);
    QCOMPARE(folder.automaticCopies(), left);
    QCOMPARE(folder.listed(), left);
}

void TestBackup::aCopyRemovedByHandIsForgotten()
{
    CopyFolder folder;
    QStringList made;
    for (int minute = 0; minute < 5; ++minute)
        made.append(folder.copyAt(at("2024-03-10 10:00").addSecs(60 * minute)));
    QVERIFY(QFile::remove(folder.dir.filePath("backups/" + made[4])));
    // Gone, it no longer counts among the five: the four older ones stay.
    made[4] = folder.copyAt(at("2024-03-10 11:00"));
    // Five copies again: the four older ones and the new one at 11:00, none removed.
    QCOMPARE(folder.automaticCopies(), made);
    QCOMPARE(folder.listed(), made);
}

void TestBackup::nothingTheUserSavedIsRemoved_data()
{
    QTest::addColumn<QStringList>("files"); // the user's, relative to bl.db's folder
    QTest::addColumn<QString>("list");      // the list as found, before any copy
    // Files beside bl.db, outside backups, stay whatever their names.
    QTest::newRow("beside bl.db, named as copies were")
        << QStringList{"bl-20240101-000000.db", "bl-20240301-120000.db"} << QString();
    QTest::newRow("beside bl.db, named as copies are")
        << QStringList{"auto-20240101-000000.db", "auto-20240301-120000.db"} << QString();
    // In backups, files named like automatic copies but not in the list stay too, even ones older
    // than anything kept.
    QTest::newRow("in backups, any name")
        << QStringList{"backups/journal.db", "backups/bl-20240101-000000.db",
                       "backups/auto-20240101-000000.db", "backups/auto-20240305-120000.db"}
        << QString();
    // The list names a user's file in backups, one beside bl.db through .., and bl.db itself; none
    // of them may go.
    QTest::newRow("the list edited to name the user's files")
        << QStringList{"backups/journal.db", "bl-20240101-000000.db"}
        << QStringLiteral("journal.db\n../bl-20240101-000000.db\n../bl.db\n");
}

void TestBackup::nothingTheUserSavedIsRemoved()
{
    QFETCH(QStringList, files);
    QFETCH(QString, list);
    CopyFolder folder;
    QVERIFY(QDir(folder.dir.path()).mkdir(QStringLiteral("backups")));
    for (const QString& file : files)
        TestDb(folder.dir.filePath(file)).exec("CREATE TABLE mine (x);");
    if (!list.isEmpty()) {
        QFile listFile(folder.dir.filePath(QStringLiteral("backups/automatic.txt")));
        QVERIFY(listFile.open(QIODevice::WriteOnly));
        listFile.write(list.toUtf8());
    }
    // Four a day for two weeks: far more than the clean-up keeps.
    for (int day = 0; day < 14; ++day)
        for (int hour = 0; hour < 4; ++hour)
            folder.copyAt(at("2024-02-25 08:00").addDays(day).addSecs(3600 * hour));
    // Each of the user's files still holds its own table, and bl.db is still there.
    for (const QString& file : files)
        QCOMPARE(TestDb(folder.dir.filePath(file)).rows("SELECT name FROM sqlite_master;"),
                 QStringList{"mine"});
    QVERIFY(QFileInfo::exists(folder.database));
    // Ten copies are listed: the 11:00 copy of each of the last seven days, plus 08:00, 09:00 and
    // 10:00 of the last; the edited entries have left the list.
    QCOMPARE(folder.listed().size(), 10);
}

// A failed save, whether the target folder or the source is missing, throws and leaves no file:
// neither copy.db nor missing.db appears beside bl.db.
void TestBackup::failedCopyLeavesNoFile()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bl.db"));
    TestDb(database).exec("CREATE TABLE stat (date, level, chkBox);");
    const QString target = dir.filePath(QStringLiteral("no-such-folder/copy.db"));
    QVERIFY_THROWS_EXCEPTION(AppError, Backup::save(database, target));
    QVERIFY_THROWS_EXCEPTION(AppError,
                             Backup::save(dir.filePath("missing.db"), dir.filePath("copy.db")));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"bl.db"});
}

// stat must exist and have a level column; user may be missing but needs birthday and compatible
// when present; forecast may be missing.
void TestBackup::readTakesWhatStartUpTakes_data()
{
    QTest::addColumn<QString>("schema");
    QTest::addColumn<QString>("refused"); // empty: read, with a day and its mark
    const QString day = QStringLiteral("INSERT INTO stat VALUES ('2012-04-28', 75, 1);");
    QTest::newRow("the three tables")
        << "CREATE TABLE user (birthday, gender, compatible); CREATE TABLE stat (date, level, "
           "chkBox); CREATE TABLE forecast (date, level);" +
               day
        << QString();
    QTest::newRow("an older layout: no forecast")
        << "CREATE TABLE user (birthday, gender, compatible); CREATE TABLE stat (date, level, "
           "chkBox);" +
               day
        << QString();
    QTest::newRow("the journal alone")
        << "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC);" + day
        << QString();
    QTest::newRow("no journal") << "CREATE TABLE user (birthday, gender, compatible);"
                                << "в ней нет таблицы журнала (stat)";
    QTest::newRow("an empty database") << ""
                                       << "в ней нет таблицы журнала (stat)";
    QTest::newRow("a journal without levels") << "CREATE TABLE stat (date, chkBox);"
                                              << "в таблице журнала (stat) нет столбца «level»";
    QTest::newRow("an account without its columns")
        << "CREATE TABLE user (gender); CREATE TABLE stat (date, level, chkBox);"
        << "в таблице учетной записи (user) нет столбцов «birthday», «compatible»";
}

void TestBackup::readTakesWhatStartUpTakes()
{
    QFETCH(QString, schema);
    QFETCH(QString, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.db"));
    TestDb(path).exec(schema.isEmpty() ? QStringLiteral("PRAGMA user_version=1;") : schema);
    try {
        const StoreContents contents = Backup::read(path);
        QVERIFY2(refused.isEmpty(), "an unusable copy was read");
        // The level comes back as the text 75 and the mark 1 as true.
        QCOMPARE(contents.journal, (QList<JournalRecord>{{QStringLiteral("2012-04-28"),
                                                          QStringLiteral("75"), true}}));
        // No forecast table, or an empty one, reads as no forecast rows.
        QCOMPARE(contents.forecast, QList<QStringList>());
    } catch (const AppError& e) {
        QVERIFY2(!refused.isEmpty(), qPrintable(e.message()));
        // Only the end of the message, the reason, is checked.
        QVERIFY2(e.message().endsWith(refused), qPrintable(e.message()));
    }
}

void TestBackup::fullDiskIsToldInRussian()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bl.db"));
    {
        TestDb db(database);
        db.exec("CREATE TABLE stat (date, level, chkBox);");
        // Five hundred days in one transaction give the copy pages to write past the limit.
        QString rows = QStringLiteral("BEGIN;");
        for (int i = 0; i < 500; ++i)
            rows += QStringLiteral("INSERT INTO stat VALUES ('%1', 50, 0);")
                        .arg(QDate(2000, 1, 1).addDays(i).toString(Qt::ISODate));
        db.exec(rows + QStringLiteral("COMMIT;"));
    }
    const QString target = dir.filePath(QStringLiteral("copy.db"));
    QString message;
    {
        // No file may grow past a page: the copy's first write fails as on a full disk.
        FileSizeLimit limit(1024);
        // Without the limit the save would succeed and the checks below would fail for another
        // reason.
        QVERIFY(limit.isActive());
        try {
            Backup::save(database, target);
        } catch (const AppError& e) {
            // If save does not throw, message stays empty and the checks below fail.
            message = e.message();
        }
    }
    QVERIFY2(message.contains(QStringLiteral("Не удалось сохранить резервную копию")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("нет места")), qPrintable(message));
    // The target path may hold Latin letters; once it is taken out, no Latin word of three letters
    // or more may remain.
    const QString words = QString(message).remove(QDir::toNativeSeparators(target));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
             qPrintable(message));
    // The partial copy is removed: only bl.db is left.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"bl.db"});
}

void TestBackup::restoreSaysWhatHappensToTheAccount_data()
{
    QTest::addColumn<QString>("now");  // the birth date stored now; null: no account
    QTest::addColumn<QString>("copy"); // the copy's; null: no account in it
    QTest::addColumn<QString>("said");
    // Birth dates are stored as day.month.year hours:minutes:seconds.
    const QString birth = QStringLiteral("10.05.1990 13:45:00");
    // When nothing changes, or neither side has an account, nothing is said.
    QTest::newRow("the same account") << birth << birth << QString();
    QTest::newRow("no account either way") << QString() << QString() << QString();
    QTest::newRow("another birth date")
        << birth << "11.05.1990 13:45:00"
        << "Дата рождения изменится: 11.05.1990 13:45:00 вместо 10.05.1990 13:45:00.";
    QTest::newRow("the copy has none")
        << birth << QString()
        << "В копии нет учетной записи: текущая учетная запись (дата рождения 10.05.1990 "
           "13:45:00) будет удалена, проверка и прогноз станут доступны после создания новой.";
    QTest::newRow("the journal has none")
        << QString() << birth
        << "Будет восстановлена учетная запись с датой рождения 10.05.1990 13:45:00.";
}

void TestBackup::restoreSaysWhatHappensToTheAccount()
{
    QFETCH(QString, now);
    QFETCH(QString, copy);
    QFETCH(QString, said);
    StoreContents contents;
    // A null copy leaves contents.user empty: the copy has no account.
    if (!copy.isNull())
        contents.user.append({copy, QStringLiteral("0"), QStringLiteral("40")});
    // A null now means no account is stored at present.
    QCOMPARE(Backup::accountChange(now, contents), said);
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
