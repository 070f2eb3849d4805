// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The deployment an operator installs: the instances' health check that asks
// the database, and HAProxy from deploy/haproxy.cfg in front of them, which
// takes out an instance whose database is gone, never sends a request again
// once it may have reached an instance, and limits each client address
// itself while a burst of a thousand clients comes in.
#include "haproxy.h"
#include "postgrescluster.h"
#include "serverfixture.h"
#include "skiporfail.h"
#include "testdb.h"
#include "wire/wirerequests.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const QDateTime kBirthday(QDate(1980, 1, 1), QTime(7, 30, 0));

// Keys that differ in the digits the request log shows.
QString keyOf(int account)
{
    return QStringLiteral("%1").arg(account, 6, 16, QLatin1Char('0')).toUpper() +
           QString(26, QLatin1Char('A'));
}

QByteArray creation(int account)
{
    return postRequest(Wire::kAccountPath,
                       Wire::createAccountBody(Wire::birthdayText(kBirthday), keyOf(account)));
}

// Sends on a thread of its own, so that an instance of the test's own keeps
// being served by this thread's event loop meanwhile.
RawReply sendAside(quint16 port, const QByteArray& request)
{
    RawReply reply;
    std::atomic<bool> finished = false;
    std::thread client([&] {
        reply = sendRaw(port, request);
        finished = true;
    });
    // Joined either way: sendRaw gives up on its own.
    (void)QTest::qWaitFor([&] { return finished.load(); }, 30000);
    client.join();
    return reply;
}

// An instance that passes the health check and then fails every request
// it gets, as one that dies or errs halfway through a request does.
class FailingInstance : public QObject
{
public:
    enum Failure
    {
        Close,     // the connection is closed once the request is in, nothing sent
        Status502, // a gateway error of its own
        Status503, // busy
    };

    explicit FailingInstance(Failure failure) : m_failure(failure)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int requestsFailed() const { return m_failed; }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& bytes = m_pending[socket];
        bytes += socket->readAll();
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        if (bytes.startsWith("GET /health ")) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n");
            socket->disconnectFromHost();
            return;
        }
        const QRegularExpression length(QStringLiteral("(?i)content-length: *(\\d+)"));
        const qsizetype body =
            length.match(QString::fromLatin1(bytes.left(end))).captured(1).toLongLong();
        if (bytes.size() < end + 4 + body)
            return;
        ++m_failed;
        if (m_failure == Close) {
            socket->close();
            return;
        }
        socket->write(m_failure == Status502 ? "HTTP/1.1 502 Bad Gateway\r\n"
                                             : "HTTP/1.1 503 Busy\r\n");
        socket->write("Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    Failure m_failure;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_failed = 0;
};

} // namespace

class TestServerBalancer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (ServerProcess::program().isEmpty())
            SKIP_OR_FAIL("selvane-server is not built");
        if (PostgresCluster::programFolder().isEmpty() || HaProxy::program().isEmpty())
            SKIP_OR_FAIL(
                "PostgreSQL 15 or HAProxy is not installed (tools/bootstrap installs both)");
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        m_database = m_cluster.createDatabase(QStringLiteral("balanced"));
        QCOMPARE(ServerProcess::migrate(m_database), QString());
    }

    // The health check is answered from the database: 503 while the
    // instance cannot reach it or its tables, or it does not answer, 200
    // again once it can.
    void healthAsksTheDatabase_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("unknown role") << QStringLiteral("role");
        QTest::newRow("PostgreSQL stopped") << QStringLiteral("stopped");
        QTest::newRow("tables gone") << QStringLiteral("tables");
        QTest::newRow("PostgreSQL frozen") << QStringLiteral("frozen");
    }
    void healthAsksTheDatabase()
    {
        QFETCH(QString, fault);
        const QString name = QStringLiteral("health_") + fault;
        QString database = m_cluster.createDatabase(name);
        QCOMPARE(ServerProcess::migrate(database), QString());
        if (fault == QLatin1String("role"))
            database.replace(QStringLiteral("postgres@"), QStringLiteral("nobody@"));
        ServerProcess server(database);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const auto health = [&server] { return sendRaw(server.port(), getRequest("/health")); };
        if (fault == QLatin1String("stopped")) {
            QCOMPARE(health().status, 200);
            QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.error()));
        } else if (fault == QLatin1String("frozen")) {
            QCOMPARE(health().status, 200);
            QVERIFY(m_cluster.freeze());
        } else if (fault == QLatin1String("tables")) {
            m_cluster.rows(name,
                           QStringLiteral("DROP VIEW journal; DROP TABLE account, selvane_schema"));
        }
        const RawReply down = health();
        QVERIFY2(down.complete, qPrintable(server.log()));
        QCOMPARE(down.status, 503);
        QTRY_VERIFY2_WITH_TIMEOUT(server.log().contains(QStringLiteral(" /health 503 ")),
                                  qPrintable(server.log()), 15000);
        if (fault == QLatin1String("stopped") || fault == QLatin1String("frozen")) {
            QVERIFY(m_cluster.thaw() || fault == QLatin1String("stopped"));
            QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
            QCOMPARE(health().status, 200);
        }
    }

    // An instance whose database does not answer is marked down, and every
    // request goes to the one that can serve it. The check is the
    // balancer's alone: from outside, /health is not there.
    void balancerTakesOutAnInstanceWithoutItsDatabase()
    {
        QString unreachable = m_database;
        unreachable.replace(QStringLiteral("postgres@"), QStringLiteral("nobody@"));
        ServerProcess healthy(m_database);
        ServerProcess broken(unreachable);
        QVERIFY2(healthy.start(), qPrintable(healthy.errorText()));
        QVERIFY2(broken.start(), qPrintable(broken.errorText()));
        HaProxy proxy;
        QVERIFY2(proxy.start({broken.port(), healthy.port()}), qPrintable(proxy.error()));
        const QByteArray down = QStringLiteral("/s%1 is DOWN").arg(broken.port()).toLatin1();
        QVERIFY2(QTest::qWaitFor([&] { return proxy.output().contains(down); }, 30000),
                 proxy.output().constData());
        QVERIFY(!proxy.output().contains(
            QStringLiteral("/s%1 is DOWN").arg(healthy.port()).toLatin1()));
        for (int account = 0; account < 4; ++account) {
            const std::optional<Wire::Answer> answer =
                answerOf(sendRaw(proxy.port(), creation(0x100 + account)));
            QVERIFY2(answer && answer->text == QStringLiteral("Successful"),
                     qPrintable(broken.log() + healthy.log()));
        }
        QCOMPARE(sendRaw(proxy.port(), getRequest("/health")).status, 404);
    }

    // A request that reached an instance, which then closed or answered
    // with an error, is answered as it ended, never sent to the other
    // instance: it may have been stored, and a newer one may follow. A
    // request that never got through goes to the other.
    void noRequestIsSentAgainOnceItReachedAnInstance_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("listening");
        QTest::newRow("closed without an answer") << int(FailingInstance::Close) << true;
        QTest::newRow("502 from the instance") << int(FailingInstance::Status502) << true;
        QTest::newRow("503 from the instance") << int(FailingInstance::Status503) << true;
        QTest::newRow("connection refused") << int(FailingInstance::Close) << false;
    }
    void noRequestIsSentAgainOnceItReachedAnInstance()
    {
        QFETCH(int, failure);
        QFETCH(bool, listening);
        FailingInstance failing{FailingInstance::Failure(failure)};
        quint16 failingPort = failing.port();
        if (!listening) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            failingPort = closed.serverPort();
        }
        ServerProcess instance; // on SQLite: the file tells what it stored
        QVERIFY2(instance.start(), qPrintable(instance.errorText()));
        HaProxy proxy;
        QVERIFY2(proxy.start({failingPort, instance.port()}), qPrintable(proxy.error()));

        const auto stored = [&instance](int account) {
            return TestDb(instance.databasePath())
                       .scalar(QStringLiteral("SELECT count(*) FROM account WHERE uid='%1'")
                                   .arg(keyOf(account))) == QLatin1String("1");
        };
        // The balancer alternates between the two; the first creation that
        // the failing instance gets is the one that counts.
        for (int account = 0x200; account < 0x210; ++account) {
            const int failedBefore = failing.requestsFailed();
            const RawReply reply = sendAside(proxy.port(), creation(account));
            QVERIFY2(reply.complete, qPrintable(proxy.output() + instance.log()));
            if (failing.requestsFailed() == failedBefore) {
                QCOMPARE(reply.status, 200);
                QVERIFY(stored(account));
                if (!listening && account > 0x203)
                    return;
                continue;
            }
            QVERIFY2(reply.status >= 500, reply.statusLine.constData());
            QVERIFY2(!stored(account), qPrintable(proxy.output() + instance.log()));
            return;
        }
        QFAIL("the failing instance got no request");
    }

    // A thousand clients at once: forty addresses of twenty clients each, as
    // many users would come, and two hundred from one address, as one
    // attacker would. Each gets an answer (503 past a limit); the one address
    // is held to its limit while the others are served; no instance is ever
    // marked down, through the health checks that follow the burst too.
    void burstOfAThousandClients()
    {
        // Every connection to an instance comes from the balancer, as in the
        // deployment: the instances leave it out of their per-address limit.
        QProcess help;
        help.start(ServerProcess::program(), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(15000));
        if (!help.readAllStandardOutput().contains("--trusted-proxy"))
            QSKIP("runs once selvane-server has --trusted-proxy");
        const QStringList exempt = {QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")};
        ServerProcess first(m_database);
        ServerProcess second(m_database);
        QVERIFY2(first.start(exempt), qPrintable(first.errorText()));
        QVERIFY2(second.start(exempt), qPrintable(second.errorText()));
        HaProxy proxy;
        QVERIFY2(proxy.start({first.port(), second.port()}), qPrintable(proxy.error()));

        struct Client
        {
            std::unique_ptr<QTcpSocket> socket;
            QByteArray request;
            QByteArray received;
            bool done = false;
            int status = 0;
        };
        std::vector<Client> clients(1000);
        const QHostAddress attacker(QStringLiteral("127.0.0.2"));
        for (std::size_t n = 0; n < clients.size(); ++n) {
            Client& client = clients[n];
            const bool fromAttacker = n >= 800;
            const QHostAddress source =
                fromAttacker
                    ? attacker
                    : QHostAddress(QHostAddress(QStringLiteral("127.0.1.0")).toIPv4Address() +
                                   quint32(n / 20));
            client.request =
                fromAttacker ? getRequest(Wire::kProductPagePath) : creation(0x1000 + int(n));
            client.socket = std::make_unique<QTcpSocket>();
            QTcpSocket* socket = client.socket.get();
            QVERIFY(socket->bind(source, 0));
            connect(socket, &QTcpSocket::connected, socket,
                    [socket, &client] { socket->write(client.request); });
            connect(socket, &QTcpSocket::readyRead, socket,
                    [socket, &client] { client.received += socket->readAll(); });
            connect(socket, &QTcpSocket::disconnected, socket, [&client] { client.done = true; });
            connect(socket, &QTcpSocket::errorOccurred, socket, [&client] { client.done = true; });
            socket->connectToHost(QHostAddress::LocalHost, proxy.port());
        }
        const auto allDone = [&clients] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const Client& c) { return c.done; });
        };
        QVERIFY2(QTest::qWaitFor(allDone, 30000), proxy.output().constData());

        bool attackerLimited = false;
        bool othersServed = false;
        for (std::size_t n = 0; n < clients.size(); ++n) {
            const QByteArray statusLine =
                clients[n].received.left(clients[n].received.indexOf('\r'));
            const int status = statusLine.split(' ').value(1).toInt();
            QVERIFY2(status == 200 || status == 503,
                     qPrintable(QStringLiteral("client %1: \"%2\"\n")
                                    .arg(n)
                                    .arg(QString::fromLatin1(statusLine)) +
                                QString::fromUtf8(proxy.output()) + first.log() + second.log()));
            if (n >= 800) {
                attackerLimited = attackerLimited || status == 503;
            } else {
                othersServed = othersServed || status == 200;
            }
        }
        QVERIFY(attackerLimited);
        QVERIFY(othersServed);

        // Right after the burst the attacker's address is still over its
        // rate; another address is served.
        const auto fromAddress = [&proxy](const QHostAddress& source) {
            QTcpSocket socket;
            socket.bind(source, 0);
            socket.connectToHost(QHostAddress::LocalHost, proxy.port());
            if (!socket.waitForConnected(15000))
                return RawReply();
            socket.write(getRequest(Wire::kProductPagePath));
            return readReply(socket);
        };
        QCOMPARE(fromAddress(attacker).status, 503);
        QCOMPARE(fromAddress(QHostAddress(QStringLiteral("127.0.2.1"))).status, 200);

        // Two more checks on each instance (as many as take one down), then
        // look whether any was marked down.
        const auto checks = [](ServerProcess& server) {
            return server.log().count(QStringLiteral(" /health "));
        };
        const int firstChecks = checks(first);
        const int secondChecks = checks(second);
        QVERIFY(QTest::qWaitFor(
            [&] { return checks(first) >= firstChecks + 2 && checks(second) >= secondChecks + 2; },
            30000));
        QVERIFY2(!proxy.output().contains(" is DOWN"), proxy.output().constData());
    }

    // A case that stopped the cluster and failed halfway leaves it running
    // for the next.
    void cleanup()
    {
        m_cluster.thaw();
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
    }

private:
    PostgresCluster m_cluster;
    QString m_database;
};

QTEST_GUILESS_MAIN(TestServerBalancer)
#include "tst_serverbalancer.moc"
