// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/daytext.h"
#include "encoding/cp1251.h"
#include "serverfixture.h"
#include "syntheticjournal.h"
#include "testdb.h"
#include "wire/versionmark.h"
#include "wire/wirerequests.h"

#include <QtTest>

namespace {

const QDateTime kBirthday(QDate(1980, 1, 1), QTime(7, 30, 0));

QString key(int n)
{
    // Formats n as hexadecimal, zero-padded to 32 characters and upper-cased, so key(10) gives 31
    // zeros followed by "A"; each test takes its own n so its account never meets another test's
    // on the shared server.
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')).toUpper();
}

// A journal of a true cycle over the last ten years, as the program sends it.
QList<Wire::DayLevel> cycleJournal(Synthetic::Kind kind, int unusual, double period, unsigned seed)
{
    // The age in whole days from the birth date to today goes to the generator as its last
    // argument, and each sample's t is taken as a day offset from that birth date.
    const int age = int(kBirthday.date().daysTo(QDate::currentDate()));
    QList<Wire::DayLevel> days;
    for (const Theory::Sample& s : Synthetic::journal(kind, unusual, period, seed, age))
        days.append({kBirthday.date().addDays(s.t), s.level});
    // Newest day first, the order journalText expects; accountLifecycle compares the stored
    // journal against this list after sorting it the same way.
    std::sort(days.begin(), days.end(), [](auto& l, auto& r) { return l.day > r.day; });
    return days;
}

// Builds one row per day, holding the day in DayText form and the level as a decimal string, in
// the order given, then joins them with the program's own journal writer.
QString journalText(const QList<Wire::DayLevel>& newestFirst)
{
    QList<Wire::JournalEntry> rows;
    for (const Wire::DayLevel& d : newestFirst)
        rows.append({DayText::format(d.day), QString::number(d.level)});
    return Wire::journalText(rows);
}

} // namespace

// All slots talk to one server process, started once in initTestCase, so accounts and journals
// persist from one test to the next.
class TestServerExchange : public QObject
{
    Q_OBJECT

    std::optional<Wire::Answer> post(const char* path, const QByteArray& body,
                                     const QByteArray& version = "1.0")
    {
        // Sends a raw POST on the server's port and reads it back through answerOf; the default of
        // "1.0" makes HTTP/1.0 the usual case.
        return answerOf(sendRaw(m_server.port(), postRequest(path, body, version)));
    }
    std::optional<Wire::Answer> create(const QString& account)
    {
        return post(Wire::kAccountPath,
                    Wire::createAccountBody(Wire::birthdayText(kBirthday), account));
    }

private slots:
    void initTestCase()
    {
        // The published version given here is the one productPageCarriesTheVersionMark expects to
        // find on the product page.
        QVERIFY2(m_server.start({QStringLiteral("--published-version"), QStringLiteral("9.8.7.6")}),
                 qPrintable(m_server.errorText()));
    }

    // Create, create again, find, check, find with the journal, remove, create anew:
    // each answer read with the program's own parsers.
    void accountLifecycle()
    {
        const QString account = key(1);
        std::optional<Wire::Answer> answer = create(account);
        QVERIFY(answer && !answer->isError);
        QCOMPARE(answer->text, QStringLiteral("Successful"));

        // The same creation again, as a retry or a balancer sends it: answered
        // as the first one was.
        answer = create(account);
        QVERIFY(answer && !answer->isError);
        QCOMPARE(answer->text, QStringLiteral("Successful"));

        // Another birth date finds the account, which keeps its own.
        answer = post(Wire::kAccountPath,
                      Wire::createAccountBody(QStringLiteral("1999-09-09 00:00:00"), account));
        QVERIFY(answer && !answer->isError && Wire::passesGate(answer->text));
        Wire::AccountAnswer known = Wire::parseAccountAnswer(answer->text);
        QCOMPARE(known.birthday.value_or(QDateTime()), kBirthday);
        // No check has run yet, so the stored compatibility is still "0".
        QCOMPARE(known.compatible.value_or(QString()), QStringLiteral("0"));
        QVERIFY(known.journal.isEmpty() && !known.faults.any());

        const QList<Wire::DayLevel> journal = cycleJournal(Synthetic::Kind::Cycle, 30, 29.3, 3);
        answer = post(Wire::kCheckPath, Wire::journalBody(account, journalText(journal)));
        QVERIFY(answer && !answer->isError);
        const int percent = Wire::percentValue(Wire::parseCheckAnswer(answer->text).value());
        // A journal generated from a real cycle should score at least 90 per cent; the answer text
        // is printed if it does not.
        QVERIFY2(percent >= 90, qPrintable(answer->text));

        // HTTP/1.1 this time, as the program's transport speaks it.
        answer =
            post(Wire::kAccountPath,
                 Wire::createAccountBody(QStringLiteral("1999-09-09 00:00:00"), account), "1.1");
        QVERIFY(answer && !answer->isError);
        known = Wire::parseAccountAnswer(answer->text);
        QCOMPARE(known.birthday.value_or(QDateTime()), kBirthday);
        // The account now reports the same percentage that the check returned.
        QCOMPARE(Wire::percentValue(known.compatible.value_or(QString())), percent);
        QList<Wire::DayLevel> stored = known.journal;
        // The server may return the days in any order, so they are sorted newest first like the
        // sent journal before comparing.
        std::sort(stored.begin(), stored.end(), [](auto& l, auto& r) { return l.day > r.day; });
        QCOMPARE(stored, journal);
        QVERIFY(!known.faults.any());

        answer = post(Wire::kAccountPath, Wire::deleteAccountBody(account));
        QVERIFY(answer && !answer->isError);
        QCOMPARE(answer->text, QStringLiteral("Successful"));
        // Removing the account must also delete its journal rows, checked straight in the
        // database.
        TestDb db(m_server.databasePath());
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT count(*) FROM journal WHERE uid='%1'").arg(account)),
            QStringLiteral("0"));
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT count(*) FROM account WHERE uid='%1'").arg(account)),
            QStringLiteral("0"));
        // Removing an account that no longer exists is answered the same way, with "Successful".
        answer = post(Wire::kAccountPath, Wire::deleteAccountBody(account));
        QVERIFY(answer && answer->text == QStringLiteral("Successful"));

        answer = create(account);
        QVERIFY(answer && answer->text == QStringLiteral("Successful"));
    }

    void markingNamesJournalDays()
    {
        const QString account = key(2);
        QVERIFY(create(account));
        const QList<Wire::DayLevel> journal =
            cycleJournal(Synthetic::Kind::CycleFlipped, 60, 35.7, 8);
        // The same body goes to both check and marking, so the marking's percentage can be
        // compared with the check's.
        const QByteArray body = Wire::journalBody(account, journalText(journal));
        const std::optional<Wire::Answer> check = post(Wire::kCheckPath, body);
        const std::optional<Wire::Answer> marking = post(Wire::kMarkPath, body);
        QVERIFY(check && marking && !marking->isError);
        const Wire::MarkingAnswer marked = Wire::parseMarkingAnswer(marking->text);
        QCOMPARE(marked.percent, Wire::parseCheckAnswer(check->text));
        QVERIFY(!marked.days.isEmpty());
        // The marking names some days, but no more than a quarter of the journal's days.
        QVERIFY(marked.days.size() <= journal.size() / 4);
        QVERIFY(!marked.faults.any());
        // Each line names a journal day with its own level and the opposite sign.
        const QStringList lines = marking->text.split(QLatin1Char('\n')).mid(1);
        QCOMPARE(lines.size(), marked.days.size());
        for (const QString& line : lines) {
            const QStringList parts = line.split(QLatin1Char(' '));
            const auto day = std::find_if(journal.begin(), journal.end(), [&](auto& d) {
                return DayText::format(d.day) == parts.value(0);
            });
            QVERIFY2(day != journal.end(), qPrintable(line));
            QCOMPARE(parts.value(2), QStringLiteral("journal=%1").arg(day->level));
            // The second field, with its first seven characters dropped, gives the theory's level
            // as an integer.
            const int theory = parts.value(1).mid(7).toInt();
            // A negative product puts the two levels on opposite sides of 50: theory 80 against
            // level 20 gives 30 × −30 = −900, while a level of exactly 50 gives 0 and fails.
            QVERIFY2((theory - 50) * (day->level - 50) < 0, qPrintable(line));
        }
    }

    void forecastNeedsACheckThenFollowsTheCycle()
    {
        const QString account = key(3);
        QVERIFY(create(account));
        // The forecast is asked for next month; before any check the server must refuse it with an
        // error.
        const QDate month = QDate::currentDate().addMonths(1);
        const QByteArray body = Wire::forecastBody(account, Wire::monthText(month));
        std::optional<Wire::Answer> answer = post(Wire::kForecastPath, body);
        QVERIFY(answer && answer->isError);
        QVERIFY2(answer->text.contains(QStringLiteral("Проверить")), qPrintable(answer->text));

        const double period = 24.6;
        const QList<Wire::DayLevel> journal = cycleJournal(Synthetic::Kind::Cycle, 40, period, 21);
        QVERIFY(post(Wire::kCheckPath, Wire::journalBody(account, journalText(journal))));
        answer = post(Wire::kForecastPath, body);
        QVERIFY(answer && !answer->isError && Wire::passesGate(answer->text));
        const Wire::ForecastAnswer forecast = Wire::parseForecastAnswer(answer->text);
        QVERIFY(forecast.hasResult && !forecast.faults.any());
        QVERIFY(forecast.days.size() >= 4);
        for (const Wire::DayLevel& d : forecast.days) {
            QCOMPARE(d.day.year(), month.year());
            QCOMPARE(d.day.month(), month.month());
            // Forecast days are only those far from the middle, at 85 or above or at 15 or below.
            QVERIFY(d.level >= 85 || d.level <= 15);
            const double t = kBirthday.date().daysTo(d.day);
            // The sign of the generating sine decides the side: with t = 6 days, sin(2π·6/24.6) ≈
            // 0.999 > 0, so that day's level must be above 50.
            QCOMPARE(d.level > 50, std::sin(2 * std::numbers::pi * t / period) > 0);
        }
    }

    void longestJournalIsJudged()
    {
        const QString account = key(4);
        // The early birth date falls before the oldest of the 40000 journal days, which reach some
        // 109 years back from today.
        QVERIFY(post(Wire::kAccountPath,
                     Wire::createAccountBody(QStringLiteral("1900-01-01 00:00:00"), account)));
        QList<Wire::DayLevel> journal;
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 40000; ++i)
            journal.append({today.addDays(-i), (i * 37) % 101});
        const std::optional<Wire::Answer> answer =
            post(Wire::kCheckPath, Wire::journalBody(account, journalText(journal)));
        QVERIFY(answer && !answer->isError);
        QVERIFY(Wire::parseCheckAnswer(answer->text));
        // Every one of the 40000 days is stored, none dropped.
        QCOMPARE(
            TestDb(m_server.databasePath())
                .scalar(QStringLiteral("SELECT count(*) FROM journal WHERE uid='%1'").arg(account)),
            QStringLiteral("40000"));
    }

    // Each row runs the product-page test once, with its own HTTP version.
    void productPageCarriesTheVersionMark_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("HTTP/1.0") << QByteArray("1.0");
        QTest::newRow("HTTP/1.1") << QByteArray("1.1");
    }
    void productPageCarriesTheVersionMark()
    {
        QFETCH(QByteArray, version);
        const RawReply reply =
            sendRaw(m_server.port(), getRequest(Wire::kProductPagePath, version));
        QVERIFY(reply.complete);
        QCOMPARE(reply.status, 200);
        // The page body is decoded from CP1251 before it is searched.
        const QString page = Cp1251::decode(reply.body);
        QCOMPARE(Wire::publishedVersion(page), std::optional<QString>(QStringLiteral("9.8.7.6")));
        QVERIFY(Wire::IsNewerVersion(QStringLiteral("1.0.11.24"), *Wire::publishedVersion(page)));
        QVERIFY(!page.contains(QLatin1String("Error")));
        QVERIFY(page.contains(QStringLiteral("процент")));

        const RawReply head =
            sendRaw(m_server.port(), getRequest(Wire::kProductPagePath, version, "HEAD"));
        QCOMPARE(head.status, 200);
        // HEAD sends no body, but its Content-Length must match the size of the GET body.
        QCOMPARE(head.headers.value("content-length"), QByteArray::number(reply.body.size()));
    }

private:
    // Started in initTestCase and shared by every test in this class.
    ServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestServerExchange)
#include "tst_serverexchange.moc"
