// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/tfmmain.h"
#include "base/apperror.h"
#include "filesizelimit.h"
#include "isoday.h"
#include "journal/journalchartdialog.h"
#include "mainwindowfixture.h"
#include "testfiles.h"
#include "ui_tfmmain.h"
#include "windowdriver.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using Kind = Messages::Kind;

// The journal's files and copies through the window: the CSV import's rules
// and summary, the export read back, the restore of a copy.
class TestJournalData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importCsv_data();
    // Each row is imported twice, declined and then accepted, and only the second run's message
    // and journal are checked.
    void importCsv();
    void importWholeLife();
    void exportThenImportGivesTheJournal();
    void restoreBringsBackTheCopy();
    void restoreRefusesABadFile_data();
    void restoreRefusesABadFile();
    void restoresKeepCopiesApartFromTheUsers();
    void restoreWithoutAnAccount_data();
    void restoreWithoutAnAccount();
    void fullDiskIsToldInRussian_data();
    void fullDiskIsToldInRussian();
    void saveBackupProposesTheDocumentsFolder_data();
    void saveBackupProposesTheDocumentsFolder();
    void chartOpensFromTheMenuAndTheBar();

private:
    TestDb& db() { return m_fixture->folder.db(); }
    MessageRecorder& messages() { return m_fixture->messages; }
    TfmMain& window() { return m_fixture->window(); }
    // Rows come as "date|level|mark", newest first, the form the data rows' expected journals use.
    QStringList journal()
    {
        return db().rows(QStringLiteral("SELECT * FROM stat ORDER BY date DESC;"));
    }
    // Journal, account and forecast together, so a comparison catches a change to any table a
    // restore replaces.
    QStringList everything()
    {
        return journal() + db().rows(QStringLiteral("SELECT * FROM user;")) +
               db().rows(QStringLiteral("SELECT * FROM forecast ORDER BY date;"));
    }
    QString file(const QString& name) const { return m_files.filePath(name); }
    // Chooses the file in the next file dialog, as the user would.
    void chooseInFileDialog(const QString& path)
    {
        // The zero-delay timer fires only once the dialog's own event loop runs, so this must be
        // called before the action that opens the dialog. With no file dialog open it does
        // nothing.
        QTimer::singleShot(0, this, [path] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept();
            }
        });
    }
    QDir automaticFolder() const { return QDir(m_fixture->folder.filePath("backups")); }
    // Only names matching auto-*.db count, so a user's copy in the same folder under another name
    // is ignored.
    QStringList automaticCopies() const
    {
        return automaticFolder().entryList({QStringLiteral("auto-*.db")}, QDir::Files);
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
    // The test's own input and output files, kept apart from the fixture's folder.
    QTemporaryDir m_files;
};

void TestJournalData::initTestCase()
{
    // Russian locale by default, so the window's messages, plural forms and regional dates such as
    // 01.02.2013 match the expected texts.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestJournalData::init()
{
    // A fresh fixture per row, so no row sees another's journal, copies or recorded messages.
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->folder.writeSettings("Agree=1\r\n");
    // The compatibility value 77 reappears on the window's progress bar after a restore.
    m_fixture->folder.seedAccount(QStringLiteral("10.05.1990 13:45:00"), 77);
    // One journal day and one forecast day. Every importCsv row expects the journal day kept
    // unless it is replaced, and restores expect one forecast entry.
    m_fixture->folder.seed({"INSERT INTO stat VALUES ('2012-04-28', 75, 1);",
                            "INSERT INTO forecast VALUES ('2012-05-01', 90);"});
}

void TestJournalData::cleanup()
{
    // Destroys the window and its folder before the next row's init builds new ones.
    m_fixture.reset();
}

void TestJournalData::importCsv_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("journal"); // newest first; the journal holds 2012-04-28|75|1
    QTest::addColumn<QString>("said");        // the confirmation, or the error when none is asked

    const QString kept = QStringLiteral("2012-04-28|75|1");
    // Always one day ahead of the clock, for the future-date refusal. It is kept as Latin-1 bytes
    // so it can be joined to the file's bytes.
    const QByteArray tomorrow = iso(QDate::currentDate().addDays(1)).toLatin1();
    // 2012-04-28 already exists, so it counts as replaced and takes level 0 and mark 0; 2013-01-02
    // is new.
    QTest::newRow("good, one day replaced")
        << QByteArray("date,level,mark\r\n2012-04-28,0,0\r\n2013-01-02,100,1\r\n")
        << QStringList{"2013-01-02|100|1", "2012-04-28|0|0"}
        << "добавить 1 день, заменить 1, пропустить 0 строк с ошибками?";
    // Semicolons, dd.MM.yyyy dates, and a third line whose first field is no date; the error must
    // quote that field as read in Windows-1251.
    QTest::newRow("semicolons, Windows-1251, regional dates")
        << QByteArray("date;level;mark\r\n01.02.2013;25;0\r\n\xE2\xF7\xE5\xF0\xE0;50;0\r\n")
        << QStringList{"2013-02-01|25|0", kept}
        << "добавить 1 день, заменить 0, пропустить 1 строку с ошибками?\n\n"
           "Строки с ошибками:\nстрока 3: «вчера» не дата";
    // The first line has no mark and is taken with mark 0. The second line's quoted "10,0" stays
    // one field and is refused as a level, not split at its comma.
    QTest::newRow("quoted fields, LF ends, no header, no mark")
        << QByteArray(
               "\"2013-03-01\",\"50\"\n\"2013-03-02\",\"10,0\",\"0\"\n\"2013-03-03\",\"0\",\"1\"\n")
        << QStringList{"2013-03-03|0|1", "2013-03-01|50|0", kept}
        << "добавить 2 дня, заменить 0, пропустить 1 строку с ошибками?\n\n"
           "Строки с ошибками:\nстрока 2: уровень «10,0» не из 0, 25, 50, 75, 100";
    // A UTF-8 byte order mark before the header must not spoil the header's first name.
    QTest::newRow("byte order mark")
        << QByteArray("\xEF\xBB\xBF"
                      "date,level,mark\r\n2014-06-07,100,0\r\n")
        << QStringList{"2014-06-07|100|0", kept}
        << "добавить 1 день, заменить 0, пропустить 0 строк с ошибками?";
    // Headings in Windows-1251 are still taken as a header, not counted as a bad line.
    QTest::newRow("Russian headings, Windows-1251")
        << QByteArray(
               "\xC4\xE0\xF2\xE0;\xD3\xF0\xEE\xE2\xE5\xED\xFC;\xCE\xF2\xEC\xE5\xF2\xEA\xE0\r\n"
               "05.05.2015;75;1\r\n")
        << QStringList{"2015-05-05|75|1", kept}
        << "добавить 1 день, заменить 0, пропустить 0 строк с ошибками?";
    // In order, these are refused: an impossible date, tomorrow, the birth day itself and the day
    // before it. Only the day after the birth day is added, giving four errors and one addition.
    QTest::newRow("bad dates")
        << QByteArray("date,level,mark\n2012-02-30,0,0\n" + tomorrow +
                      ",0,0\n1990-05-10,0,0\n1990-05-09,0,0\n1990-05-11,0,0\n")
        << QStringList{kept, "1990-05-11|0|0"}
        << QStringLiteral("добавить 1 день, заменить 0, пропустить 4 строки с ошибками?\n\n"
                          "Строки с ошибками:\nстрока 2: «2012-02-30» не дата\n"
                          "строка 3: %1: Дата не может быть больше текущего дня!\n"
                          "строка 4: 1990-05-10: Дата не может быть меньше даты рождения!\n"
                          "строка 5: 1990-05-09: Дата не может быть меньше даты рождения!")
               .arg(QString::fromLatin1(tomorrow));
    // Levels 30, empty and -25 are refused, and so is mark 2. A fourth column is accepted but
    // reported, and an empty mark reads as 0.
    QTest::newRow("bad levels and marks, a note after them")
        << QByteArray("date,level,mark\n2013-01-01,30,0\n2013-01-02,,0\n2013-01-03,-25,0\n"
                      "2013-01-04,100,2\n2013-01-05,25,1,9\n2013-01-06,75,\n")
        << QStringList{"2013-01-06|75|0", "2013-01-05|25|1", kept}
        << "добавить 2 дня, заменить 0, пропустить 4 строки с ошибками; столбцы после третьего "
           "не учтены?\n\n"
           "Строки с ошибками:\nстрока 2: уровень «30» не из 0, 25, 50, 75, 100\n"
           "строка 3: уровень «» не из 0, 25, 50, 75, 100\n"
           "строка 4: уровень «-25» не из 0, 25, 50, 75, 100\n"
           "строка 5: отметка «2» не 0 и не 1";
    // 2012/04/28 with level 75 and mark 1 equals the stored day, so it counts as unchanged, not
    // replaced. The quoted note with a comma stays one extra column.
    QTest::newRow("a spreadsheet's own CSV, with notes")
        << QByteArray("\xD0\x94\xD0\xB0\xD1\x82\xD0\xB0,Level,Mark,Note\n"
                      "2012/04/28,75,1,\"a, b\"\n2012/04/29,25,0,\n")
        << QStringList{"2012-04-29|25|0", kept}
        << "добавить 1 день, заменить 0, без изменений 1, пропустить 0 строк с ошибками; "
           "столбцы после третьего не учтены?";
    QByteArray junk = "date,level,mark\n2013-01-01,0,0\n";
    for (int i = 0; i < 200; ++i)
        junk += "\x01\x02junk\n";
    QTest::newRow("many bad lines")
        << junk << QStringList{"2013-01-01|0|0", kept}
        << "добавить 1 день, заменить 0, пропустить 200 строк с ошибками?\n\n"
           "Строки с ошибками:\nстрока 3: ожидались дата, уровень и отметка\n"
           "строка 4: ожидались дата, уровень и отметка\n"
           "строка 5: ожидались дата, уровень и отметка\n"
           "строка 6: ожидались дата, уровень и отметка\n"
           "строка 7: ожидались дата, уровень и отметка\n"
           "и еще 195 строк с ошибками";
    // The empty third line is neither a row nor an error. The repeated day, written in another
    // date format, is refused, and its first occurrence with level 0 is kept.
    QTest::newRow("a day twice")
        << QByteArray("date,level,mark\n2013-01-01,0,0\n\n01.01.2013,100,0\n")
        << QStringList{"2013-01-01|0|0", kept}
        << "добавить 1 день, заменить 0, пропустить 1 строку с ошибками?\n\n"
           "Строки с ошибками:\nстрока 4: день 2013-01-01 уже есть в строке 2";
    // The quote opened on the third line runs to the end of the file, so the last day is lost with
    // it and only one error is counted.
    QTest::newRow("a quote never closed")
        << QByteArray("date,level,mark\n2013-01-01,0,0\n\"2013-01-02,0,0\n2013-01-03,0,0\n")
        << QStringList{"2013-01-01|0|0", kept}
        << "добавить 1 день, заменить 0, пропустить 1 строку с ошибками?\n\n"
           "Строки с ошибками:\nстрока 3: кавычка не закрыта до конца файла";
    // With no rows at all the import refuses with an error and asks nothing.
    QTest::newRow("empty file") << QByteArray() << QStringList{kept}
                                << "В файле нет ни одной строки журнала.";
    QTest::newRow("header only") << QByteArray("date,level,mark\r\n") << QStringList{kept}
                                 << "В файле нет ни одной строки журнала.";
    // One row, all bad, gives the no-valid-line error with its reasons rather than a confirmation.
    QTest::newRow("no valid line")
        << QByteArray("2013-01-01;33\n") << QStringList{kept}
        << "В файле нет ни одной верной строки журнала.\n\n"
           "Строки с ошибками:\nстрока 1: уровень «33» не из 0, 25, 50, 75, 100";
    // The explicit length keeps the embedded zero bytes. The binary header splits into four lines,
    // and each one is refused.
    QTest::newRow("not a text at all")
        << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QStringList{kept}
        << "В файле нет ни одной верной строки журнала.\n\n"
           "Строки с ошибками:\nстрока 1: ожидались дата, уровень и отметка\n"
           "строка 2: ожидались дата, уровень и отметка\n"
           "строка 3: ожидались дата, уровень и отметка\n"
           "строка 4: ожидались дата, уровень и отметка";
}

void TestJournalData::importCsv()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, journal);
    QFETCH(QString, said);
    // The file must exist before the window opens, and before is read only after the window has
    // opened bl.db.
    writeBytes(file("in.csv"), bytes);
    m_fixture->open();
    const QStringList before = this->journal();

    // Declined, the journal stays as it was.
    messages().setNextAnswer(false);
    window().loadJournalFromFile(file("in.csv"));
    QCOMPARE(this->journal(), before);
    // Clears the first run's messages so the counts below see only the second run.
    messages().clear();

    messages().setNextAnswer(true);
    window().loadJournalFromFile(file("in.csv"));
    // Exactly one message: the confirmation for a usable file or the error for a refused one,
    // never both.
    QCOMPARE(messages().messages().size(), 1);
    // Both refusal texts begin with "В файле", which tells the error rows apart from those that
    // ask.
    const bool refused = said.startsWith(QStringLiteral("В файле"));
    QCOMPARE(messages().messages().first().kind, refused ? Kind::Error : Kind::Confirm);
    QVERIFY2(messages().texts().first().contains(said), qPrintable(messages().texts().first()));
    QCOMPARE(this->journal(), journal);
    // The grid shows what bl.db holds.
    QCOMPARE(m_fixture->ui()->Grid1->model()->rowCount(), journal.size());
}

void TestJournalData::importWholeLife()
{
    // A hundred years of days, every one in the file.
    const QDate birth = QDate::currentDate().addDays(-36501);
    db().exec(QStringLiteral("UPDATE user SET birthday='%1';")
                  .arg(birth.toString(QStringLiteral("dd.MM.yyyy"))));
    QByteArray bytes = "date,level,mark\r\n";
    for (int i = 1; i <= 36500; ++i)
        bytes += iso(birth.addDays(i)).toLatin1() + ',' + QByteArray::number(i % 5 * 25) + ",0\r\n";
    writeBytes(file("life.csv"), bytes);
    m_fixture->open();

    messages().setNextAnswer(true);
    window().loadJournalFromFile(file("life.csv"));
    // A single confirmation, with nothing refused, for all 36500 lines.
    QCOMPARE(messages().texts(Kind::Confirm).size(), 1);
    QVERIFY(messages().texts().first().contains(
        "добавить 36499 дней, заменить 1, пропустить 0 строк с ошибками?"));
    QCOMPARE(db().scalar("SELECT count(*) FROM stat;"), QString("36500"));
    QCOMPARE(db().scalar("SELECT count(*) FROM stat WHERE level=100;"), QString("7300"));
    QCOMPARE(m_fixture->ui()->Grid1->model()->rowCount(), 36500);
}

void TestJournalData::exportThenImportGivesTheJournal()
{
    // The 2013-01-02 day has a NULL mark, which the export writes as 0.
    db().exec("INSERT INTO stat VALUES ('2013-01-01', 0, 0), ('2013-01-02', 100, NULL),"
              " ('2019-12-31', 25, 1);");
    m_fixture->open();
    const QStringList before = journal();
    window().saveJournalToFile(file("out.csv"));
    // Saving the export shows no message at all.
    QVERIFY(messages().messages().isEmpty());
    // Oldest first, with CRLF line ends and an English header, the same layout the first import
    // row reads.
    QCOMPARE(readBytes(file("out.csv")),
             QByteArray("date,level,mark\r\n2012-04-28,75,1\r\n2013-01-01,0,0\r\n"
                        "2013-01-02,100,0\r\n2019-12-31,25,1\r\n"));

    // Emptied so the read-back adds all four days and replaces none.
    db().exec("DELETE FROM stat;");
    messages().setNextAnswer(true);
    window().loadJournalFromFile(file("out.csv"));
    QVERIFY(messages().texts().first().contains("добавить 4 дня, заменить 0"));
    QStringList expected = before;
    // The NULL mark comes back as 0, so only that row of the stored journal changes.
    expected.replaceInStrings("2013-01-02|100|", "2013-01-02|100|0");
    QCOMPARE(journal(), expected);
}

void TestJournalData::restoreBringsBackTheCopy()
{
    m_fixture->open();
    const QStringList before = everything();
    // Saving a copy reports once, with an information message.
    window().saveBackup(file("copy.db"));
    QCOMPARE(messages().texts(Kind::Information).size(), 1);

    // The journal and the account change after the copy, so the restore has something to undo.
    db().exec("DELETE FROM stat; DELETE FROM user; INSERT INTO stat VALUES ('2020-01-01', 0, 0);");
    messages().clear();
    messages().setNextAnswer(true);
    window().restoreBackup(file("copy.db"));
    QCOMPARE(messages().texts(Kind::Confirm).size(), 1);
    // The confirmation is the only message; a successful restore reports nothing else.
    QCOMPARE(messages().messages().size(), 1);
    QCOMPARE(everything(), before);
    // The window reloads as well: one journal row, the stored compatibility, and account deletion
    // enabled because the account is back.
    QCOMPARE(m_fixture->ui()->Grid1->model()->rowCount(), 1);
    QCOMPARE(m_fixture->ui()->prCompatible->value(), 77);
    QVERIFY(m_fixture->ui()->btDelAcc->isEnabled());
    QCOMPARE(window().forecastMap().size(), 1);
    // What was replaced is kept in the automatic copies' folder, which the
    // confirmation names.
    const QStringList copies = automaticCopies();
    QCOMPARE(copies.size(), 1);
    QVERIFY(messages().texts().first().contains(
        QDir::toNativeSeparators(automaticFolder().filePath(copies.first()))));
    // The automatic copy holds the state the restore replaced, the single 2020-01-01 day.
    TestDb safety(automaticFolder().filePath(copies.first()));
    QCOMPARE(safety.rows("SELECT * FROM stat;"), QStringList{"2020-01-01|0|0"});
}

void TestJournalData::restoreRefusesABadFile_data()
{
    QTest::addColumn<QString>("make"); // SQL for a database, or bytes after "bytes:"
    QTest::addColumn<QString>("why");
    // CSV text is not an SQLite file. The later rows are databases that lack a table or a column,
    // or that hold a bad value.
    QTest::newRow("not a database") << "bytes:date,level,mark\n2012-01-01,0,0\n"
                                    << "файл поврежден или это не база данных";
    QTest::newRow("no journal") << "CREATE TABLE other (x);"
                                << "в ней нет таблицы журнала (stat)";
    QTest::newRow("a journal without dates") << "CREATE TABLE stat (level, chkBox);"
                                             << "в таблице журнала (stat) нет столбца «date»";
    QTest::newRow("a bad day") << "CREATE TABLE user (birthday, gender, compatible);"
                                  "CREATE TABLE stat (date, level, chkBox);"
                                  "CREATE TABLE forecast (date, level);"
                                  "INSERT INTO stat VALUES ('2012-01-01', 'x', 0);"
                               << "в журнале неверная строка «2012-01-01;x»";
    QTest::newRow("a bad forecast day") << "CREATE TABLE user (birthday, gender, compatible);"
                                           "CREATE TABLE stat (date, level, chkBox);"
                                           "CREATE TABLE forecast (date, level);"
                                           "INSERT INTO forecast VALUES ('2012-01-01', NULL);"
                                        << "в прогнозе неверная строка «2012-01-01;»";
    // An empty make writes no file at all, so the path does not exist.
    QTest::newRow("missing") << ""
                             << "не найден";
    QTest::newRow("damaged") << "damage"
                             << "поврежден";
}

void TestJournalData::restoreRefusesABadFile()
{
    QFETCH(QString, make);
    QFETCH(QString, why);
    // Each row's file is named after its data tag, so no two rows share a path.
    const QString path =
        file(QStringLiteral("%1.db").arg(QString::fromUtf8(QTest::currentDataTag())));
    // Raw bytes after the six-character prefix.
    if (make.startsWith("bytes:")) {
        writeBytes(path, make.mid(6).toUtf8());
    } else if (make == "damage") {
        // A sound copy with pages of its journal's index overwritten.
        {
            TestDb copy(path);
            // Small pages and 2000 keyed rows make the file many pages long, so the overwritten
            // stretch near its end lies inside the database.
            copy.exec("PRAGMA page_size=1024; CREATE TABLE user (birthday, gender, compatible);"
                      "CREATE TABLE stat (date VARCHAR primary key, level, chkBox);"
                      "CREATE TABLE forecast (date, level);");
            QString rows = QStringLiteral("BEGIN;");
            for (int i = 0; i < 2000; ++i)
                rows += QString("INSERT INTO stat VALUES ('%1', 50, 0);")
                            .arg(iso(QDate(2000, 1, 1).addDays(i)));
            copy.exec(rows + QStringLiteral("COMMIT;"));
        }
        QFile damaged(path);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // Four KiB of 0x5a are written starting 8 KiB before the end, leaving the last 4 KiB
        // untouched.
        QVERIFY(damaged.seek(damaged.size() - 8 * 1024));
        damaged.write(QByteArray(4 * 1024, '\x5a'));
    } else if (!make.isEmpty()) {
        // Any other text is run as SQL in a new database at the path.
        TestDb(path).exec(make);
    }
    m_fixture->open();
    const QStringList before = everything();
    messages().setNextAnswer(true);
    window().restoreBackup(path);
    // A refused file asks nothing: no confirmation, one error.
    QCOMPARE(messages().texts(Kind::Confirm).size(), 0);
    QCOMPARE(messages().texts(Kind::Error).size(), 1);
    const QString said = messages().texts().first();
    QVERIFY2(said.contains(why), qPrintable(said));
    // The reason in the program's words, naming a table or a column as the
    // file does; SQLite's words stay in the details.
    QVERIFY2(!QString(said)
                  .remove(QDir::toNativeSeparators(path))
                  .remove(QRegularExpression(QStringLiteral("\\([a-z]+\\)|«[a-z]+»")))
                  .contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
             qPrintable(said));
    // Nothing changed and no automatic copy was made, since the file was refused before any
    // replacement.
    QCOMPARE(everything(), before);
    QCOMPARE(automaticCopies(), QStringList());
}

void TestJournalData::restoresKeepCopiesApartFromTheUsers()
{
    m_fixture->open();
    // The user's copies, named as the save dialog once proposed, beside bl.db
    // and in the automatic copies' folder.
    const QStringList users{m_fixture->folder.filePath("bl-20240101-000000.db"),
                            m_fixture->folder.filePath("bl-20240102-000000.db"),
                            m_fixture->folder.filePath("backups/auto-20000101-000000.db"),
                            m_fixture->folder.filePath("backups/mine.db")};
    // The backups folder is made first, since two of the copies are saved into it.
    QVERIFY(QDir(m_fixture->folder.filePath({})).mkdir(QStringLiteral("backups")));
    for (const QString& path : users)
        window().saveBackup(path);
    // Eight restores from the same copy, each confirmed and each leaving an automatic copy.
    // Pruning keeps five of those, and the user's auto-20000101-000000.db also matches auto-*.db,
    // hence six.
    for (int i = 0; i < 8; ++i) {
        messages().setNextAnswer(true);
        window().restoreBackup(users.first());
    }
    QCOMPARE(messages().texts(Kind::Error), QStringList());
    QCOMPARE(messages().texts(Kind::Confirm).size(), 8);
    // Restores read the user's copies but leave each one holding the seeded day.
    for (const QString& path : users)
        QCOMPARE(TestDb(path).rows("SELECT * FROM stat;"), QStringList{"2012-04-28|75|1"});
    // Eight copies in a day: the newest five stay, and the user's in that folder.
    QCOMPARE(automaticCopies().size(), 6);
}

void TestJournalData::restoreWithoutAnAccount_data()
{
    QTest::addColumn<bool>("fromMenu"); // the journal's menu, or the account page's button
    QTest::newRow("from the journal's menu") << true;
    QTest::newRow("from the account page") << false;
}

void TestJournalData::restoreWithoutAnAccount()
{
    using enum MainWindowPage::Page;
    QFETCH(bool, fromMenu);
    // Enough unusual days for the check and the marking.
    db().exec("INSERT INTO stat VALUES ('2013-01-01', 0, 0), ('2013-01-02', 100, 0),"
              " ('2013-01-03', 0, 0), ('2013-01-04', 100, 0);");
    // A copy of an older layout, the account's table and the journal's only,
    // with sixty days and no account.
    const QString copy = file("no-account.db");
    // Removed first so TestDb starts a new database rather than adding to one left there.
    QFile::remove(copy);
    {
        // The scope closes this database before the window opens.
        TestDb older(copy);
        QString sql = QStringLiteral(
            "CREATE TABLE user (birthday VARCHAR, gender INTEGER, compatible INTEGER);"
            "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC); BEGIN;");
        // Sixty unmarked days with levels cycling from 0 to 100 in steps of 25.
        for (int i = 0; i < 60; ++i)
            sql += QStringLiteral("INSERT INTO stat VALUES ('%1', %2, 0);")
                       .arg(iso(QDate(2014, 1, 1).addDays(i)))
                       .arg(i % 5 * 25);
        older.exec(sql + QStringLiteral("COMMIT;"));
    }
    m_fixture->open();
    Ui::TfmMain* ui = m_fixture->ui();
    // Each row starts on the page where its restore control lives.
    WindowDriver::showPage(ui, fromMenu ? Statistics : Account);
    // The four added days at levels 0 and 100 are unusual, enough to enable the check before the
    // restore.
    QVERIFY(ui->btCheckCompatimle->isEnabled());

    messages().setNextAnswer(true);
    // Queued before the trigger, which blocks in the file dialog.
    chooseInFileDialog(copy);
    if (fromMenu)
        window().findChild<QAction*>(QStringLiteral("MRestoreBackup"))->trigger();
    else
        WindowDriver::click(window().findChild<QPushButton*>(QStringLiteral("btRestoreBackup")));
    QCOMPARE(messages().texts(Kind::Error), QStringList());
    QCOMPARE(messages().texts(Kind::Confirm).size(), 1);
    QVERIFY2(messages().texts().first().contains(
                 "В копии нет учетной записи: текущая учетная запись (дата рождения 10.05.1990 "
                 "13:45:00) будет удалена"),
             qPrintable(messages().texts().first()));
    // The window shows what bl.db holds: a journal and no account.
    QCOMPARE(db().scalar("SELECT count(*) FROM user;"), QString("0"));
    QCOMPARE(ui->Grid1->model()->rowCount(), 60);
    // Without an account the window lands on the account page, with account creation open and the
    // compatibility controls off.
    QCOMPARE(ui->PageControl1->currentIndex(), int(Account));
    QCOMPARE(ui->prCompatible->value(), 0);
    QVERIFY(!ui->btCheckCompatimle->isEnabled());
    QVERIFY(!ui->btUnCompat->isEnabled());
    QVERIFY(ui->btCreateAcc->isEnabled());
    QVERIFY(!ui->btDelAcc->isEnabled());
    QVERIFY(ui->grPersonal->isEnabled());
    QCOMPARE(window().forecastMap().size(), 0);

    // The pages after the account's are closed now; the copies are still
    // at hand on the account page, and the safety copy brings everything back.
    messages().clear();
    // A click on the statistics tab is refused while there is no account, so the page stays put.
    WindowDriver::clickTab(ui, Statistics);
    QCOMPARE(ui->PageControl1->currentIndex(), int(Account));
    messages().clear();
    const QStringList copies = automaticCopies();
    // One restore so far, so one automatic copy: the state before it, with the account.
    QCOMPARE(copies.size(), 1);
    messages().setNextAnswer(true);
    chooseInFileDialog(automaticFolder().filePath(copies.first()));
    WindowDriver::click(window().findChild<QPushButton*>(QStringLiteral("btRestoreBackup")));
    QVERIFY2(messages().texts().first().contains(
                 "Будет восстановлена учетная запись с датой рождения 10.05.1990 13:45:00."),
             qPrintable(messages().texts().first()));
    QCOMPARE(messages().texts(Kind::Error), QStringList());
    QVERIFY(ui->btDelAcc->isEnabled());
    QVERIFY(!ui->grPersonal->isEnabled());
    QCOMPARE(ui->prCompatible->value(), 77);
    QCOMPARE(window().forecastMap().size(), 1);
    WindowDriver::clickTab(ui, Statistics);
    QCOMPARE(ui->PageControl1->currentIndex(), int(Statistics));
    // Back to the starting state: the seeded day plus the four added ones. Four unusual days
    // enable both compatibility buttons.
    QCOMPARE(ui->Grid1->model()->rowCount(), 5);
    QVERIFY(ui->btCheckCompatimle->isEnabled());
    QVERIFY(ui->btUnCompat->isEnabled());
}

void TestJournalData::fullDiskIsToldInRussian_data()
{
    QTest::addColumn<bool>("import");      // or a backup
    QTest::addColumn<bool>("pagesCapped"); // or every file's size limited
    QTest::newRow("import, the database may not grow") << true << true;
    QTest::newRow("import, no file may grow") << true << false;
    QTest::newRow("backup, no file may grow") << false << false;
}

void TestJournalData::fullDiskIsToldInRussian()
{
    QFETCH(bool, import);
    QFETCH(bool, pagesCapped);
    // 2000 days make the import need more pages or file space than either cap allows.
    QByteArray bytes = "date,level,mark\n";
    for (int i = 0; i < 2000; ++i)
        bytes += iso(QDate(2000, 1, 1).addDays(i)).toLatin1() + ",50,0\n";
    writeBytes(file("in.csv"), bytes);
    const QString copy = file("on-a-full-disk.db");
    m_fixture->open();
    const QStringList before = everything();
    if (pagesCapped) {
        // The current page count becomes the maximum, so the database cannot grow past its present
        // size.
        const QString pages = db().scalar("PRAGMA page_count;");
        // The pragma answers with the limit, a row the executor refuses; it is set all the same.
        try {
            window().store().execute(QStringLiteral("PRAGMA max_page_count=%1;").arg(pages));
        } catch (const AppError&) {
        }
    }
    {
        // The limit lives only in this block, so it is gone before the database is read back
        // below.
        std::optional<FileSizeLimit> limit;
        if (!pagesCapped) {
            // A 1024-byte cap. isActive must hold, or the row would test nothing.
            limit.emplace(1024);
            QVERIFY(limit->isActive());
        }
        messages().setNextAnswer(true);
        if (import)
            window().loadJournalFromFile(file("in.csv"));
        else
            window().saveBackup(copy);
    }
    const QStringList errors = messages().texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(QStringLiteral("нет места")), qPrintable(errors.first()));
    // Once the paths are removed, no run of three Latin letters may remain, so no untranslated
    // SQLite or system text reaches the user.
    const QString words = QString(errors.first())
                              .remove(QDir::toNativeSeparators(copy))
                              .remove(QDir::toNativeSeparators(file("in.csv")));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
             qPrintable(errors.first()));
    // The failed write leaves the database as it was and no backup file behind.
    QCOMPARE(everything(), before);
    QVERIFY(!QFile::exists(copy));
}

void TestJournalData::saveBackupProposesTheDocumentsFolder_data()
{
    QTest::addColumn<bool>("documentsExist");
    QTest::newRow("in Documents") << true;
    QTest::newRow("no Documents: in the home folder") << false;
}

void TestJournalData::saveBackupProposesTheDocumentsFolder()
{
    QFETCH(bool, documentsExist);
    QTemporaryDir home;
    // HOME and XDG_CONFIG_HOME point into a temporary folder, so the Documents lookup and the
    // settings see only it. The scope guard restores them even when a check returns early.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    });
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    if (documentsExist)
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    m_fixture->open();
    auto* menu = window().findChild<QMenu*>(QStringLiteral("JournalMenu"));
    QVERIFY(menu);
    QString proposed;
    // Reads the proposed path, then rejects the dialog so nothing is saved and no message shows.
    QTimer::singleShot(0, this, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            proposed = dialog->selectedFiles().value(0);
            dialog->reject();
        }
    });
    menu->findChild<QAction*>(QStringLiteral("MSaveBackup"))->trigger();
    const QFileInfo info(proposed);
    // Documents when it exists, otherwise the home folder itself.
    QCOMPARE(info.absolutePath(), documentsExist ? home.filePath("Documents") : home.path());
    // The proposed name is журнал- followed by a yyyy-MM-dd style date and .db.
    QVERIFY2(QRegularExpression(QStringLiteral("^журнал-\\d{4}-\\d{2}-\\d{2}\\.db$"))
                 .match(info.fileName())
                 .hasMatch(),
             qPrintable(proposed));
    QVERIFY(messages().messages().isEmpty());
}

void TestJournalData::chartOpensFromTheMenuAndTheBar()
{
    // Two days beside the seeded one, so the journal holds three.
    db().exec("INSERT INTO stat VALUES ('2013-01-01', 0, 0), ('2013-01-15', 100, 0);");
    m_fixture->open();
    m_fixture->ui()->PageControl1->setCurrentIndex(2);
    auto* menu = window().findChild<QMenu*>(QStringLiteral("JournalMenu"));
    QVERIFY(menu);
    QStringList items;
    // Separators are skipped, so only the titled items are compared, in menu order.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            items.append(action->text());
    QCOMPARE(items, (QStringList{"График журнала", "Сохранить журнал в файл…",
                                 "Загрузить журнал из файла…", "Сохранить резервную копию…",
                                 "Восстановить из копии…"}));

    // The two ways in: the menu item, and a double-click on the compatibility bar.
    const std::function<void()> opens[] = {
        [&] { menu->findChild<QAction*>(QStringLiteral("MJournalChart"))->trigger(); },
        [&] {
            QProgressBar* bar = m_fixture->ui()->prCompatible;
            QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->rect().center());
        }};
    for (const std::function<void()>& open : opens) {
        QString title;
        // A single-shot timer fires once, so it is queued anew for each opening. It records the
        // title and closes the dialog.
        QTimer::singleShot(0, this, [&] {
            if (auto* dialog =
                    qobject_cast<JournalChartDialog*>(QApplication::activeModalWidget())) {
                title = dialog->windowTitle();
                // Three samples, as many as the journal's days here.
                QCOMPARE(dialog->fit().samples.size(), size_t(3));
                dialog->accept();
            }
        });
        open();
        // An empty title means no chart dialog became modal.
        QCOMPARE(title, QStringLiteral("График журнала"));
    }
    QVERIFY(messages().messages().isEmpty());
}

QTEST_MAIN(TestJournalData)
#include "tst_journaldata.moc"
