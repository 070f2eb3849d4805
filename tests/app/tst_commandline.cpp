// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "programfolder.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The real program run from the command line, from a folder of its own so
// that its bl.db is the test's: exit codes, stdout and stderr as a script
// sees them.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // Copies the built executable into the test's own folder once, so each run finds that folder's
    // bl.db.
    void initTestCase();
    void helpAndMistakesInRussian_data();
    void helpAndMistakesInRussian();
    void importIsAllOrNothing_data();
    void importIsAllOrNothing();
    void exportWritesTheJournal();
    void withoutJournalBothFail();
    void backupAndRestore_data();
    void backupAndRestore();
    void importWaitsForAnotherWriter_data();
    void importWaitsForAnotherWriter();

private:
    // Result of one finished run: exitCode stays -1 unless the process exited normally; out and
    // err are stdout and stderr decoded as UTF-8.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments);
    void start(QProcess& process, const QStringList& arguments);
    static Run finish(QProcess& process);
    QString program() const { return m_folder.filePath(QStringLiteral("selvane")); }

    // One folder shared by all tests, holding the program copy and its bl.db; each test reseeds
    // the tables it checks.
    ProgramFolder m_folder;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(QFile::copy(QStringLiteral(SELVANE_EXE), program()));
    // The copy is given execute permission for its owner before any run.
    QVERIFY(QFile::setPermissions(program(), QFile::permissions(program()) | QFile::ExeOwner));
}

TestCommandLine::Run TestCommandLine::run(const QStringList& arguments)
{
    QProcess process;
    start(process, arguments);
    return finish(process);
}

void TestCommandLine::start(QProcess& process, const QStringList& arguments)
{
    // No display at all: the commands must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing every display variable makes a command that tries to open a window fail here
    // instead of passing quietly.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
}

TestCommandLine::Run TestCommandLine::finish(QProcess& process)
{
    // A run that takes more than 60 s is killed and then reaped, so the test never hangs; whatever
    // output it produced is still read.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    // A crash or kill gives -1, which no row expects, so such a run fails the exit-code
    // comparison.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void TestCommandLine::helpAndMistakesInRussian_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("said"); // on stdout for 0, on stderr for 1
    // Every command with its argument placeholder must appear in the help text.
    const QStringList commands{"--export-journal <ФАЙЛ>", "--import-journal <ФАЙЛ>",
                               "--backup <ФАЙЛ>", "--restore <ФАЙЛ>"};
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringList{"Использование: selvane"} + commands;
    QTest::newRow("help, short") << QStringList{"-h"} << 0 << commands;
    QTest::newRow("a command without its file")
        << QStringList{"--import-journal"} << 1
        << QStringList{"После «--import-journal» не указан файл.", "selvane --help"};
    // The "=" form with nothing after it counts as a missing file, just like a command given as
    // the last argument.
    QTest::newRow("an empty file name")
        << QStringList{"--backup="} << 1 << QStringList{"После «--backup» не указан файл."};
    // Two commands are refused even when one uses a separate argument and the other the "=" form.
    QTest::newRow("two commands") << QStringList{"--backup", "a.db", "--restore=b.db"} << 1
                                  << QStringList{"Укажите одну команду"};
    QTest::newRow("something unknown beside a command")
        << QStringList{"--export-journal", "a.csv", "--verbose"} << 1
        << QStringList{"Неизвестный параметр «--verbose»."};
}

void TestCommandLine::helpAndMistakesInRussian()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, said);
    const Run result = run(arguments);
    QCOMPARE(result.exitCode, exitCode);
    const QString shown = exitCode == 0 ? result.out : result.err;
    for (const QString& part : said)
        QVERIFY2(shown.contains(part), qPrintable(shown));
    // Russian words, and only names of commands and files in Latin letters.
    QString words = shown;
    // Strips the Latin words allowed in the output, e.g. "a.db" through [a-z]\.(db|csv), and then
    // any run of three or more Latin letters that remains fails the test.
    words.remove(QRegularExpression(QStringLiteral("(selvane|--[a-z-]+|-h|bl\\.db|backups|CSV|"
                                                   "[a-z]\\.(db|csv))")));
    QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
             qPrintable(shown));
}

void TestCommandLine::importIsAllOrNothing_data()
{
    QTest::addColumn<bool>("account");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on stdout for 0, on stderr for 1
    QTest::addColumn<QStringList>("journal");
    // The seeded day as rows() renders it (date|level|mark); every failing row expects the journal
    // to stay exactly like this.
    const QStringList kept{"2012-04-28|75|1"};
    // With the seeded 2012-04-28 present, that line replaces it and 2013-01-01 is new: one added,
    // one replaced, nothing skipped.
    QTest::newRow("clean") << true
                           << QByteArray("date,level,mark\n2012-04-28,0,0\n2013-01-01,100,0\n") << 0
                           << "добавить 1 день, заменить 1, пропустить 0 строк с ошибками"
                           << QStringList{"2012-04-28|0|0", "2013-01-01|100|0"};
    QTest::newRow("one bad line")
        << true << QByteArray("date,level,mark\n2013-01-01,100,0\n2013-01-02,60,0\n2013-01-03,x\n")
        << 1
        << "%1:3: уровень «60» не из 0, 25, 50, 75, 100\n"
           "%1:4: уровень «x» не из 0, 25, 50, 75, 100\n"
           "Журнал не изменен: в файле есть строки с ошибками.\n"
        << kept;
    QTest::newRow("empty") << true << QByteArray() << 1 << "В файле нет ни одной строки журнала.\n"
                           << kept;
    // Without an account row the import is refused before its lines matter, and the journal stays
    // as seeded.
    QTest::newRow("no account") << false << QByteArray("2013-01-01,100,0\n") << 1
                                << "Нет учетной записи" << kept;
    QByteArray junk = "2013-01-01,100,0\n";
    for (int i = 0; i < 150; ++i)
        junk += "junk\n";
    QTest::newRow("junk: the first refused lines, then how many more")
        << true << junk << 1
        << "%1:101: ожидались дата, уровень и отметка\n%1: и еще строк с ошибками: 50\n"
           "Журнал не изменен"
        << kept;
}

void TestCommandLine::importIsAllOrNothing()
{
    QFETCH(bool, account);
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QStringList, journal);
    TestDb& db = m_folder.db();
    // Resets the journal to the single seeded day and clears the account; a row that needs one
    // adds it back.
    m_folder.seed({"DELETE FROM user;", "DELETE FROM stat;",
                   "INSERT INTO stat VALUES ('2012-04-28', 75, 1);"});
    if (account)
        m_folder.seedAccount();
    const QString path = m_folder.filePath(QStringLiteral("in.csv"));
    writeBytes(path, bytes);

    const Run import = run({QStringLiteral("--import-journal"), path});
    QCOMPARE(import.exitCode, exitCode);
    const QString shown = exitCode == 0 ? import.out : import.err;
    // The expected text has the file's native path put in place of %1 before it is searched for.
    QVERIFY2(shown.contains(said.arg(QDir::toNativeSeparators(path))), qPrintable(shown));
    QCOMPARE(db.rows(QStringLiteral("SELECT * FROM stat ORDER BY date;")), journal);
}

void TestCommandLine::exportWritesTheJournal()
{
    m_folder.seed({"DELETE FROM stat;",
                   "INSERT INTO stat VALUES ('2012-04-28', 75, 1), ('2013-01-01', 0, 0);"});
    const QString path = m_folder.filePath(QStringLiteral("out.csv"));
    const Run exported = run({QStringLiteral("--export-journal"), path});
    QCOMPARE(exported.exitCode, 0);
    QCOMPARE(exported.err, QString());
    // The export writes a header and CRLF line ends, oldest day first, with the mark as 0 or 1.
    QCOMPARE(readBytes(path),
             QByteArray("date,level,mark\r\n2012-04-28,75,1\r\n2013-01-01,0,0\r\n"));
}

void TestCommandLine::withoutJournalBothFail()
{
    // A copy of the program in a folder without bl.db; both commands must fail there and leave no
    // file behind.
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("selvane"));
    QVERIFY(QFile::copy(program(), copy));
    QProcess process;
    process.start(copy, {QStringLiteral("--export-journal"), elsewhere.filePath("out.csv")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("bl.db")));
    // The failed export creates no output file.
    QVERIFY(!QFile::exists(elsewhere.filePath("out.csv")));
    // Nor does an import make a bl.db to put the days in.
    writeBytes(elsewhere.filePath("in.csv"), "2013-01-01,100,0\n");
    process.start(copy, {QStringLiteral("--import-journal"), elsewhere.filePath("in.csv")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    // The failed import does not create bl.db as a side effect.
    QVERIFY(!QFile::exists(elsewhere.filePath("bl.db")));
}

void TestCommandLine::backupAndRestore_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("copy"); // SQL making the file named, "" for none
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on stdout for 0, on stderr for 1
    QTest::addColumn<QStringList>("journal");
    QTest::addColumn<int>("automatic"); // copies in backups/ afterwards
    const QStringList kept{"2012-04-28|75|1"};
    // The copies' tables declare no column types; the restore rows expect their data to be taken
    // all the same.
    const QString tables = "CREATE TABLE user (birthday, gender, compatible);"
                           "CREATE TABLE stat (date, level, chkBox);";
    // automatic is how many auto-*.db safety copies exist in backups afterwards: a plain backup
    // makes none, a successful restore makes one.
    QTest::newRow("backup") << "--backup" << QString() << 0
                            << "Резервная копия сохранена в файл «%1»." << kept << 0;
    QTest::newRow("restore")
        << "--restore"
        << tables + "INSERT INTO user VALUES ('10.05.1990 13:45:00', 0, 50);"
                    "INSERT INTO stat VALUES ('2013-01-01', 100, 0);"
        << 0 << "восстановлены из копии «%1» (дней в журнале: 1). Прежние данные сохранены в"
        << QStringList{"2013-01-01|100|0"} << 1;
    QTest::newRow("restore a copy without an account")
        << "--restore" << tables + "INSERT INTO stat VALUES ('2013-01-01', 100, 0);" << 0
        << "В копии нет учетной записи" << QStringList{"2013-01-01|100|0"} << 1;
    // A file without the stat table is refused before anything is saved or replaced.
    QTest::newRow("restore a file that is no copy")
        << "--restore"
        << "CREATE TABLE other (x);" << 1
        << "Файл «%1» не годится как резервная копия: в ней нет таблицы журнала (stat)" << kept
        << 0;
    // An empty copy means no file is created at the path, so the restore finds nothing.
    QTest::newRow("restore a missing file")
        << "--restore" << QString() << 1 << "Файл «%1» не найден." << kept << 0;
    // "no-such-folder" is a marker rather than SQL: the path is moved into a folder that does not
    // exist.
    QTest::newRow("backup into a missing folder")
        << "--backup"
        << "no-such-folder" << 1 << "Не удалось записать файл «%1»." << kept << 0;
}

void TestCommandLine::backupAndRestore()
{
    QFETCH(QString, command);
    QFETCH(QString, copy);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QStringList, journal);
    QFETCH(int, automatic);
    m_folder.seed({"DELETE FROM user;", "DELETE FROM stat;", "DELETE FROM forecast;",
                   "INSERT INTO stat VALUES ('2012-04-28', 75, 1);"});
    m_folder.seedAccount();
    // The backups folder is cleared so the count of safety copies reflects this run only.
    QDir(m_folder.filePath(QStringLiteral("backups"))).removeRecursively();
    QTemporaryDir files;
    QString path = files.filePath(QStringLiteral("copy.db"));
    if (copy == QLatin1String("no-such-folder"))
        path = files.filePath(QStringLiteral("no-such-folder/copy.db"));
    else if (!copy.isEmpty())
        TestDb(path).exec(copy);

    const Run result = run({command, path});
    QCOMPARE(result.exitCode, exitCode);
    const QString shown = exitCode == 0 ? result.out : result.err;
    QVERIFY2(shown.contains(said.arg(QDir::toNativeSeparators(path))), qPrintable(shown));
    QCOMPARE(m_folder.db().rows(QStringLiteral("SELECT * FROM stat ORDER BY date;")), journal);
    const QDir backups(m_folder.filePath(QStringLiteral("backups")));
    QCOMPARE(backups.entryList({QStringLiteral("auto-*.db")}, QDir::Files).size(), automatic);
    // A successful backup file holds the same journal as bl.db.
    if (command == QLatin1String("--backup") && exitCode == 0)
        QCOMPARE(TestDb(path).rows(QStringLiteral("SELECT * FROM stat;")), journal);
    // After a restore the safety copy holds the journal as seeded, and the message names it with
    // native separators.
    if (automatic > 0) {
        // What was replaced is in the safety copy, which the message names.
        const QString safety =
            backups.filePath(backups.entryList({QStringLiteral("auto-*.db")}).first());
        QVERIFY2(shown.contains(QDir::toNativeSeparators(safety)), qPrintable(shown));
        QCOMPARE(TestDb(safety).rows(QStringLiteral("SELECT * FROM stat;")),
                 QStringList{"2012-04-28|75|1"});
    }
}

void TestCommandLine::importWaitsForAnotherWriter_data()
{
    QTest::addColumn<bool>("heldThroughout"); // or let go once the command has started
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    QTest::newRow("the other writer finishes") << false << 0 << "добавить 1 день";
    QTest::newRow("the other writer keeps on")
        << true << 1 << "Этот журнал сейчас записывает другая копия программы";
}

void TestCommandLine::importWaitsForAnotherWriter()
{
    QFETCH(bool, heldThroughout);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    m_folder.seed({"DELETE FROM user;", "DELETE FROM stat;"});
    m_folder.seedAccount();
    const QString path = m_folder.filePath(QStringLiteral("in.csv"));
    // A single line with no header row; the other rows show such a file is accepted.
    writeBytes(path, "2013-01-01,100,0\n");
    // The window, say, in the middle of a write.
    TestDb other(m_folder.database());
    other.exec(QStringLiteral("BEGIN IMMEDIATE; INSERT INTO stat VALUES ('2012-04-28', 75, 0);"));
    QProcess process;
    start(process, {QStringLiteral("--import-journal"), path});
    QVERIFY(process.waitForStarted());
    // Committing after 200 ms frees the lock well within the executor's default 3000 ms busy
    // timeout, so the import goes through.
    if (!heldThroughout) {
        QTest::qWait(200);
        other.exec(QStringLiteral("COMMIT;"));
    }
    const Run result = finish(process);
    // Here the lock is held until the process has exited, so the import's wait runs out and it
    // fails with the busy text.
    if (heldThroughout)
        other.exec(QStringLiteral("COMMIT;"));
    QCOMPARE(result.exitCode, exitCode);
    const QString shown = exitCode == 0 ? result.out : result.err;
    QVERIFY2(shown.contains(said), qPrintable(shown));
    // Neither writer's day is lost.
    QStringList journal{"2012-04-28|75|0"};
    if (exitCode == 0)
        journal.append("2013-01-01|100|0");
    QCOMPARE(m_folder.db().rows(QStringLiteral("SELECT * FROM stat ORDER BY date;")), journal);
}

// The test itself needs no GUI application; the program it starts runs with no display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
