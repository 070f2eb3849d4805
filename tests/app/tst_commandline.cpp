// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "programfolder.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The real program run from the command line, from a folder of its own so
// that its bl.db is the test's: exit codes, stdout and stderr as a script
// sees them.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void helpListsTheCommands();
    void importIsAllOrNothing_data();
    void importIsAllOrNothing();
    void exportWritesTheJournal();
    void withoutJournalBothFail();

private:
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList& arguments);
    QString program() const { return m_folder.filePath(QStringLiteral("selvane")); }

    ProgramFolder m_folder;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(QFile::copy(QStringLiteral(SELVANE_EXE), program()));
    QVERIFY(QFile::setPermissions(program(), QFile::permissions(program()) | QFile::ExeOwner));
}

TestCommandLine::Run TestCommandLine::run(const QStringList& arguments)
{
    QProcess process;
    // No display at all: the commands must not need one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

void TestCommandLine::helpListsTheCommands()
{
    const Run help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains(QStringLiteral("--export-journal <FILE>")));
    QVERIFY(help.out.contains(QStringLiteral("--import-journal <FILE>")));
    const Run missing = run({QStringLiteral("--import-journal")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains(QStringLiteral("import-journal")));
}

void TestCommandLine::importIsAllOrNothing_data()
{
    QTest::addColumn<bool>("account");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on stdout for 0, on stderr for 1
    QTest::addColumn<QStringList>("journal");
    const QStringList kept{"2012-04-28|75|1"};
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
    QTest::newRow("no account") << false << QByteArray("2013-01-01,100,0\n") << 1
                                << "Нет учетной записи" << kept;
}

void TestCommandLine::importIsAllOrNothing()
{
    QFETCH(bool, account);
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(QStringList, journal);
    TestDb& db = m_folder.db();
    m_folder.seed({"DELETE FROM user;", "DELETE FROM stat;",
                   "INSERT INTO stat VALUES ('2012-04-28', 75, 1);"});
    if (account)
        m_folder.seedAccount();
    const QString path = m_folder.filePath(QStringLiteral("in.csv"));
    writeBytes(path, bytes);

    const Run import = run({QStringLiteral("--import-journal"), path});
    QCOMPARE(import.exitCode, exitCode);
    const QString shown = exitCode == 0 ? import.out : import.err;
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
    QCOMPARE(readBytes(path),
             QByteArray("date,level,mark\r\n2012-04-28,75,1\r\n2013-01-01,0,0\r\n"));
}

void TestCommandLine::withoutJournalBothFail()
{
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QStringLiteral("selvane"));
    QVERIFY(QFile::copy(program(), copy));
    QProcess process;
    process.start(copy, {QStringLiteral("--export-journal"), elsewhere.filePath("out.csv")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("bl.db")));
    QVERIFY(!QFile::exists(elsewhere.filePath("out.csv")));
    // Nor does an import make a bl.db to put the days in.
    writeBytes(elsewhere.filePath("in.csv"), "2013-01-01,100,0\n");
    process.start(copy, {QStringLiteral("--import-journal"), elsewhere.filePath("in.csv")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(!QFile::exists(elsewhere.filePath("bl.db")));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
