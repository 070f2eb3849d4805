// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "wire/wireanswers.h"

#include <QtTest>

using namespace Wire;

namespace {
// Builds a full page with the given title and body, so rows can show what lies outside the body as
// well as inside it.
QString html(const QString& title, const QString& body)
{
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}
} // namespace

// The client's reading of the server's pages.
class TstWireAnswers : public QObject
{
    Q_OBJECT
private slots:
    void cut_data();
    void cut();
    void gate_data();
    void gate();
    void percent_data();
    void percent();
    void account_data();
    void account();
    void check_data();
    void check();
    void marking_data();
    void marking();
    void forecast_data();
    void forecast();
    void faultWording();
};

void TstWireAnswers::cut_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QString>("text");
    // A good body is trimmed at both ends; here a blank, CR, LF and tab go.
    QTest::newRow("good body trimmed")
        << html("Selvane", " \r\nRESULT=75\r\n\t") << false << "RESULT=75";
    QTest::newRow("empty body") << html("Selvane", "") << false << "";
    // Error is looked for beyond the body too: in the title it marks the answer as an error though
    // the body is a normal one.
    QTest::newRow("Error in the title makes a valid body an error")
        << html("Error", "Successful") << true << "Successful";
    // An error text ends right before the first RESULT and keeps its blanks and line feed.
    QTest::newRow("error cut before RESULT, untrimmed")
        << html("x", " Error: нет такого\nRESULT=5\n") << true << " Error: нет такого\n";
    // RESULTS already counts as RESULT, so the cut comes before it.
    QTest::newRow("error cut before the first RESULT, not RESULT=")
        << html("x", "Error RESULTS RESULT=5") << true << "Error ";
    QTest::newRow("error without RESULT ends at </body>")
        << html("x", "Error: нет счёта \n") << true << "Error: нет счёта \n";
    QTest::newRow("error without </body> runs to the end")
        << "<body>Error: cut short" << true << "Error: cut short";
    QTest::newRow("the first <body> and </body> count")
        << "<body>RESULT=1</body><body>RESULT=2</body>" << false << "RESULT=1";
    QTest::newRow("case matters: error is not Error")
        << html("error", "Successful") << false << "Successful";
    QTest::newRow("no <body>: read from the start") << "RESULT=5" << false << "RESULT=5";
    QTest::newRow("no <body>, error") << "Error: x" << true << "Error: x";
    QTest::newRow("no </body>: to the end") << "<body> Exist\n" << false << "Exist";
    // The trim drops blank, CR, LF and tab but keeps U+00A0.
    QTest::newRow("no-break space is not a control character")
        << html("x", QString(QChar(0xA0)) + "Exist") << false << QString(QChar(0xA0)) + "Exist";
    QTest::newRow("empty page") << "" << false << "";
}

void TstWireAnswers::cut()
{
    QFETCH(QString, page);
    QFETCH(bool, isError);
    QFETCH(QString, text);
    const Answer answer = cutAnswer(page);
    QCOMPARE(answer.isError, isError);
    QCOMPARE(answer.text, text);
}

void TstWireAnswers::gate_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("passes");
    // A body passes with Successful, Exist or RESULT= written exactly so; empty text, RESULT
    // without = and lower-case forms fail.
    QTest::newRow("Successful") << "Successful" << true;
    QTest::newRow("Exist with data") << "Exist\nBD=1980-01-01 00:00:00" << true;
    QTest::newRow("RESULT=") << "RESULT=2012-04-01;75" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("RESULT without =") << "RESULT 5" << false;
    QTest::newRow("lower case") << "successful exist result=" << false;
}

void TstWireAnswers::gate()
{
    QFETCH(QString, body);
    QFETCH(bool, passes);
    QCOMPARE(passesGate(body), passes);
}

void TstWireAnswers::percent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // -1: refused
    // Empty text is taken as 0 rather than refused.
    QTest::newRow("empty counts as 0") << "" << 0;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("100") << "100" << 100;
    QTest::newRow("leading zero") << "07" << 7;
    QTest::newRow("101") << "101" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("fraction") << "50.5" << -1;
    QTest::newRow("word") << "abc" << -1;
    QTest::newRow("SQL in the value") << "1;DROP TABLE user" << -1;
    // Four characters are refused even when the number, 100, is in range, while 07 is read as 7.
    QTest::newRow("too long") << "0100" << -1;
}

void TstWireAnswers::percent()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    // Accepted rows compare the value; refused rows must throw AppError whose message quotes the
    // text, and reaching QFAIL means the text was accepted.
    if (value >= 0) {
        QCOMPARE(percentValue(text), value);
        return;
    }
    try {
        percentValue(text);
        QFAIL("accepted");
    } catch (const AppError& error) {
        QCOMPARE(error.message(), "'" + text + "' is not a valid integer value");
    }
}

void TstWireAnswers::account_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QDateTime>("birthday"); // invalid: absent
    QTest::addColumn<QString>("compatible"); // "-": absent
    QTest::addColumn<QList<DayLevel>>("journal");
    // hasJournal is true once a TS= line is seen, even if every such line is refused, as the SQL
    // row shows.
    QTest::addColumn<bool>("hasJournal");
    // Count of refused lines and the first of them as written; an empty text means none.
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("firstBad");

    const QDateTime born(QDate(1980, 5, 17), QTime(6, 30));
    QTest::newRow("Successful alone")
        << "Successful" << QDateTime() << "-" << QList<DayLevel>{} << false << 0 << "";
    // TS times are cut to the day, and the journal keeps the order of the lines, newest first
    // here, without sorting.
    QTest::newRow("Exist, BD, CO and three TS")
        << "Exist\nBD=1980-05-17 06:30:00\nCO=42\nTS=2012-04-28 00:00:00;75\n"
           "TS=2012-04-20 00:00:00;10\nTS=2012-03-01 00:00:00;90"
        << born << "42"
        << QList<DayLevel>{{QDate(2012, 4, 28), 75},
                           {QDate(2012, 4, 20), 10},
                           {QDate(2012, 3, 1), 90}}
        << true << 0 << "";
    // A CR before each line feed is dropped along with it, and the trailing line feed adds no
    // entry.
    QTest::newRow("carriage returns spoil nothing")
        << "Exist\r\nBD=1980-05-17 06:30:00\r\nCO=5\r\nTS=2012-04-28 00:00:00;75\r\n"
        << born << "5" << QList<DayLevel>{{QDate(2012, 4, 28), 75}} << true << 0 << "";
    QTest::newRow("date alone means midnight")
        << "BD=1980-05-17" << QDateTime(QDate(1980, 5, 17), QTime(0, 0)) << "-" << QList<DayLevel>{}
        << false << 0 << "";
    QTest::newRow("CO= last line")
        << "Exist\nCO=100" << QDateTime() << "100" << QList<DayLevel>{} << false << 0 << "";
    // CO= with nothing after it is present and empty, not absent.
    QTest::newRow("CO= empty") << "CO=\nExist" << QDateTime() << "" << QList<DayLevel>{} << false
                               << 0 << "";
    // Only the first 4 characters of CO=12345 are kept, giving 1234.
    QTest::newRow("CO= takes at most 4 characters")
        << "CO=12345\nExist" << QDateTime() << "1234" << QList<DayLevel>{} << false << 0 << "";
    // A BD that is no date leaves the birthday absent, counts as one skipped line and stops
    // nothing: CO=1 is still read.
    QTest::newRow("bad BD reported, not used")
        << "Exist\nBD=1980-02-30 06:30:00\nCO=1" << QDateTime() << "1" << QList<DayLevel>{} << false
        << 1 << "BD=1980-02-30 06:30:00";
    QTest::newRow("BD with an hour past 23")
        << "BD=1980-05-17 24:00:00" << QDateTime() << "-" << QList<DayLevel>{} << false << 1
        << "BD=1980-05-17 24:00:00";
    // Of five TS lines four are refused: 30 February, level 101, a date without time and a line
    // without ;. Only the 1 April line is kept, and firstBad is the first refused one.
    QTest::newRow("bad TS lines skipped and counted, good ones kept")
        << "Exist\nTS=2012-02-30 00:00:00;5\nTS=2012-04-01 00:00:00;50\n"
           "TS=2012-04-02 00:00:00;101\nTS=2012-04-03;7\nTS=2012-04-04 x\n"
        << QDateTime() << "-" << QList<DayLevel>{{QDate(2012, 4, 1), 50}} << true << 4
        << "TS=2012-02-30 00:00:00;5";
    // A level followed by other text is refused whole.
    QTest::newRow("TS with a SQL level")
        << "TS=2012-04-01 00:00:00;5);DELETE FROM stat;--" << QDateTime() << "-"
        << QList<DayLevel>{} << true << 1 << "TS=2012-04-01 00:00:00;5);DELETE FROM stat;--";
}

void TstWireAnswers::account()
{
    QFETCH(QString, body);
    QFETCH(QDateTime, birthday);
    QFETCH(QString, compatible);
    QFETCH(QList<DayLevel>, journal);
    QFETCH(bool, hasJournal);
    QFETCH(int, skipped);
    QFETCH(QString, firstBad);
    const AccountAnswer answer = parseAccountAnswer(body);
    QCOMPARE(answer.birthday.has_value(), birthday.isValid());
    if (birthday.isValid())
        QCOMPARE(*answer.birthday, birthday);
    QCOMPARE(answer.compatible.value_or("-"), compatible);
    QCOMPARE(answer.journal, journal);
    QCOMPARE(answer.hasJournal, hasJournal);
    QCOMPARE(answer.faults.skipped, skipped);
    QCOMPARE(answer.faults.firstBadLine, firstBad);
}

void TstWireAnswers::check_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("value"); // "-": absent
    QTest::newRow("percentage") << "RESULT=90"
                                << "90";
    QTest::newRow("empty value") << "RESULT="
                                 << "";
    // The value after RESULT= is trimmed of blanks and the CR.
    QTest::newRow("blanks around") << "RESULT= 89 \r"
                                   << "89";
    // Everything after the first RESULT= is taken, a second RESULT= included.
    QTest::newRow("after the first RESULT=") << "x RESULT=1 RESULT=2"
                                             << "1 RESULT=2";
    QTest::newRow("no RESULT=") << "Successful"
                                << "-";
}

void TstWireAnswers::check()
{
    QFETCH(QString, body);
    QFETCH(QString, value);
    QCOMPARE(parseCheckAnswer(body).value_or("-"), value);
}

void TstWireAnswers::marking_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QList<QDate>>("days");
    QTest::addColumn<int>("skipped");
    QTest::newRow("single line") << "RESULT=64"
                                 << "64" << QList<QDate>{} << 0;
    // The first line is the percent line and never a day. Later lines are read as days only if the
    // second line is a date line; the rows show a first blank as its tenth or eleventh character
    // qualifies, a ninth or none does not.
    QTest::newRow("three date lines, the last included")
        << "RESULT=64\n2012-04-28 theory=90 journal=10\n2012-04-20 theory=5 journal=95\n"
           "2012-03-01 theory=80 journal=20"
        << "64" << QList<QDate>{{2012, 4, 28}, {2012, 4, 20}, {2012, 3, 1}} << 0;
    // none found has its first blank too early, so even the good third line is not marked and
    // nothing is counted skipped.
    QTest::newRow("second line not a date line: nothing marked")
        << "RESULT=64\nnone found\n2012-04-28 theory=90 journal=10"
        << "64" << QList<QDate>{} << 0;
    QTest::newRow("second line without any blank: nothing marked") << "RESULT=64\n2012-04-28"
                                                                   << "64" << QList<QDate>{} << 0;
    QTest::newRow("first blank as the tenth character: lines are read")
        << "RESULT=1\n2012-4-28 x\n2012-04-27 y"
        << "1" << QList<QDate>{{2012, 4, 27}} << 1;
    QTest::newRow("first blank as the ninth character: nothing marked")
        << "RESULT=1\n2012-4-2 x\n2012-04-27 y"
        << "1" << QList<QDate>{} << 0;
    // From the third line on, a date alone with no blank is read as a day; the CR is dropped.
    QTest::newRow("carriage returns") << "RESULT=64\r\n2012-04-28 theory=90\r\n2012-04-20\r"
                                      << "64" << QList<QDate>{{2012, 4, 28}, {2012, 4, 20}} << 0;
    // The empty line is passed over uncounted; 2012-13-01 b and foo bar make the two skipped.
    QTest::newRow("lines that are not days skipped")
        << "RESULT=1\n2012-04-28 a\n2012-13-01 b\n\nfoo bar\n2012-04-20 c"
        << "1" << QList<QDate>{{2012, 4, 28}, {2012, 4, 20}} << 2;
    // Without RESULT= the first line is still passed over as the percent line, so only 27 April is
    // marked.
    QTest::newRow("no RESULT=") << "2012-04-28 a\n2012-04-27 b"
                                << "-" << QList<QDate>{{2012, 4, 27}} << 0;
}

void TstWireAnswers::marking()
{
    QFETCH(QString, body);
    QFETCH(QString, percent);
    QFETCH(QList<QDate>, days);
    QFETCH(int, skipped);
    const MarkingAnswer answer = parseMarkingAnswer(body);
    QCOMPARE(answer.percent.value_or("-"), percent);
    QCOMPARE(answer.days, days);
    QCOMPARE(answer.faults.skipped, skipped);
}

void TstWireAnswers::forecast_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("hasResult");
    QTest::addColumn<QList<DayLevel>>("days");
    QTest::addColumn<QString>("firstBad");
    // Entries are date;level, one per line, the first right after RESULT=; the last needs no line
    // feed.
    QTest::newRow("last entry without a line feed")
        << "RESULT=2012-04-01;75\n2012-04-02;20" << true
        << QList<DayLevel>{{QDate(2012, 4, 1), 75}, {QDate(2012, 4, 2), 20}} << "";
    QTest::newRow("one entry") << "RESULT=2012-05-31;0" << true
                               << QList<DayLevel>{{QDate(2012, 5, 31), 0}} << "";
    // Entries from any month and repeated days are all kept in the order given.
    QTest::newRow("days of other months kept, in order")
        << "RESULT=2012-05-01;90\r\n2012-03-31;10\r\n2012-05-01;85" << true
        << QList<DayLevel>{{QDate(2012, 5, 1), 90},
                           {QDate(2012, 3, 31), 10},
                           {QDate(2012, 5, 1), 85}}
        << "";
    // RESULT= alone is a result with no days.
    QTest::newRow("RESULT= without entries") << "RESULT=" << true << QList<DayLevel>{} << "";
    // 31 April does not exist, and the lines without ;, with an empty level or with x are refused
    // too; firstBad is the first, without RESULT=.
    QTest::newRow("bad entries skipped")
        << "RESULT=2012-04-31;50\n2012-04-01\n2012-04-02;\n2012-04-03;x\n2012-04-04;60" << true
        << QList<DayLevel>{{QDate(2012, 4, 4), 60}} << "2012-04-31;50";
    QTest::newRow("no RESULT=") << "Exist" << false << QList<DayLevel>{} << "";
}

void TstWireAnswers::forecast()
{
    QFETCH(QString, body);
    QFETCH(bool, hasResult);
    QFETCH(QList<DayLevel>, days);
    QFETCH(QString, firstBad);
    const ForecastAnswer answer = parseForecastAnswer(body);
    QCOMPARE(answer.hasResult, hasResult);
    QCOMPARE(answer.days, days);
    QCOMPARE(answer.faults.firstBadLine, firstBad);
}

void TstWireAnswers::faultWording()
{
    // No faults give an empty message.
    QVERIFY(faultMessage({}).isEmpty());
    // Two lines are refused here, so the message counts (2) and quotes the first in « ».
    const ForecastAnswer answer = parseForecastAnswer("RESULT=2012-04-31;50\nxx\n2012-04-01;1");
    const QString message = faultMessage(answer.faults);
    QVERIFY2(message.contains("(2)") && message.contains("«2012-04-31;50»"), qPrintable(message));
    // A long line is shortened in the message.
    LineFaults faults;
    faults.add(QString(1000, 'x'));
    // A 1000-character bad line must still leave a message under 300 characters.
    QVERIFY(faultMessage(faults).size() < 300);
}

QTEST_GUILESS_MAIN(TstWireAnswers)
#include "tst_wireanswers.moc"
