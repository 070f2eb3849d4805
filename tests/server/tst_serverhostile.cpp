// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The real server process against careless or hostile clients: methods that
// are not quite POST, clients that trickle their request for ever or hoard
// memory with half-sent bodies, long checks beside short requests, a file-size
// limit. Good clients beside them keep getting their answers, and the database
// changes only by what the good clients asked.
#include "base/daytext.h"
#include "serverfixture.h"
#include "testdb.h"
#include "wire/wirerequests.h"

#include <QFile>
#include <QTcpSocket>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>

namespace {

const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kOther = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
// Days of a journal whose check takes a while (some 0.2 s; seconds under the sanitizers).
constexpr int kLongJournal = 10000;

} // namespace

class TestServerHostile : public QObject
{
    Q_OBJECT

    QStringList accounts(const ServerProcess& server)
    {
        TestDb db(server.databasePath());
        return db.rows(QStringLiteral("SELECT uid, compatible FROM account ORDER BY uid"));
    }
    bool start(ServerProcess& server, const QStringList& arguments)
    {
        if (!server.start(arguments)) {
            qWarning("%s", qPrintable(server.errorText()));
            return false;
        }
        return true;
    }
    // Whether the log has the text, or gets it within a few seconds.
    static bool logged(ServerProcess& server, const QString& text)
    {
        return QTest::qWaitFor([&] { return server.log().contains(text); }, 5000);
    }
    static bool created(const RawReply& reply)
    {
        return reply.status == 200 && reply.body.contains("Successful");
    }

private slots:
    void methodMustBeExactlyPost_data();
    void methodMustBeExactlyPost();
    void tricklingClientsAreCutOff();
    void halfClosedGarbageIsClosedAtOnce_data();
    void halfClosedGarbageIsClosedAtOnce();
    void libraryRefusalsAreLogged_data();
    void libraryRefusalsAreLogged();
    void bodiesPastTheBudgetAreRefused();
    void longChecksQueueBesideShortRequests();
    void costlyCheckIsRefused();
    void fileSizeLimitGivesTheErrorPage();
};

void TestServerHostile::methodMustBeExactlyPost_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("NUL and more after POST") << QByteArray("POST\0XYZ", 8);
    QTest::newRow("NUL right after POST") << QByteArray("POST\0", 5);
    QTest::newRow("POST with a letter more") << QByteArray("POSTX");
    QTest::newRow("lower case") << QByteArray("post");
}

void TestServerHostile::methodMustBeExactlyPost()
{
    QFETCH(QByteArray, method);
    ServerProcess server;
    QVERIFY(start(server, {}));
    QVERIFY(created(
        sendRaw(server.port(), postRequest(Wire::kAccountPath,
                                           Wire::createAccountBody("1980-06-15 12:00:00", kKey)))));
    const QStringList before = accounts(server);
    QByteArray request = postRequest(Wire::kAccountPath, Wire::deleteAccountBody(kKey));
    request.replace(0, 4, method);
    const RawReply reply = sendRaw(server.port(), request);
    QVERIFY2(reply.status != 200 && reply.status != 0, reply.statusLine.constData());
    QCOMPARE(accounts(server), before);
    // The real POST still removes it.
    QVERIFY(sendRaw(server.port(), postRequest(Wire::kAccountPath, Wire::deleteAccountBody(kKey)))
                .body.contains("Successful"));
    QCOMPARE(accounts(server), QStringList());
}

// Four clients from one address each send a header byte now and then, never
// silent long enough for the time-out: they hold all the connections their
// address may have, and are cut off at the request deadline.
void TestServerHostile::tricklingClientsAreCutOff()
{
    ServerProcess server;
    QVERIFY(start(server, {"--request-deadline", "2", "--connections-per-address", "4", "--timeout",
                           "120", "--threads", "2"}));
    const QByteArray header = getRequest(Wire::kProductPagePath);
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(connectFrom("127.0.0.1", server.port()));
        slow.back()->write(header.left(1));
        slow.back()->flush();
    }
    // The address has no connection left; another address is served at once.
    const std::unique_ptr<QTcpSocket> fifth = connectFrom("127.0.0.1", server.port());
    fifth->write(header);
    QVERIFY(closedWithin(*fifth, 10000));
    QVERIFY(!readReply(*fifth).complete);
    QVERIFY(created(exchange(
        "127.0.0.2", server.port(),
        postRequest(Wire::kAccountPath, Wire::createAccountBody("1980-06-15 12:00:00", kKey)))));

    int sent = 1;
    const auto anyOpen = [&] {
        return std::any_of(slow.begin(), slow.end(), [](const auto& s) {
            return s->state() == QAbstractSocket::ConnectedState;
        });
    };
    // A byte every 200 ms until the server has closed them all (or far past
    // the deadline, while the time-out is still a long way off).
    for (int round = 0; round < 100 && anyOpen(); ++round) {
        QTest::qWait(200);
        for (auto& socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState && sent < header.size() - 1)
                socket->write(header.mid(sent, 1));
        }
        ++sent;
    }
    QVERIFY2(!anyOpen(), qPrintable(server.log()));
    for (auto& socket : slow)
        QVERIFY(!readReply(*socket).complete);
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return server.log().count(QStringLiteral("within its deadline")) >= 4; }, 5000),
        qPrintable(server.log()));
    // The address has its connections back.
    QCOMPARE(exchange("127.0.0.1", server.port(), header).status, 200);
    QCOMPARE(accounts(server), QStringList{kKey + QStringLiteral("|0")});
}

// A client that has closed its sending side without a whole request can send
// nothing more: the connection goes long before the time-out.
void TestServerHostile::halfClosedGarbageIsClosedAtOnce_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("TLS hello") << QByteArray::fromHex("16030100a5010000a10303") +
                                      QByteArray(40, 'x');
    QTest::newRow("a body announced with Expect: 100-continue")
        << postRequest(Wire::kCheckPath, QByteArray(10, 'x'), "1.1")
               .replace("\r\n\r\n", "\r\nExpect: 100-continue\r\n\r\n")
               .chopped(10);
}

void TestServerHostile::halfClosedGarbageIsClosedAtOnce()
{
    QFETCH(QByteArray, sent);
    ServerProcess server;
    QVERIFY(start(server, {"--timeout", "120", "--request-deadline", "120"}));
    const std::unique_ptr<QTcpSocket> socket = connectFrom("127.0.0.1", server.port());
    socket->write(sent);
    QVERIFY(socket->waitForBytesWritten(5000));
    ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    QVERIFY2(closedWithin(*socket, 15000), qPrintable(server.log()));
    // Closed by the watch ("stopped sending") or by the library itself.
    QVERIFY2(logged(server, QStringLiteral("closed: connection from 127.0.0.1")),
             qPrintable(server.log()));
    QCOMPARE(sendRaw(server.port(), getRequest(Wire::kProductPagePath)).status, 200);
}

// What the HTTP library answers on its own leaves a line in the log as well.
void TestServerHostile::libraryRefusalsAreLogged_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status"); // 0: closed without an answer
    QTest::addColumn<QString>("line");
    QTest::newRow("505 unknown HTTP version")
        << getRequest(Wire::kProductPagePath, "9.9") << 505 << "refused with 505";
    QTest::newRow("414 path too long")
        << getRequest("/" + QByteArray(40000, 'a')) << 414 << "refused with 414";
    QTest::newRow("431 header too large")
        << getRequest(Wire::kProductPagePath)
               .replace("\r\n\r\n", "\r\nX: " + QByteArray(40000, 'a') + "\r\n\r\n")
        << 431 << "refused with 431";
    QTest::newRow("a line that is no request")
        << QByteArray("HELLO\r\n\r\n") << 0 << "without a request";
}

void TestServerHostile::libraryRefusalsAreLogged()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, line);
    ServerProcess server;
    QVERIFY(start(server, {}));
    QCOMPARE(sendRaw(server.port(), request, true).status, status);
    QVERIFY2(logged(server, line), qPrintable(server.log()));
}

// Nine clients, each from an address of its own and within its address's
// share, together send more than the budget and hold back their last bytes:
// a body that would go past the budget is thrown away and answered 503 with
// an error page; once all are done, a good client's large request goes
// through.
void TestServerHostile::bodiesPastTheBudgetAreRefused()
{
    ServerProcess server;
    // 4 MiB in all, half a MiB per address.
    QVERIFY(start(server, {"--body-memory", "4"}));
    const QByteArray hoard = postRequest(Wire::kCheckPath, QByteArray(500 * 1024, 'A'));
    std::vector<std::unique_ptr<QTcpSocket>> hoarders;
    for (int i = 3; i < 12; ++i) {
        hoarders.push_back(
            connectFrom(qPrintable(QStringLiteral("127.0.0.%1").arg(i)), server.port()));
        hoarders.back()->write(hoard.chopped(2));
    }
    // All bodies are with the server before any is finished.
    for (auto& hoarder : hoarders) {
        while (hoarder->bytesToWrite() > 0)
            QVERIFY(hoarder->waitForBytesWritten(30000));
        QVERIFY(QTest::qWaitFor([&] { return unreadByServer(*hoarder) == 0; }, 30000));
    }
    QList<int> statuses;
    for (auto& hoarder : hoarders) {
        hoarder->write("AA");
        const RawReply reply = readReply(*hoarder);
        QVERIFY(reply.complete);
        QVERIFY2(reply.body.contains("Error: "), reply.body.constData());
        statuses.append(reply.status);
    }
    QVERIFY(statuses.contains(503));
    QVERIFY(
        std::all_of(statuses.begin(), statuses.end(), [](int s) { return s == 200 || s == 503; }));
    QVERIFY(logged(server, QStringLiteral("refused: bodies over the memory budget")));
    QCOMPARE(accounts(server), QStringList());

    // The bodies' memory comes back when their connections are done.
    const QByteArray big = Wire::createAccountBody("1980-06-15 12:00:00", kKey) +
                           "&PAD=" + QByteArray(400 * 1024, 'B');
    RawReply reply;
    QVERIFY(QTest::qWaitFor(
        [&] {
            return (reply = sendRaw(server.port(), postRequest(Wire::kAccountPath, big))).status !=
                   503;
        },
        10000));
    QVERIFY(created(reply));
    QCOMPARE(accounts(server), QStringList{kKey + QStringLiteral("|0")});
}

// Long journals from 1900 keep the one check thread busy; account,
// forecast and product-page requests are answered while the checks wait,
// and checks past the queue get 503 with a page that says why.
void TestServerHostile::longChecksQueueBesideShortRequests()
{
    ServerProcess server;
    QVERIFY(start(server, {"--check-threads", "1", "--check-queue", "2", "--threads", "2"}));
    const QDate birth(1900, 1, 1);
    QVERIFY(created(sendRaw(
        server.port(),
        postRequest(Wire::kAccountPath, Wire::createAccountBody(DayText::format(birth), kKey)))));
    const QByteArray check = postRequest(
        Wire::kCheckPath, Wire::journalBody(kKey, journalFrom(birth.addDays(1), kLongJournal)));
    constexpr int kChecks = 5;
    std::vector<std::unique_ptr<QTcpSocket>> checks;
    for (int i = 0; i < kChecks; ++i) {
        checks.push_back(connectFrom("127.0.0.1", server.port()));
        checks.back()->write(check);
    }
    for (auto& socket : checks)
        while (socket->bytesToWrite() > 0)
            QVERIFY(socket->waitForBytesWritten(10000));

    const RawReply page = sendRaw(server.port(), getRequest(Wire::kProductPagePath));
    QCOMPARE(page.status, 200);
    QVERIFY(created(sendRaw(
        server.port(),
        postRequest(Wire::kAccountPath, Wire::createAccountBody("1980-06-15 12:00:00", kOther)))));
    const RawReply forecast = sendRaw(
        server.port(), postRequest(Wire::kForecastPath, Wire::forecastBody(kKey, "2020-01-01")));
    QCOMPARE(forecast.status, 200);
    // All three came back while a check was still running or waiting.
    int waiting = 0;
    for (auto& socket : checks)
        waiting += socket->bytesAvailable() == 0 ? 1 : 0;
    QVERIFY2(waiting > 0, qPrintable(server.log()));

    int results = 0;
    int busy = 0;
    for (auto& socket : checks) {
        const RawReply reply = readReply(*socket);
        QVERIFY(reply.complete);
        if (reply.status == 503) {
            ++busy;
            QVERIFY2(reply.body.contains("Error: "), reply.body.constData());
        } else {
            QCOMPARE(reply.status, 200);
            QVERIFY2(reply.body.contains("RESULT="), reply.body.constData());
            ++results;
        }
    }
    // One running and two waiting at most.
    QVERIFY2(busy >= kChecks - 3 && results >= 1, qPrintable(server.log()));
    QVERIFY(logged(server, QStringLiteral("refused: check queue full")));
    TestDb db(server.databasePath());
    QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM journal WHERE uid='%1'").arg(kKey)),
             QStringList{QString::number(kLongJournal)});
}

// Wide candidate periods over a long journal would take minutes: refused with
// the reason, nothing stored.
void TestServerHostile::costlyCheckIsRefused()
{
    ServerProcess server;
    QVERIFY(start(server, {"--periods", "2-36500"}));
    const QDate birth(1900, 1, 1);
    QVERIFY(created(sendRaw(
        server.port(),
        postRequest(Wire::kAccountPath, Wire::createAccountBody(DayText::format(birth), kKey)))));
    const std::optional<Wire::Answer> answer = answerOf(sendRaw(
        server.port(), postRequest(Wire::kCheckPath,
                                   Wire::journalBody(kKey, journalFrom(QDate(2000, 1, 1), 5000)))));
    QVERIFY(answer && answer->isError);
    QVERIFY2(answer->text.contains(QStringLiteral("слишком долго")), qPrintable(answer->text));
    QVERIFY(logged(server, QStringLiteral("refused: check too costly")));
    TestDb db(server.databasePath());
    QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM journal")), QStringList{"0"});
}

// Started under a file-size limit with the signal at its default, the server
// answers a write past the limit with the database error page and lives on.
void TestServerHostile::fileSizeLimitGivesTheErrorPage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.db"));
    {
        ServerProcess first(path);
        QVERIFY(start(first, {}));
        QVERIFY(created(sendRaw(
            first.port(), postRequest(Wire::kAccountPath,
                                      Wire::createAccountBody("1980-06-15 12:00:00", kKey)))));
    }
    ServerProcess server(path);
    {
        rlimit previous{};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Room for the database, its 32 KiB shared-memory index and a little
        // log, but not for the check's 5,000-day journal below.
        limited.rlim_cur = rlim_t(QFileInfo(path).size() + 48 * 1024);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_DFL);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &limited) == 0);
        const bool started = server.start();
        ::setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY2(started, qPrintable(server.errorText()));
    }
    const std::optional<Wire::Answer> answer = answerOf(sendRaw(
        server.port(), postRequest(Wire::kCheckPath,
                                   Wire::journalBody(kKey, journalFrom(QDate(2000, 1, 1), 5000)))));
    QVERIFY2(answer && answer->isError, qPrintable(server.log()));
    QCOMPARE(sendRaw(server.port(), getRequest(Wire::kProductPagePath)).status, 200);
    TestDb db(path);
    QCOMPARE(db.rows(QStringLiteral("SELECT count(*) FROM journal")), QStringList{"0"});
}

QTEST_MAIN(TestServerHostile)
#include "tst_serverhostile.moc"
