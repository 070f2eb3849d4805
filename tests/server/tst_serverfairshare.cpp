// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The real server process sharing its work between clients: one address
// flooding the checks, one past its processor budget, a database held by
// another process, a request that fails in a way nobody foresaw, and a stop
// with checks still waiting. Every client gets an answer, and the others
// keep getting theirs.
#include "base/daytext.h"
#include "encoding/cp1251.h"
#include "serverfixture.h"
#include "testdb.h"
#include "wire/wirerequests.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

const QDate kBirth(1900, 1, 1);
// Every day unusual: a check of some 0.2 s (seconds under the sanitizers).
constexpr int kLongJournal = 10000;

QString keyOf(int n)
{
    return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')).toUpper();
}

QByteArray creation(int account)
{
    return postRequest(Wire::kAccountPath,
                       Wire::createAccountBody(DayText::format(kBirth), keyOf(account)));
}

QByteArray check(int account, int days, const QByteArray& path = Wire::kCheckPath)
{
    return postRequest(path,
                       Wire::journalBody(keyOf(account), journalFrom(kBirth.addDays(1), days)));
}

std::unique_ptr<QTcpSocket> sendFrom(const char* from, quint16 port, const QByteArray& request)
{
    std::unique_ptr<QTcpSocket> socket = connectFrom(from, port);
    socket->write(request);
    while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(10000)) {
    }
    return socket;
}

bool created(const RawReply& reply)
{
    return reply.status == 200 && reply.body.contains("Successful");
}

bool checked(const RawReply& reply)
{
    return reply.status == 200 && reply.body.contains("RESULT=");
}

// A 503 whose error page says the reason given.
bool busy(const RawReply& reply, const QString& reason)
{
    const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(reply.body));
    return reply.status == 503 && answer.isError && answer.text.contains(reason);
}

bool logged(ServerProcess& server, const QString& text)
{
    return QTest::qWaitFor([&] { return server.log().contains(text); }, 15000);
}

} // namespace

class TestServerFairShare : public QObject
{
    Q_OBJECT

    static bool start(ServerProcess& server, const QStringList& arguments)
    {
        if (!server.start(arguments)) {
            qWarning("%s", qPrintable(server.errorText()));
            return false;
        }
        return true;
    }

private slots:
    void unforeseenFailureGetsTheErrorPage_data();
    void unforeseenFailureGetsTheErrorPage();
    void stopAnswersWaitingChecksAtOnce();
    void floodingAddressDoesNotStarveOthers();
    void clientPastItsBudgetIsRefused();
    void productPageIsAnsweredWhileTheDatabaseIsHeld();
};

void TestServerFairShare::unforeseenFailureGetsTheErrorPage_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("check") << QByteArray(Wire::kCheckPath);
    QTest::newRow("marking") << QByteArray(Wire::kMarkPath);
}

// The store throws what no layer expects: the client gets the error page,
// the log says what happened, and the server serves on.
void TestServerFairShare::unforeseenFailureGetsTheErrorPage()
{
    QFETCH(QByteArray, path);
    qputenv("SELVANE_SERVER_TEST_FAULT", "judgement");
    ServerProcess server;
    const bool started = start(server, {});
    qunsetenv("SELVANE_SERVER_TEST_FAULT");
    QVERIFY(started);
    QVERIFY(created(sendRaw(server.port(), creation(1))));
    for (int round = 0; round < 2; ++round) {
        const RawReply reply = sendRaw(server.port(), check(1, 60, path));
        QVERIFY2(reply.complete, qPrintable(server.log()));
        QCOMPARE(reply.status, 500);
        const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(reply.body));
        QVERIFY(answer.isError);
        QVERIFY2(answer.text.contains(QStringLiteral("внутренней ошибки")),
                 qPrintable(answer.text));
    }
    QVERIFY2(logged(server, QStringLiteral("500")) &&
                 logged(server, QStringLiteral("failed: test fault")),
             qPrintable(server.log()));
    QCOMPARE(sendRaw(server.port(), getRequest(Wire::kProductPagePath)).status, 200);
    QVERIFY(created(sendRaw(server.port(), creation(2))));
}

// One check thread, long checks queued behind the one running: at the stop
// the waiting ones are told at once that the server is stopping, the running
// one gets its result, and nothing is left without an answer.
void TestServerFairShare::stopAnswersWaitingChecksAtOnce()
{
    ServerProcess server;
    // No budget: the checks here are refused only for the stop.
    QVERIFY(start(server, {"--check-threads", "1", "--client-cpu", "0"}));
    QVERIFY(created(sendRaw(server.port(), creation(1))));
    // Made once: under the sanitizers a long journal's text takes a while.
    const QByteArray request = check(1, kLongJournal);
    std::vector<std::unique_ptr<QTcpSocket>> checks;
    for (int i = 0; i < 5; ++i)
        checks.push_back(sendFrom("127.0.0.1", server.port(), request));
    // The first is done, so the others have long been queued.
    QVERIFY2(logged(server, QStringLiteral("% of %1 days").arg(kLongJournal)),
             qPrintable(server.log()));
    server.stop();

    int results = 0;
    int stopping = 0;
    for (auto& socket : checks) {
        const RawReply reply = readReply(*socket);
        QVERIFY2(reply.complete, qPrintable(server.log()));
        if (checked(reply))
            ++results;
        else if (busy(reply, QStringLiteral("Сервер останавливается")))
            ++stopping;
        else
            QFAIL(reply.statusLine.constData());
    }
    QVERIFY2(results >= 1 && stopping >= 1, qPrintable(server.log()));
    QVERIFY(server.log().contains(QStringLiteral("refused: server stopping")));
}

// One address sends more long checks than the queue holds: it is refused
// past its share of the queue, and another client's check is served before
// the flood's waiting ones.
void TestServerFairShare::floodingAddressDoesNotStarveOthers()
{
    ServerProcess server;
    // No budget: the flood is refused here for its share of the queue alone.
    QVERIFY(start(server, {"--check-threads", "1", "--check-queue", "4", "--client-cpu", "0"}));
    QVERIFY(created(sendRaw(server.port(), creation(1))));
    QVERIFY(created(sendRaw(server.port(), creation(2))));
    // Made once, so that the flood comes all at once even under the sanitizers.
    const QByteArray request = check(1, kLongJournal);
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 8; ++i)
        flood.push_back(sendFrom("127.0.0.2", server.port(), request));
    // The queue is full when the first refusals come.
    QVERIFY2(QTest::qWaitFor([&] { return server.log().count(QStringLiteral("503")) >= 3; }, 15000),
             qPrintable(server.log()));

    const std::unique_ptr<QTcpSocket> other = sendFrom("127.0.0.3", server.port(), check(2, 30));
    const RawReply reply = readReply(*other);
    QVERIFY2(checked(reply), qPrintable(server.log()));

    int refused = 0;
    for (auto& socket : flood) {
        const RawReply flooded = readReply(*socket);
        QVERIFY(flooded.complete);
        if (busy(flooded, QStringLiteral("Сервер занят")))
            ++refused;
        else
            QVERIFY2(checked(flooded), qPrintable(Cp1251::decode(flooded.body) + server.log()));
    }
    QVERIFY(refused >= 1);
    // The flood's last check came after the other client's.
    QVERIFY(QTest::qWaitFor([&] { return server.log().count(QStringLiteral("main.php")) >= 9; },
                            15000));
    const QString log = server.log();
    const QString hint = keyOf(2).left(6);
    const qsizetype otherAt = log.indexOf(QStringLiteral("uid=%1... check").arg(hint));
    const qsizetype lastFlood = log.lastIndexOf(QStringLiteral("% of %1 days").arg(kLongJournal));
    QVERIFY2(otherAt >= 0 && otherAt < lastFlood, qPrintable(log));
}

// A client that has used up its processor time is refused, checks and
// account requests alike, while another address is served.
void TestServerFairShare::clientPastItsBudgetIsRefused()
{
    ServerProcess server;
    QVERIFY(start(server, {"--client-cpu", "0.001"}));
    // Each account from an address of its own: creating one costs a little too.
    QVERIFY(created(exchange("127.0.0.4", server.port(), creation(1))));
    QVERIFY(created(exchange("127.0.0.5", server.port(), creation(2))));
    // The first check finds credit left, and uses it up.
    QVERIFY(checked(exchange("127.0.0.2", server.port(), check(1, kLongJournal))));
    const QString reason = QStringLiteral("слишком много долгих запросов");
    QVERIFY(busy(exchange("127.0.0.2", server.port(), check(1, 30)), reason));
    QVERIFY(busy(exchange("127.0.0.2", server.port(), creation(3)), reason));
    QVERIFY(checked(exchange("127.0.0.3", server.port(), check(2, kLongJournal))));
    QVERIFY(logged(server, QStringLiteral("refused: client over its processor budget")));
    TestDb db(server.databasePath());
    QCOMPARE(db.rows(QStringLiteral("SELECT uid, count(*) FROM journal GROUP BY uid ORDER BY uid")),
             (QStringList{keyOf(1) + QStringLiteral("|%1").arg(kLongJournal),
                          keyOf(2) + QStringLiteral("|%1").arg(kLongJournal)}));
}

// Another process holds the write lock, and every account request waits for
// it: the product page, which needs no database, is answered all the same.
void TestServerFairShare::productPageIsAnsweredWhileTheDatabaseIsHeld()
{
    ServerProcess server;
    QVERIFY(start(server, {"--threads", "2"}));
    QCOMPARE(sendRaw(server.port(), getRequest(Wire::kProductPagePath)).status, 200);
    TestDb holder(server.databasePath());
    holder.exec(QStringLiteral("BEGIN IMMEDIATE"));
    std::vector<std::unique_ptr<QTcpSocket>> waiting;
    for (int i = 0; i < 4; ++i)
        waiting.push_back(sendFrom("127.0.0.1", server.port(), creation(i + 1)));
    // Time for the server to take them up: they then hold whatever threads
    // they run on.
    QTest::qWait(300);
    const std::unique_ptr<QTcpSocket> page =
        sendFrom("127.0.0.2", server.port(), getRequest(Wire::kProductPagePath));
    // A hang detector, not a measure.
    QVERIFY2(QTest::qWaitFor([&] { return page->bytesAvailable() > 0; }, 2000),
             qPrintable(server.log()));
    QCOMPARE(readReply(*page).status, 200);
    holder.exec(QStringLiteral("ROLLBACK"));
    for (auto& socket : waiting)
        QVERIFY2(created(readReply(*socket)), qPrintable(server.log()));
}

QTEST_GUILESS_MAIN(TestServerFairShare)
#include "tst_serverfairshare.moc"
