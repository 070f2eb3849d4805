// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "wire/versionmark.h"
#include "wire/wireanswers.h"
#include "wire/wireserver.h"
#include "encoding/cp1251.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace Wire;

// Every parser takes any input: random bytes and mangled good answers go
// through all of them, and whatever they return must hold together.
class TstWireFuzz : public QObject
{
    Q_OBJECT
private slots:
    void everyParserIsTotal();
    void largeRepetitiveInput_data();
    void largeRepetitiveInput();

private:
    static void throughEveryParser(const QByteArray& bytes);
};

namespace {

// Pieces of the grammars, so random input reaches the deeper branches too.
const QByteArrayList kPieces = {
    "<body>", "</body>",    "Error", "RESULT=", "RESULT",     "\n",      "\r\n",
    ";",      "#",          " ",     "BD=",     "CO=",        "TS=",     "ver",
    "):",     "=",          "&",     "UID=",    "2012-04-28", "75",      "100",
    "101",    " 00:00:00;", "Exist", "YQ==",    "Successful", "1.0.2.0", "\xC0\xFF"};

QByteArray randomInput(QRandomGenerator& random)
{
    QByteArray bytes;
    const int parts = random.bounded(40);
    for (int i = 0; i < parts; ++i) {
        if (random.bounded(2))
            bytes += kPieces[random.bounded(int(kPieces.size()))];
        else
            bytes += char(random.bounded(256));
    }
    return bytes;
}

} // namespace

void TstWireFuzz::throughEveryParser(const QByteArray& bytes)
{
    const QString text = Cp1251::decode(bytes);
    const Answer answer = cutAnswer(text);
    QVERIFY(answer.text.size() <= text.size());
    passesGate(answer.text);

    const AccountAnswer account = parseAccountAnswer(text);
    QVERIFY(account.journal.size() + account.faults.skipped <= text.size());
    for (const DayLevel& day : account.journal)
        QVERIFY(day.day.isValid() && day.level >= 0 && day.level <= 100);
    if (account.compatible) {
        QVERIFY(account.compatible->size() <= 4);
        try {
            const int value = percentValue(*account.compatible);
            QVERIFY(value >= 0 && value <= 100);
        } catch (const AppError&) {
        }
    }
    faultMessage(account.faults);

    parseCheckAnswer(text);
    const MarkingAnswer marking = parseMarkingAnswer(text);
    for (const QDate& day : marking.days)
        QVERIFY(day.isValid());
    const ForecastAnswer forecast = parseForecastAnswer(text);
    for (const DayLevel& day : forecast.days)
        QVERIFY(day.day.isValid() && day.level >= 0 && day.level <= 100);

    if (const std::optional<QString> version = publishedVersion(text))
        IsNewerVersion(QStringLiteral("1.0.0.0"), *version);

    for (const FormField& field : splitForm(bytes)) {
        QVERIFY(!field.name.contains('&'));
        decodeField(field.value);
    }
    const ParsedJournal journal = parseJournalText(text);
    QVERIFY(journal.ok() || journal.days.isEmpty());
    parseBirthdayText(text);
    parseMonthText(text);
}

void TstWireFuzz::everyParserIsTotal()
{
    QRandomGenerator random(20120428);
    for (int round = 0; round < 20000; ++round) {
        throughEveryParser(randomInput(random));
        if (QTest::currentTestFailed())
            return;
    }
}

// Answers and bodies are read up to 4 MiB: a text made of one piece repeated
// must not make any parser go over it again for every piece (ctest's time-out
// would catch such a hang).
void TstWireFuzz::largeRepetitiveInput_data()
{
    QTest::addColumn<QByteArray>("piece");
    for (const char* piece : {"TS=", "TS=2012-04-28 ", "RESULT=", "\n", " ", "#", ";", "&",
                              "<body>", "Error", "ver", "2012-04-28;5;#", "x\n2012-04-28 a"})
        QTest::newRow(piece) << QByteArray(piece);
}

void TstWireFuzz::largeRepetitiveInput()
{
    QFETCH(QByteArray, piece);
    const qsizetype size = 4 * 1024 * 1024;
    throughEveryParser(piece.repeated(size / piece.size()));
}

QTEST_GUILESS_MAIN(TstWireFuzz)
#include "tst_wirefuzz.moc"
