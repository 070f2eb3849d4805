// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/daytext.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"

#include <QtTest>

using namespace Wire;

namespace {
const QString kKey = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
// kKeyB64 is the UID value the request bodies carry for kKey; decodeField turns it back into kKey
// in the round trips.
const QByteArray kKeyB64 = "RDQxRDhDRDk4RjAwQjIwNEU5ODAwOTk4RUNGODQyN0U=";
} // namespace

// What the client sends, byte for byte, and that the server's end reads it back.
class TstWireRequests : public QObject
{
    Q_OBJECT
private slots:
    void textForms_data();
    void textForms();
    void journal_data();
    void journal();
    void bodies_data();
    void bodies();
    void createAccountRoundTrip();
    void journalRoundTrip_data();
    void journalRoundTrip();
    void forecastRoundTrip();
    void removalRoundTrip();
};

void TstWireRequests::textForms_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("afternoon on a 24-hour clock")
        << birthdayText(QDateTime(QDate(1980, 5, 17), QTime(18, 5, 9))) << "1980-05-17 18:05:09";
    QTest::newRow("midnight") << birthdayText(QDateTime(QDate(2001, 1, 2), QTime(0, 0)))
                              << "2001-01-02 00:00:00";
    // 999 milliseconds are cut, not rounded up, so the second stays 59.
    QTest::newRow("milliseconds dropped")
        << birthdayText(QDateTime(QDate(1950, 12, 31), QTime(23, 59, 59, 999)))
        << "1950-12-31 23:59:59";
    // Any day gives the first of its month.
    QTest::newRow("month of a late day") << monthText(QDate(2012, 4, 28)) << "2012-04-01";
    QTest::newRow("month of the first") << monthText(QDate(2012, 12, 1)) << "2012-12-01";
}

void TstWireRequests::textForms()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TstWireRequests::journal_data()
{
    QTest::addColumn<QList<JournalEntry>>("days");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QList<JournalEntry>{} << "";
    QTest::newRow("one row closes with ;")
        << QList<JournalEntry>{{"2012-04-28", "75"}} << "2012-04-28;75;";
    QTest::newRow("three rows, only the first closed")
        << QList<JournalEntry>{{"2012-04-28", "75"}, {"2012-04-20", "10"}, {"2012-03-01", "90"}}
        << "2012-04-28;75;#2012-04-20;10#2012-03-01;90";
    // Only the two ends of the whole text are trimmed; the last row shows an inner blank kept.
    QTest::newRow("blanks of the finished text trimmed")
        << QList<JournalEntry>{{" 2012-04-28", "5"}, {"2012-04-27", "0 "}}
        << "2012-04-28;5;#2012-04-27;0";
    // Texts are written as given, with no check that they are days or levels in range.
    QTest::newRow("texts that are no days, a level below nought")
        << QList<JournalEntry>{{"вчера", ""}, {"2012-04-27", "-5"}, {"2012-02-30", "x"}}
        << "вчера;;#2012-04-27;-5#2012-02-30;x";
    QTest::newRow("the first and the last year")
        << QList<JournalEntry>{{"9999-12-31", "100"}, {"0001-01-01", ""}}
        << "9999-12-31;100;#0001-01-01;";
    QTest::newRow("a row of blanks only") << QList<JournalEntry>{{" ", " "}} << "; ;";
}

void TstWireRequests::journal()
{
    QFETCH(QList<JournalEntry>, days);
    QFETCH(QString, expected);
    QCOMPARE(journalText(days), expected);

    // The writer gives the same bytes, whether a row comes as texts or as a day.
    JournalTextWriter asTexts, asDays;
    // Each row also goes to a second writer as a typed day where it can: a valid date with an
    // empty level goes as a day without level, one whose level reads back unchanged as a number
    // goes as a day with that level, such as 2012-04-27 with -5; anything else stays texts.
    for (const JournalEntry& row : days) {
        asTexts.addTexts(row.date, row.level);
        const QDate day = DayText::parse(row.date);
        bool number = false;
        const int level = row.level.toInt(&number);
        if (day.isValid() && row.level.isEmpty())
            asDays.addDay(day, std::nullopt);
        else if (day.isValid() && number && QString::number(level) == row.level)
            asDays.addDay(day, level);
        else
            asDays.addTexts(row.date, row.level);
    }
    // value() gives the encoded field value, so the expected text goes through encodeValue before
    // comparing.
    QCOMPARE(asTexts.value(), encodeValue(expected));
    QCOMPARE(asDays.value(), encodeValue(expected));
}

void TstWireRequests::bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // The fields come in this order, with user_gender empty and OK=NEW last.
    QTest::newRow("create account: empty gender right before &UID")
        << createAccountBody("1980-05-17 06:30:00", kKey)
        << "user_birthday=MTk4MC0wNS0xNyAwNjozMDowMA==&user_gender=&UID=" + kKeyB64 + "&OK=NEW";
    // Blanks around the birthday are trimmed, giving the same bytes as the row above.
    QTest::newRow("create account: birthday trimmed")
        << createAccountBody(" 1980-05-17 06:30:00 ", kKey)
        << "user_birthday=MTk4MC0wNS0xNyAwNjozMDowMA==&user_gender=&UID=" + kKeyB64 + "&OK=NEW";
    QTest::newRow("delete account") << deleteAccountBody(kKey) << "UID=" + kKeyB64 + "&OK=DELETE";
    // The = at the end of the DT value is written as is, not escaped.
    QTest::newRow("journal, '=' of the padding raw")
        << journalBody(kKey, "2012-04-28;75;") << "UID=" + kKeyB64 + "&DT=MjAxMi0wNC0yODs3NTs=";
    QTest::newRow("forecast month") << forecastBody(kKey, monthText(QDate(2012, 4, 28)))
                                    << "UID=" + kKeyB64 + "&DT=MjAxMi0wNC0wMQ==";
    // Cyrillic text is turned into Windows-1251 bytes before the encoding.
    QTest::newRow("Russian text as Windows-1251 bytes")
        << journalBody(kKey, QStringLiteral("Привет")) << "UID=" + kKeyB64 + "&DT=z/Do4uXy";
}

void TstWireRequests::bodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
}

void TstWireRequests::createAccountRoundTrip()
{
    const QDateTime birthday(QDate(1961, 2, 3), QTime(4, 5, 6));
    // Builds a body and splits it again, the way the server's end reads it.
    const QList<FormField> fields = splitForm(createAccountBody(birthdayText(birthday), kKey));
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[1].name, "user_gender");
    // The empty gender stays a field of its own, with an empty value.
    QCOMPARE(fields[1].value, QByteArray());
    QCOMPARE(formValue(fields, "OK"), QByteArray("NEW"));
    QCOMPARE(decodeField(*formValue(fields, "UID")), kKey);
    const std::optional<QString> text = decodeField(*formValue(fields, "user_birthday"));
    QVERIFY(text);
    // Seconds survive the trip: the parsed birthday equals the 04:05:06 one sent.
    QCOMPARE(parseBirthdayText(*text), birthday);
}

void TstWireRequests::journalRoundTrip_data()
{
    QTest::addColumn<QList<DayLevel>>("days");
    QTest::newRow("one day") << QList<DayLevel>{{QDate(2012, 4, 28), 75}};
    // Levels 0 and 100 are the ends of the range, and a 1999 day follows later ones.
    QTest::newRow("three days, levels at both ends") << QList<DayLevel>{
        {QDate(2012, 4, 28), 100}, {QDate(2012, 4, 20), 0}, {QDate(1999, 12, 31), 7}};
}

void TstWireRequests::journalRoundTrip()
{
    QFETCH(QList<DayLevel>, days);
    QList<JournalEntry> rows;
    // Each day goes out in ISO form with its level as a plain number.
    for (const DayLevel& day : days)
        rows.append({day.day.toString(Qt::ISODate), QString::number(day.level)});
    const QList<FormField> fields = splitForm(journalBody(kKey, journalText(rows)));
    QCOMPARE(decodeField(*formValue(fields, "UID")), kKey);
    const std::optional<QString> dt = decodeField(*formValue(fields, "DT"));
    QVERIFY(dt);
    const ParsedJournal parsed = parseJournalText(*dt);
    // On failure the parser's error text is printed.
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    // Days come back in the order sent, with their levels.
    QCOMPARE(parsed.days, days);
}

void TstWireRequests::forecastRoundTrip()
{
    const QList<FormField> fields = splitForm(forecastBody(kKey, monthText(QDate(2012, 4, 28))));
    const std::optional<QString> month = decodeField(*formValue(fields, "DT"));
    QVERIFY(month);
    // The month sent for 28 April reads back as 1 April.
    QCOMPARE(parseMonthText(*month), QDate(2012, 4, 1));
}

void TstWireRequests::removalRoundTrip()
{
    const QList<FormField> fields = splitForm(deleteAccountBody(kKey));
    QCOMPARE(fields.size(), 2);
    // UID is taken by position as the first field; the second must be OK=DELETE, and nothing else
    // is sent.
    QCOMPARE(decodeField(fields[0].value), kKey);
    QCOMPARE(fields[1].name, "OK");
    QCOMPARE(fields[1].value, "DELETE");
}

QTEST_GUILESS_MAIN(TstWireRequests)
#include "tst_wirerequests.moc"
