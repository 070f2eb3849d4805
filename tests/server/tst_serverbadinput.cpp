// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/daytext.h"
#include "serverfixture.h"
#include "testdb.h"
#include "wire/wirerequests.h"

#include <QtTest>

namespace {

// kKey is the account created in initTestCase. kStranger is never created, so requests for it find
// no account, and creations for it must fail on their other faults.
const QString kKey = QStringLiteral("00000000000000000000000000ABCDEF");
const QString kStranger = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
// The rows for the day 1980-06-14 and the month 1980-05 fall just before this birth.
const QString kBirthday = QStringLiteral("1980-06-15 12:00:00");

// A journal body for kKey, used on both the check and the mark path.
QByteArray check(const QString& journal)
{
    return Wire::journalBody(kKey, journal);
}

QByteArray forecast(const QString& month)
{
    return Wire::forecastBody(kKey, month);
}

// Builds a body by hand, with the UID value put in unencoded and an empty DT field by default, to
// send what the Wire encoders would not produce.
QByteArray raw(const char* uid, const QByteArray& rest = "&DT=")
{
    return QByteArray("UID=") + uid + rest;
}

// Repeats one day count times, joined by '#'. With 40001 entries the reason must name the 40000
// limit rather than the repeated day, so the count is checked before duplicates.
QString manyDays(int count)
{
    QStringList entries(count, QStringLiteral("2020-01-01;50"));
    return entries.join(QLatin1Char('#'));
}

} // namespace

class TestServerBadInput : public QObject
{
    Q_OBJECT

    // Every row of both tables, with the database before and after.
    QStringList snapshot()
    {
        // Read straight from the server's database file, not through the server.
        TestDb db(m_server.databasePath());
        return db.rows(QStringLiteral("SELECT * FROM account ORDER BY uid")) +
               db.rows(QStringLiteral("SELECT * FROM journal ORDER BY uid, date"));
    }

private slots:
    void initTestCase()
    {
        // One server serves every case. The account and its four days made here give the snapshots
        // rows to compare.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        const auto post = [this](const char* path, const QByteArray& body) {
            return answerOf(sendRaw(m_server.port(), postRequest(path, body)));
        };
        QVERIFY(post(Wire::kAccountPath, Wire::createAccountBody(kBirthday, kKey)));
        // The journal runs newest first, from 2020-03-01 down to 2020-02-01, and must be accepted.
        const std::optional<Wire::Answer> checked =
            post(Wire::kCheckPath,
                 check(QStringLiteral("2020-03-01;90;#2020-02-20;5#2020-02-10;95#2020-02-01;0")));
        QVERIFY(checked && !checked->isError);
    }

    void refusedAndNothingChanges_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("reason");
        // Dates come from the test's clock; today must be accepted in the same journal where the
        // day after tomorrow is refused.
        const QString today = DayText::format(QDate::currentDate());
        const QString afterTomorrow = DayText::format(QDate::currentDate().addDays(2));
        const QByteArray checkPath = Wire::kCheckPath;
        const QByteArray markPath = Wire::kMarkPath;
        const QByteArray forecastPath = Wire::kForecastPath;
        const QByteArray accountPath = Wire::kAccountPath;

        // 4 × 1024 × 1024 + 1 = 4,194,305 bytes, one past the limit the reason names.
        QTest::newRow("body over 4 MiB")
            << checkPath << QByteArray(4 * 1024 * 1024 + 1, 'A') << QStringLiteral("4 МиБ");
        QTest::newRow("no UID") << checkPath << QByteArray("DT=") << QStringLiteral("UID");
        QTest::newRow("UID not Base64") << checkPath << raw("%%%%") << QStringLiteral("Base64");
        // 31 hex digits, one short, so the length rather than the encoding is refused.
        QTest::newRow("UID of 31 digits")
            << checkPath << raw(Wire::encodeValue(kKey.left(31)).constData())
            << QStringLiteral("32");
        // 32 characters, but G is not a hexadecimal digit; the reason still names 32.
        QTest::newRow("UID not hexadecimal")
            << checkPath << raw(Wire::encodeValue(QString(32, QLatin1Char('G'))).constData())
            << QStringLiteral("32");
        QTest::newRow("DT not Base64")
            << checkPath << raw(Wire::encodeValue(kKey).constData(), "&DT=a+b")
            << QStringLiteral("DT");
        // The first entry is readable, so the reason must point to entry 2.
        QTest::newRow("journal unreadable")
            << checkPath << check(QStringLiteral("2020-01-01;90;#garbage"))
            << QStringLiteral("запись 2");
        QTest::newRow("date not a day")
            << checkPath << check(QStringLiteral("2020-02-30;90;")) << QStringLiteral("запись 1");
        // Sent to the mark path, whose levels must also lie in 0..100.
        QTest::newRow("level over 100") << markPath << check(QStringLiteral("2020-01-01;101;"))
                                        << QStringLiteral("от 0 до 100");
        QTest::newRow("negative level")
            << checkPath << check(QStringLiteral("2020-01-01;90;#2020-01-02;-5"))
            << QStringLiteral("от 0 до 100");
        QTest::newRow("day sent twice")
            << checkPath << check(QStringLiteral("2020-01-01;90;#2020-01-01;10"))
            << QStringLiteral("дважды");
        QTest::newRow("day before birth")
            << checkPath << check(QStringLiteral("2020-01-01;90;#1980-06-14;10"))
            << QStringLiteral("раньше даты рождения");
        QTest::newRow("day after tomorrow")
            << markPath
            << check(afterTomorrow + QStringLiteral(";90;#") + today + QStringLiteral(";5"))
            << QStringLiteral("ещё не наступил");
        QTest::newRow("journal over 40000 days")
            << checkPath << check(manyDays(40001)) << QStringLiteral("40000");
        QTest::newRow("empty journal") << checkPath << check(QString()) << QStringLiteral("пуст");
        QTest::newRow("check of an unknown account")
            << checkPath << Wire::journalBody(kStranger, QStringLiteral("2020-01-01;90;"))
            << QStringLiteral("не найдена");
        QTest::newRow("month before 1900")
            << forecastPath << forecast(QStringLiteral("1899-12-01")) << QStringLiteral("1900");
        QTest::newRow("month after 2100")
            << forecastPath << forecast(QStringLiteral("2101-01-01")) << QStringLiteral("2100");
        QTest::newRow("month not a date") << forecastPath << forecast(QStringLiteral("2020-13-01"))
                                          << QStringLiteral("ГГГГ-ММ-01");
        QTest::newRow("month before birth")
            << forecastPath << forecast(QStringLiteral("1980-05-01"))
            << QStringLiteral("до даты рождения");
        QTest::newRow("forecast of an unknown account")
            << forecastPath << Wire::forecastBody(kStranger, QStringLiteral("2020-01-01"))
            << QStringLiteral("не найдена");
        // The operation must be NEW or DELETE, so UPDATE is refused.
        QTest::newRow("unknown operation")
            << accountPath << QByteArray("UID=" + Wire::encodeValue(kKey) + "&OK=UPDATE")
            << QStringLiteral("NEW или DELETE");
        QTest::newRow("removal with a bad UID")
            << accountPath
            << QByteArray("UID=" + Wire::encodeValue(QStringLiteral("x")) + "&OK=DELETE")
            << QStringLiteral("32");
        QTest::newRow("birthday not a date")
            << accountPath << Wire::createAccountBody(QStringLiteral("15.06.1980"), kStranger)
            << QStringLiteral("ГГГГ-ММ-ДД");
        // Both ends of the birthday range are refused with a reason that names 1900.
        QTest::newRow("birthday after tomorrow")
            << accountPath
            << Wire::createAccountBody(afterTomorrow + QStringLiteral(" 00:00:00"), kStranger)
            << QStringLiteral("1900");
        QTest::newRow("birthday before 1900")
            << accountPath
            << Wire::createAccountBody(QStringLiteral("1899-12-31 00:00:00"), kStranger)
            << QStringLiteral("1900");
    }
    void refusedAndNothingChanges()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, reason);
        // answerOf is absent on any envelope fault, so a refusal must also be a proper exchange
        // page.
        const QStringList before = snapshot();
        const std::optional<Wire::Answer> answer =
            answerOf(sendRaw(m_server.port(), postRequest(path, body)));
        QVERIFY(answer);
        QVERIFY2(answer->isError, qPrintable(answer->text));
        QVERIFY2(answer->text.contains(reason), qPrintable(answer->text));
        // Every row must be as it was: a refused request writes nothing.
        QCOMPARE(snapshot(), before);
    }

    // Requests that are not the exchange's get a page too, with its status.
    void otherRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown page") << getRequest("/index.html") << 404;
        QTest::newRow("script by GET") << getRequest(Wire::kCheckPath) << 405;
        QTest::newRow("product page by POST") << postRequest(Wire::kProductPagePath, "x=1") << 405;
    }
    void otherRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // The reply must arrive whole, with the row's status and a body that still holds "Error:
        // ".
        const RawReply reply = sendRaw(m_server.port(), request);
        QVERIFY(reply.complete);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.body.contains("Error: "));
    }

private:
    // Started once in initTestCase and kept for all cases, so the account from there persists
    // across rows.
    ServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestServerBadInput)
#include "tst_serverbadinput.moc"
