// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "journal/journalcsv.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using JournalCsv::Reading;

// The journal file as people make it: what a spreadsheet writes, what a
// journal already holds, and junk far larger than any journal.
class TestJournalCsv : public QObject
{
    Q_OBJECT
private slots:
    void spreadsheetFiles_data();
    void spreadsheetFiles();
    void dateForms_data();
    void dateForms();
    void planCountsUnchangedDays_data();
    void planCountsUnchangedDays();
    void junkKeepsTheFirstRefusalsAndCountsTheRest();
    void progressCanStopTheReading();
    void tooLargeFileIsRefusedUnread();
    void fileProblemsAreSaidInRussian_data();
    void fileProblemsAreSaidInRussian();
};

namespace {

// The reader is given this birth moment and kToday on every call; the 2012 days used throughout
// lie between them.
const QDateTime kBirth(QDate(1990, 5, 10), QTime(13, 45));
const QDate kToday(2020, 1, 1);

// Flattens the accepted days to "date|level|mark" strings so a whole reading compares as one list;
// 2012-04-29 at 25, marked, becomes "2012-04-29|25|1".
QStringList daysOf(const Reading& reading)
{
    QStringList days;
    for (const JournalRecord& day : reading.days)
        days.append(QStringLiteral("%1|%2|%3").arg(day.date, day.level).arg(day.marked ? 1 : 0));
    return days;
}

} // namespace

// Each row's tag is also the file's name under the SELVANE_SPREADSHEETS folder, so a failing row
// names the file at fault.
void TestJournalCsv::spreadsheetFiles_data()
{
    // Each written by a spreadsheet (dates entered as dates, a note in the
    // fourth column), in the C locale by default or as the locale's
    // format keeps them.
    QTest::addColumn<QString>("file");
    for (const char* file : {"c-locale.csv", "c-locale-english-time.csv", "ru-locale.csv",
                             "ru-locale-short.csv", "iso-time.csv", "ru-locale-time.csv"})
        QTest::newRow(file) << QString::fromLatin1(file);
}

// However each spreadsheet writes its dates, every file must give the same two days with no
// refusal and no failure.
void TestJournalCsv::spreadsheetFiles()
{
    QFETCH(QString, file);
    // readFile gives the bytes and read parses them; an AppError thrown by readFile would end the
    // test as a failure.
    const Reading reading = JournalCsv::read(
        JournalCsv::readFile(QStringLiteral(SELVANE_SPREADSHEETS "/") + file), kBirth, kToday);
    QCOMPARE(reading.refused, QList<JournalCsv::Refusal>());
    QCOMPARE(reading.failure, QString());
    QCOMPARE(daysOf(reading), (QStringList{"2012-04-28|75|0", "2012-04-29|25|1"}));
    // Set because of the note in the fourth column; it is what adds the trailing clause about
    // ignored columns to the summary.
    QVERIFY(reading.extraColumns);
    // Planned against an empty journal, so every accepted day counts as added and none as
    // replaced.
    const QString summary = JournalCsv::summary(JournalCsv::plan(reading, {}));
    QCOMPARE(summary, QStringLiteral("добавить 2 дня, заменить 0, пропустить 0 строк с ошибками; "
                                     "столбцы после третьего не учтены"));
}

void TestJournalCsv::dateForms_data()
{
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QString>("day"); // empty: refused
    QTest::newRow("iso") << QByteArray("2012-04-28") << "2012-04-28";
    QTest::newRow("slashes") << QByteArray("2012/04/28") << "2012-04-28";
    QTest::newRow("dots") << QByteArray("28.04.2012") << "2012-04-28";
    // Single-digit day and month are taken and come out padded to two digits.
    QTest::newRow("dots, short") << QByteArray("8.4.2012") << "2012-04-08";
    QTest::newRow("minutes") << QByteArray("2012/04/28 00:00") << "2012-04-28";
    QTest::newRow("seconds") << QByteArray("28.04.2012 00:00:00") << "2012-04-28";
    QTest::newRow("evening") << QByteArray("2012-04-28 23:59:59") << "2012-04-28";
    // Dashes and slashes are each accepted alone, but not together in one date.
    QTest::newRow("mixed separators") << QByteArray("2012-04/28") << QString();
    QTest::newRow("no such day") << QByteArray("31.04.2012") << QString();
    // An impossible time refuses the whole row, not just the time part.
    QTest::newRow("no such time") << QByteArray("2012-04-28 24:61") << QString();
    // A two-digit year is refused rather than given a century.
    QTest::newRow("two-digit year") << QByteArray("28.04.12") << QString();
    QTest::newRow("day first with slashes") << QByteArray("28/04/2012") << QString();
    QTest::newRow("text after") << QByteArray("2012-04-28 утро") << QString();
}

// Each form is put in quotes as the only row, with level 50 and mark 0: an accepted form gives one
// day, a refused one gives no day and exactly one refusal.
void TestJournalCsv::dateForms()
{
    QFETCH(QByteArray, date);
    QFETCH(QString, day);
    const Reading reading = JournalCsv::read("\"" + date + "\",50,0\n", kBirth, kToday);
    QCOMPARE(daysOf(reading),
             day.isEmpty() ? QStringList() : QStringList{day + QStringLiteral("|50|0")});
    QCOMPARE(reading.refused.size(), day.isEmpty() ? 1 : 0);
}

void TestJournalCsv::planCountsUnchangedDays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("summary");
    // The journal holds 2012-04-28 at 75, marked, and 2012-04-29 at 25.
    QTest::newRow("the same days") << QByteArray("2012-04-28,75,1\n2012-04-29,25,0\n")
                                   << "добавить 0 дней, заменить 0, без изменений 2, "
                                      "пропустить 0 строк с ошибками";
    // A changed mark on 04-28 and a changed level on 04-29 both count as replacements, and 04-30
    // is added; with no unchanged day the summary leaves out the unchanged clause, where the first
    // row shows it as 2.
    QTest::newRow("level or mark changed")
        << QByteArray("2012-04-28,75,0\n2012-04-29,50,0\n2012-04-30,0,0\n")
        << "добавить 1 день, заменить 2, пропустить 0 строк с ошибками";
    // An empty mark field reads as unmarked, which matches the journal's 04-29, so that day counts
    // as unchanged.
    QTest::newRow("a mark left empty is no mark")
        << QByteArray("2012-04-28,75,1\n2012-04-29,25,\n")
        << "добавить 0 дней, заменить 0, без изменений 2, пропустить 0 строк с ошибками";
}

void TestJournalCsv::planCountsUnchangedDays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, summary);
    // The journal every row is planned against: date, level and whether the day is marked.
    const QList<JournalRecord> journal{{"2012-04-28", "75", true}, {"2012-04-29", "25", false}};
    const Reading reading = JournalCsv::read(bytes, kBirth, kToday);
    QCOMPARE(JournalCsv::summary(JournalCsv::plan(reading, journal)), summary);
}

void TestJournalCsv::junkKeepsTheFirstRefusalsAndCountsTheRest()
{
    QByteArray bytes = "2012-04-28,75,0\n";
    for (int i = 0; i < 1000; ++i)
        bytes += "junk\n";
    const Reading reading = JournalCsv::read(bytes, kBirth, kToday);
    QCOMPARE(reading.refused.size(), JournalCsv::KeptRefusals);
    QCOMPARE(reading.refused.last().line, JournalCsv::KeptRefusals + 1);
    QCOMPARE(reading.refusedCount(), 1000);
    QCOMPARE(daysOf(reading), QStringList{"2012-04-28|75|0"});
    // Asking for two refusals gives two lines plus one for the rest: 1000 - 2 = 998.
    const QStringList shown = JournalCsv::firstRefusals(reading, 2).split(u'\n');
    QCOMPARE(shown, (QStringList{"строка 2: ожидались дата, уровень и отметка",
                                 "строка 3: ожидались дата, уровень и отметка",
                                 "и еще 998 строк с ошибками"}));
}

// Returning false from the progress callback stops the reading: calls 1 and 2 return true and call
// 3 returns false.
void TestJournalCsv::progressCanStopTheReading()
{
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes += "2012-04-28,75,0\n";
    qint64 lastDone = -1;
    qint64 total = 0;
    int calls = 0;
    const Reading reading = JournalCsv::read(bytes, kBirth, kToday, [&](qint64 done, qint64 of) {
        // QVERIFY returns from the function it stands in, which cannot be the bool callback
        // itself, so it goes inside a lambda run at once.
        [&] { QVERIFY(done >= lastDone && done <= of); }();
        lastDone = done;
        total = of;
        return ++calls < 3;
    });
    // Progress is counted in bytes of the input, the second argument being its full size.
    QCOMPARE(total, qint64(bytes.size()));
    // A stopped reading keeps neither the days nor the refusals it had reached.
    QVERIFY(reading.cancelled);
    QVERIFY(reading.days.isEmpty());
    QVERIFY(reading.refused.isEmpty());
}

void TestJournalCsv::tooLargeFileIsRefusedUnread()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("big.csv")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Sparse: its size is past the limit, no byte of it is written.
    QVERIFY(file.resize(JournalCsv::MaxFileBytes + 1));
    file.close();
    // readFile is expected to throw an AppError on the size alone, before any byte is read.
    try {
        JournalCsv::readFile(file.fileName());
        QFAIL("a file past the limit was read");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("слишком велик для журнала")),
                 qPrintable(e.message()));
    }
}

void TestJournalCsv::fileProblemsAreSaidInRussian_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << "missing"
                             << "не найден";
    QTest::newRow("a folder") << "folder"
                              << "это папка";
    QTest::newRow("unreadable") << "unreadable"
                                << "Нет права читать файл";
}

// Each problem is made at in.csv inside a fresh temporary folder, and readFile must throw an
// AppError whose message holds the expected words.
void TestJournalCsv::fileProblemsAreSaidInRussian()
{
    QFETCH(QString, problem);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.csv"));
    // A folder made under the file's own name.
    if (problem == QLatin1String("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("in.csv")));
    } else if (problem == QLatin1String("unreadable")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("2012-04-28,75,0\n");
        file.close();
        // Empty permissions leave nobody, the owner included, the right to read.
        QVERIFY(file.setPermissions(QFileDevice::Permissions()));
        if (QFile(path).open(QIODevice::ReadOnly))
            QSKIP("this user reads a file without permissions (root)");
    }
    try {
        JournalCsv::readFile(path);
        QFAIL("the file was read");
    } catch (const AppError& e) {
        QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        // No library's English beside the file's name.
        const QString words = QString(e.message()).remove(QDir::toNativeSeparators(path));
        // Any run of three or more Latin letters fails the check; shorter runs pass.
        QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3,}"))),
                 qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestJournalCsv)
#include "tst_journalcsv.moc"
