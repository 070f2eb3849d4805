// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/wireanswers.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"
#include "encoding/cp1251.h"

#include <QtTest>

using namespace Wire;

// The server's end: reading request bodies and journal texts, and writing
// pages that the client's own parsers read back into what was written.
class TstWireServer : public QObject
{
    Q_OBJECT
private slots:
    // Each _data slot fills the table that QtTest runs the slot of the same name against, once per
    // row, with QFETCH pulling that row's columns.
    void form_data();
    void form();
    void strictBase64_data();
    void strictBase64();
    void decode();
    void journalText_data();
    void journalText();
    void birthdayAndMonth_data();
    void birthdayAndMonth();
    void pageShape();
    void errorPageRoundTrip();
    void accountAnswerRoundTrip_data();
    void accountAnswerRoundTrip();
    void resultRoundTrip_data();
    void resultRoundTrip();
    void markingRoundTrip_data();
    void markingRoundTrip();
    void forecastRoundTrip();
};

void TstWireServer::form_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArrayList>("fields"); // "name|value"
    // Base64 text keeps its '+', '/' and '=' because a piece is split only at its first '=':
    // "DT=x=y" gives the name DT and the value "x=y".
    QTest::newRow("Base64 +, / and = stay raw")
        << QByteArray("UID=ab+/cd==&DT=x=y") << QByteArrayList{"UID|ab+/cd==", "DT|x=y"};
    // Neither "%41" nor '+' is translated, so a Base64 value arrives byte for byte as the client
    // sent it.
    QTest::newRow("no percent-decoding") << QByteArray("a=%41+b") << QByteArrayList{"a|%41+b"};
    QTest::newRow("empty value") << QByteArray("user_gender=&OK=NEW")
                                 << QByteArrayList{"user_gender|", "OK|NEW"};
    // A piece with no '=' still becomes a field, with an empty value, just as "user_gender=" does.
    QTest::newRow("piece without =") << QByteArray("OK&x=1") << QByteArrayList{"OK|", "x|1"};
    // Empty pieces before, between or after the '&' signs yield no field, so "&&a=1&" gives only
    // a=1.
    QTest::newRow("empty pieces dropped") << QByteArray("&&a=1&") << QByteArrayList{"a|1"};
    QTest::newRow("empty body") << QByteArray() << QByteArrayList{};
    // Fields come back in body order and a repeated name is kept each time.
    QTest::newRow("order and repeats kept")
        << QByteArray("b=2&a=1&b=3") << QByteArrayList{"b|2", "a|1", "b|3"};
}

void TstWireServer::form()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArrayList, fields);
    QByteArrayList actual;
    // Joins each parsed field back into the table's "name|value" form so the whole list compares
    // at once.
    for (const FormField& field : splitForm(body))
        actual.append(field.name + '|' + field.value);
    QCOMPARE(actual, fields);
    if (!fields.isEmpty())
        QCOMPARE(formValue(splitForm(body), fields[0].split('|')[0]), fields[0].split('|')[1]);
    // A name absent from the body gives a result that tests false.
    QVERIFY(!formValue(splitForm(body), "missing"));
}

void TstWireServer::strictBase64_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("strict");
    // Strict Base64 here means a length that is a multiple of 4, only the standard alphabet with
    // '+' and '/', and at most two '=' that close the text.
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("no padding") << QByteArray("YWJj") << true;
    QTest::newRow("one pad") << QByteArray("YWI=") << true;
    QTest::newRow("two pads") << QByteArray("YQ==") << true;
    QTest::newRow("plus and slash") << QByteArray("//+A") << true;
    QTest::newRow("three pads") << QByteArray("Y===") << false;
    QTest::newRow("pad inside") << QByteArray("YQ==YWJj") << false;
    QTest::newRow("pad then letter") << QByteArray("YW=j") << false;
    QTest::newRow("length not a multiple of 4") << QByteArray("YWJ") << false;
    // A blank is what a '+' becomes after form decoding; it must fail rather than decode to other
    // bytes.
    QTest::newRow("blank (a decoded +)") << QByteArray("YW J") << false;
    QTest::newRow("line break") << QByteArray("YW\nJ") << false;
    QTest::newRow("URL alphabet") << QByteArray("YW-_") << false;
    QTest::newRow("high byte") << QByteArray("YW\xC0J") << false;
}

void TstWireServer::strictBase64()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, strict);
    QCOMPARE(isStrictBase64(text), strict);
    // decodeField yields a value exactly when the text is strict, so malformed input is refused
    // and never repaired.
    QCOMPARE(decodeField(text).has_value(), strict);
}

void TstWireServer::decode()
{
    const QString russian = QStringLiteral("Журнал: ёлка, «кавычки» №5");
    // The Cyrillic letters, ё, guillemets and № must survive encodeValue and decodeField
    // unchanged.
    QCOMPARE(decodeField(encodeValue(russian)), russian);
    // Empty input decodes to an empty string, in line with the "empty" row counting as strict.
    QCOMPARE(decodeField(QByteArray()), QString());
}

void TstWireServer::journalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<DayLevel>>("days");
    QTest::addColumn<QString>("errorPart"); // empty: parses
    QTest::newRow("empty") << "" << QList<DayLevel>{} << "";
    // An entry is "date;level"; the first one ends with ';' and the later ones, after each '#', do
    // not.
    QTest::newRow("one day") << "2012-04-28;75;" << QList<DayLevel>{{QDate(2012, 4, 28), 75}} << "";
    QTest::newRow("three days") << "2012-04-28;100;#2012-04-20;0#2012-03-01;9"
                                << QList<DayLevel>{{QDate(2012, 4, 28), 100},
                                                   {QDate(2012, 4, 20), 0},
                                                   {QDate(2012, 3, 1), 9}}
                                << "";
    // Errors name the failing entry by its position from 1 and quote its text in guillemets.
    QTest::newRow("first entry not closed")
        << "2012-04-28;75" << QList<DayLevel>{} << "запись 1 «2012-04-28;75»";
    // A closing ';' on any entry but the first is refused, here reported as entry 2.
    QTest::newRow("later entry closed")
        << "2012-04-28;75;#2012-04-20;10;" << QList<DayLevel>{} << "запись 2 «2012-04-20;10;»";
    QTest::newRow("not a day") << "2012-02-30;5;" << QList<DayLevel>{} << "запись 1";
    // Levels run from 0 to 100, so 101 fails the second entry.
    QTest::newRow("level over 100")
        << "2012-04-28;5;#2012-04-27;101" << QList<DayLevel>{} << "запись 2";
    QTest::newRow("negative level") << "2012-04-28;-5;" << QList<DayLevel>{} << "запись 1";
    // "##" makes an empty second entry, quoted as «».
    QTest::newRow("empty entry") << "2012-04-28;5;##2012-04-27;1" << QList<DayLevel>{}
                                 << "запись 2 «»";
    QTest::newRow("trailing #") << "2012-04-28;5;#" << QList<DayLevel>{} << "запись 2";
    // Blanks are not trimmed, so a leading space spoils the first date.
    QTest::newRow("blanks") << " 2012-04-28;5;" << QList<DayLevel>{} << "запись 1";
    // A date seen twice is refused and the error names the date instead of an entry.
    QTest::newRow("day twice") << "2012-04-28;5;#2012-04-28;6" << QList<DayLevel>{}
                               << "2012-04-28 встречается";
    QTest::newRow("long garbage shortened")
        << QString(5000, 'x') << QList<DayLevel>{} << "запись 1 «xxxxxxxxxx";
}

void TstWireServer::journalText()
{
    QFETCH(QString, text);
    QFETCH(QList<DayLevel>, days);
    QFETCH(QString, errorPart);
    const ParsedJournal parsed = parseJournalText(text);
    // Every failing row expects no days, so one bad entry discards the whole journal.
    QCOMPARE(parsed.days, days);
    QCOMPARE(parsed.ok(), errorPart.isEmpty());
    // An empty errorPart is contained in any text, so on rows that parse only the ok() check
    // matters.
    QVERIFY2(parsed.error.contains(errorPart), qPrintable(parsed.error));
    // Holds the error under 300 characters even for the 5000-character row.
    QVERIFY(parsed.error.size() < 300);
}

void TstWireServer::birthdayAndMonth_data()
{
    QTest::addColumn<QDateTime>("birthday");
    QTest::addColumn<QDate>("month");
    QTest::addColumn<QString>("text");
    QTest::newRow("date and time")
        << QDateTime(QDate(1980, 5, 17), QTime(6, 30, 1)) << QDate() << "1980-05-17 06:30:01";
    QTest::newRow("date alone is midnight")
        << QDateTime(QDate(1980, 5, 17), QTime(0, 0)) << QDate(1980, 5, 17) << "1980-05-17";
    // Every malformed text gives a null QDateTime and a null QDate rather than a partial value.
    QTest::newRow("no such time") << QDateTime() << QDate() << "1980-05-17 06:60:00";
    QTest::newRow("T separator") << QDateTime() << QDate() << "1980-05-17T06:30:00";
    QTest::newRow("no such day") << QDateTime() << QDate() << "1980-02-30";
    QTest::newRow("short year") << QDateTime() << QDate() << "80-05-17";
    QTest::newRow("empty") << QDateTime() << QDate() << "";
}

void TstWireServer::birthdayAndMonth()
{
    QFETCH(QDateTime, birthday);
    QFETCH(QDate, month);
    QFETCH(QString, text);
    QCOMPARE(parseBirthdayText(text), birthday);
    QCOMPARE(parseMonthText(text), month);
}

void TstWireServer::pageShape()
{
    const QByteArray bytes = page(QStringLiteral("Заголовок"), QStringLiteral("строка\nещё"));
    // page writes the title and body into a minimal HTML frame, with the body's '\n' left as it
    // is.
    QCOMPARE(Cp1251::decode(bytes), QStringLiteral("<html><head><title>Заголовок</title></head>"
                                                   "<body>строка\nещё</body></html>"));
    // Line breaks stay a bare LF, with no CR added.
    QVERIFY(!bytes.contains('\r'));
    QCOMPARE(bytes.size(), Cp1251::decode(bytes).size()); // one byte per character
}

void TstWireServer::errorPageRoundTrip()
{
    const QString reason = QStringLiteral("учётная запись не найдена");
    // The server's error page must read back through the client's own parsers as an error whose
    // text is "Error: " followed by the reason.
    const Answer answer = cutAnswer(Cp1251::decode(errorPage(reason)));
    QVERIFY(answer.isError);
    QCOMPARE(answer.text, "Error: " + reason);
}

void TstWireServer::accountAnswerRoundTrip_data()
{
    QTest::addColumn<QDateTime>("birthday");
    QTest::addColumn<int>("compatible");
    QTest::addColumn<QList<DayLevel>>("journal");
    QTest::newRow("no journal") << QDateTime(QDate(1980, 5, 17), QTime(6, 30)) << 0
                                << QList<DayLevel>{};
    QTest::newRow("full percentage and three days")
        << QDateTime(QDate(1926, 1, 1), QTime(23, 59, 59)) << 100
        << QList<DayLevel>{
               {QDate(2012, 4, 28), 75}, {QDate(2012, 4, 20), 10}, {QDate(2012, 3, 1), 90}};
}

void TstWireServer::accountAnswerRoundTrip()
{
    QFETCH(QDateTime, birthday);
    QFETCH(int, compatible);
    QFETCH(QList<DayLevel>, journal);
    // The full path: answer text, page, CP1251 bytes, decoded text, cut answer, parsed fields.
    const QString pageText =
        Cp1251::decode(answerPage(knownAccountAnswerText(birthday, compatible, journal)));
    QVERIFY(!pageText.contains("Error"));
    const Answer answer = cutAnswer(pageText);
    QVERIFY(!answer.isError);
    QVERIFY(passesGate(answer.text));
    const AccountAnswer parsed = parseAccountAnswer(answer.text);
    QCOMPARE(parsed.birthday, birthday);
    QCOMPARE(percentValue(*parsed.compatible), compatible);
    QCOMPARE(parsed.journal, journal);
    QVERIFY(!parsed.faults.any());

    // A fresh-account answer passes the same gate but carries no birthday, which is how the two
    // answers differ.
    const Answer created = cutAnswer(Cp1251::decode(answerPage(successAnswerText())));
    QVERIFY(passesGate(created.text));
    QVERIFY(!parseAccountAnswer(created.text).birthday);
}

void TstWireServer::resultRoundTrip_data()
{
    QTest::addColumn<int>("percent");
    QTest::newRow("0") << 0;
    QTest::newRow("89") << 89;
    QTest::newRow("90") << 90;
    QTest::newRow("100") << 100;
}

void TstWireServer::resultRoundTrip()
{
    QFETCH(int, percent);
    const Answer answer = cutAnswer(Cp1251::decode(answerPage(resultAnswerText(percent))));
    QVERIFY(!answer.isError);
    QCOMPARE(percentValue(*parseCheckAnswer(answer.text)), percent);
}

void TstWireServer::markingRoundTrip_data()
{
    QTest::addColumn<QList<MarkedDay>>("days");
    QTest::newRow("no days") << QList<MarkedDay>{};
    QTest::newRow("three days") << QList<MarkedDay>{
        {QDate(2012, 4, 28), 90, 10}, {QDate(2012, 4, 20), 5, 95}, {QDate(2011, 1, 1), 100, 0}};
}

void TstWireServer::markingRoundTrip()
{
    QFETCH(QList<MarkedDay>, days);
    const Answer answer = cutAnswer(Cp1251::decode(answerPage(markingAnswerText(64, days))));
    QVERIFY(!answer.isError);
    const MarkingAnswer parsed = parseMarkingAnswer(answer.text);
    // The percentage is fixed at 64 in every row; only the day lists change.
    QCOMPARE(percentValue(*parsed.percent), 64);
    QList<QDate> expected;
    for (const MarkedDay& day : days)
        expected.append(day.day);
    // Only the dates of the marked days are read back, in the order written; their two numbers are
    // not compared.
    QCOMPARE(parsed.days, expected);
    QVERIFY(!parsed.faults.any());
}

void TstWireServer::forecastRoundTrip()
{
    QList<DayLevel> days;
    // Ten days, 1, 4, …, 28, with level 90 on odd day numbers and 10 on even ones.
    for (int day = 1; day <= 30; day += 3)
        days.append({QDate(2012, 4, day), day % 2 ? 90 : 10});
    const Answer answer = cutAnswer(Cp1251::decode(answerPage(forecastAnswerText(days))));
    QVERIFY(!answer.isError);
    QVERIFY(passesGate(answer.text));
    const ForecastAnswer parsed = parseForecastAnswer(answer.text);
    QVERIFY(parsed.hasResult);
    QCOMPARE(parsed.days, days);
    QVERIFY(!parsed.faults.any());
}

QTEST_GUILESS_MAIN(TstWireServer)
#include "tst_wireserver.moc"
