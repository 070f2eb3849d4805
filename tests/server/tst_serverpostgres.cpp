// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The server on a shared PostgreSQL: the connection strings it takes and
// those it refuses, the owner's migration and the least-privileged role the
// instances run as, a database that is down at start, goes away later or
// freezes, a journal the database has rendered in its own way, and two
// instances behind HAProxy with one of them stopped in the middle of
// a burst.
#include "base/daytext.h"
#include "haproxy.h"
#include "postgrescluster.h"
#include "serverfixture.h"
#include "skiporfail.h"
#include "wire/wirerequests.h"

#include <QTcpSocket>
#include <QtTest>
#include <array>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

namespace {

const QDateTime kBirthday(QDate(1980, 1, 1), QTime(7, 30, 0));

QString keyOf(int account)
{
    return QStringLiteral("%1").arg(account + 0xC0FFEE, 32, 16, QLatin1Char('0')).toUpper();
}

// The journal of an account's round: one day more each round.
QString journalOf(int round)
{
    QList<Wire::JournalEntry> rows;
    for (int i = 0; i < 20 + round; ++i)
        rows.append({DayText::format(QDate(2020, 1, 1).addDays(i)), QString::number(i * 37 % 101)});
    std::reverse(rows.begin(), rows.end());
    return Wire::journalText(rows);
}

std::optional<Wire::Answer> post(quint16 port, const char* path, const QByteArray& body)
{
    return answerOf(sendRaw(port, postRequest(path, body)));
}

std::optional<Wire::Answer> createOrRead(quint16 port, int account)
{
    return post(port, Wire::kAccountPath,
                Wire::createAccountBody(Wire::birthdayText(kBirthday), keyOf(account)));
}

// A database as its owner leaves it after --migrate.
QString migrated(PostgresCluster& cluster, const QString& name)
{
    const QString uri = cluster.createDatabase(name);
    const QString failure = ServerProcess::migrate(uri);
    if (!failure.isEmpty())
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
    return uri;
}

// As a client on an address of its own; the balancer limits each address.
RawReply postFrom(const QHostAddress& source, quint16 port, const char* path,
                  const QByteArray& body)
{
    QTcpSocket socket;
    if (!socket.bind(source, 0))
        return {};
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(15000))
        return {};
    socket.write(postRequest(path, body));
    return readReply(socket);
}

bool created(quint16 port, int account)
{
    const auto answer = createOrRead(port, account);
    return answer && !answer->isError;
}

bool isDatabaseErrorPage(const std::optional<Wire::Answer>& answer)
{
    return answer && answer->isError && answer->text.contains(QStringLiteral("базе данных"));
}

// Every account of the crowd checks the journal of the round, all at once.
constexpr int kCrowd = 6;
std::array<std::optional<Wire::Answer>, kCrowd> checksAtOnce(quint16 port, int round)
{
    std::array<std::optional<Wire::Answer>, kCrowd> answers;
    std::vector<std::thread> clients;
    for (int account = 0; account < kCrowd; ++account)
        clients.emplace_back([&answers, port, account, round] {
            answers[account] =
                post(port, Wire::kCheckPath, Wire::journalBody(keyOf(account), journalOf(round)));
        });
    for (std::thread& client : clients)
        client.join();
    return answers;
}

// Thaws the cluster however the test ends, so that it can be stopped.
class Frozen
{
public:
    explicit Frozen(PostgresCluster& cluster) : m_cluster(cluster)
    {
        m_frozen = m_cluster.signalAll(SIGSTOP);
    }
    ~Frozen() { thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

    bool isFrozen() const { return m_frozen; }
    void thaw()
    {
        if (std::exchange(m_frozen, false))
            m_cluster.signalAll(SIGCONT);
    }

private:
    PostgresCluster& m_cluster;
    bool m_frozen = false;
};

// One client per account, each on an address of its own, checking its
// journal one day longer each round, a few times a second as a user who
// keeps clicking would, until finish(); finish() (or the end of the object,
// when a check of the test failed first) stops and joins them.
class Burst
{
public:
    static constexpr int kClients = 6;

    explicit Burst(quint16 port)
    {
        for (int account = 0; account < kClients; ++account) {
            m_clients.emplace_back([this, port, account] {
                const QHostAddress source(
                    QHostAddress(QStringLiteral("127.0.3.1")).toIPv4Address() + quint32(account));
                for (int round = 0; !m_finish; ++round) {
                    const RawReply reply =
                        postFrom(source, port, Wire::kCheckPath,
                                 Wire::journalBody(keyOf(account), journalOf(round)));
                    m_lastRound[account] = round;
                    if (reply.complete && reply.status >= 500)
                        ++m_turnedAway;
                    else if (const auto answer = answerOf(reply); answer && !answer->isError)
                        ++m_answered[account];
                    else
                        ++m_failed;
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                }
            });
        }
    }
    ~Burst() { finish(); }
    Burst(const Burst&) = delete;
    Burst& operator=(const Burst&) = delete;

    void finish()
    {
        m_finish = true;
        for (std::thread& client : m_clients)
            if (client.joinable())
                client.join();
    }
    std::array<int, kClients> answered() const
    {
        std::array<int, kClients> counts{};
        for (int client = 0; client < kClients; ++client)
            counts[client] = m_answered[client];
        return counts;
    }
    // Requests without an answer, or with one that is not the exchange's.
    int failed() const { return m_failed; }
    // Requests the balancer answered with a 5xx of its own.
    int turnedAway() const { return m_turnedAway; }
    // The round of the account's last check; read once finished.
    int lastRound(int account) const { return m_lastRound[account]; }

private:
    std::atomic<bool> m_finish = false;
    std::array<std::atomic<int>, kClients> m_answered{};
    std::atomic<int> m_failed = 0;
    std::atomic<int> m_turnedAway = 0;
    std::array<int, kClients> m_lastRound{};
    std::vector<std::thread> m_clients;
};

} // namespace

class TestServerPostgres : public QObject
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
        migrated(m_cluster, QStringLiteral("named"));
    }

    // What --database names: libpq's key=value form is PostgreSQL as the URI
    // is, anything else with "://" is a mistake and no file name, and the
    // password shows nowhere, whether the server runs or refuses.
    void connectionStrings_data()
    {
        // %1: the cluster's port. Every password holds "Hidden".
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("served");
        QTest::newRow("key=value form")
            << QStringLiteral(
                   "host=127.0.0.1 port=%1 user=postgres dbname=named password=Hidden-42")
            << true;
        QTest::newRow("URI with a password")
            << QStringLiteral("postgresql://postgres:Hidden-42@127.0.0.1:%1/named") << true;
        QTest::newRow("typo in the scheme")
            << QStringLiteral("postgresq://postgres:Hidden-42@127.0.0.1:%1/named") << false;
        QTest::newRow("another scheme")
            << QStringLiteral("mysql://postgres:Hidden-42@127.0.0.1:%1/named") << false;
        QTest::newRow("unknown parameter")
            << QStringLiteral(
                   "postgresql://postgres:Hidden-42@127.0.0.1:%1/named?no_such_setting=1")
            << false;
        QTest::newRow("unclosed IPv6 host") << QStringLiteral("postgresql://[::1/selvane") << false;
        QTest::newRow("password libpq cannot decode")
            << QStringLiteral("postgresql://postgres:Hidden%zz@127.0.0.1:%1/named") << false;
        QTest::newRow("unknown keyword")
            << QStringLiteral("host=127.0.0.1 port=%1 password=Hidden-42 no_such_setting=1")
            << false;
        QTest::newRow("blank in an unquoted password")
            << QStringLiteral("host=127.0.0.1 port=%1 password=Hidden Qx7") << false;
    }
    void connectionStrings()
    {
        QFETCH(QString, database);
        QFETCH(bool, served);
        if (database.contains(QStringLiteral("%1")))
            database = database.arg(m_cluster.port());
        QTemporaryDir workingFolder;
        QProcess server;
        server.setWorkingDirectory(workingFolder.path());
        server.start(ServerProcess::program(),
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                      QStringLiteral("--database"), database});
        QString said;
        if (served) {
            QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 15000));
            const QString line = QString::fromLocal8Bit(server.readLine());
            said += line;
            QVERIFY2(line.trimmed().endsWith(
                         QStringLiteral(" database postgresql://postgres@127.0.0.1:%1/named")
                             .arg(m_cluster.port())),
                     qPrintable(line));
            const quint16 port = quint16(
                QRegularExpression(QStringLiteral(":(\\d+)/ ")).match(line).captured(1).toUInt());
            QVERIFY(created(port, 40));
            QCOMPARE(
                m_cluster.scalar(
                    QStringLiteral("named"),
                    QStringLiteral("SELECT count(*) FROM account WHERE uid='%1'").arg(keyOf(40))),
                QStringLiteral("1"));
            server.terminate();
            QVERIFY(server.waitForFinished(15000));
        } else {
            QVERIFY(server.waitForFinished(15000));
            QCOMPARE(server.exitCode(), 2);
        }
        said +=
            QString::fromLocal8Bit(server.readAllStandardOutput() + server.readAllStandardError());
        if (!served)
            QVERIFY2(said.startsWith(QStringLiteral("selvane-server: --database ")),
                     qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Hidden")) && !said.contains(QStringLiteral("Qx7")),
                 qPrintable(said));
        QCOMPARE(QDir(workingFolder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // The owner creates the tables once; the instances run as a role that may
    // only read and write rows (the SQL of server/README.md) and serve the
    // whole exchange. Before the migration they refuse to start and say what
    // to run.
    void leastPrivilegedRoleServesAfterTheOwnerMigrated()
    {
        for (const char* sql : {"CREATE ROLE selvane_owner LOGIN", "CREATE ROLE selvane LOGIN",
                                "CREATE DATABASE leastprivilege OWNER selvane_owner",
                                "REVOKE ALL ON DATABASE leastprivilege FROM PUBLIC",
                                "GRANT CONNECT ON DATABASE leastprivilege TO selvane"})
            m_cluster.rows(QStringLiteral("postgres"), QString::fromLatin1(sql));
        m_cluster.rows(QStringLiteral("leastprivilege"),
                       QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE selvane_owner IN SCHEMA "
                                      "public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO "
                                      "selvane"));
        const QString address = QStringLiteral("postgresql://%1@127.0.0.1:%2/leastprivilege");
        const QString owner = address.arg(QStringLiteral("selvane_owner")).arg(m_cluster.port());
        const QString runtime = address.arg(QStringLiteral("selvane")).arg(m_cluster.port());

        QProcess early;
        early.start(ServerProcess::program(),
                    {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                     QStringLiteral("--database"), runtime});
        QVERIFY(early.waitForFinished(15000));
        const QString refusal = QString::fromLocal8Bit(early.readAllStandardError());
        QCOMPARE(early.exitCode(), 1);
        QVERIFY2(refusal.contains(QStringLiteral("--migrate")), qPrintable(refusal));

        QCOMPARE(ServerProcess::migrate(owner), QString());
        // Run again, as every upgrade does: nothing to do, nothing refused.
        QCOMPARE(ServerProcess::migrate(owner), QString());
        QVERIFY(!ServerProcess::migrate(runtime).isEmpty());

        ServerProcess server(runtime);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString key = keyOf(50);
        const auto ok = [&](const char* path, const QByteArray& body) {
            const auto answer = post(server.port(), path, body);
            return answer && !answer->isError;
        };
        QVERIFY2(created(server.port(), 50), qPrintable(server.log()));
        QVERIFY2(ok(Wire::kCheckPath, Wire::journalBody(key, journalOf(0))),
                 qPrintable(server.log()));
        QVERIFY2(ok(Wire::kMarkPath, Wire::journalBody(key, journalOf(1))),
                 qPrintable(server.log()));
        QVERIFY2(
            ok(Wire::kForecastPath, Wire::forecastBody(key, Wire::monthText(QDate(2020, 3, 1)))),
            qPrintable(server.log()));
        QVERIFY2(ok(Wire::kAccountPath, Wire::deleteAccountBody(key)), qPrintable(server.log()));
        QCOMPARE(m_cluster.scalar(QStringLiteral("leastprivilege"),
                                  QStringLiteral("SELECT count(*) FROM account")),
                 QStringLiteral("0"));
    }

    // The URI from the environment keeps the password out of the process
    // list; the start line names the database without it.
    void databaseFromTheEnvironment()
    {
        const QString database = migrated(m_cluster, QStringLiteral("environment"));
        QString withPassword = database;
        withPassword.replace(QStringLiteral("postgres@"), QStringLiteral("postgres:Hidden-42@"));
        QProcess server;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SELVANE_DATABASE_URL"), withPassword);
        server.setProcessEnvironment(environment);
        server.start(ServerProcess::program(),
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 15000));
        const QString line = QString::fromLocal8Bit(server.readLine());
        server.terminate();
        QVERIFY(server.waitForFinished(15000));
        QVERIFY2(line.trimmed().endsWith(QStringLiteral(" database ") + database),
                 qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("Hidden-42")), qPrintable(line));
    }

    // Down at start and down later: every request meanwhile gets the error
    // page, the server runs on, and the first request after works.
    void databaseAwayAndBack()
    {
        const QString database = migrated(m_cluster, QStringLiteral("away"));
        QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.error()));
        ServerProcess server(database);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY2(server.log().contains(QStringLiteral("cannot connect to PostgreSQL")),
                 qPrintable(server.log()));
        const auto refusedNow = [&] {
            const auto answer =
                post(server.port(), Wire::kAccountPath,
                     Wire::createAccountBody(Wire::birthdayText(kBirthday), keyOf(0)));
            return answer && answer->isError &&
                   answer->text.contains(QStringLiteral("базе данных"));
        };
        QVERIFY(refusedNow());
        // One line per request, though libpq's message has two.
        const auto loggedOnOneLine = [&server] {
            const QStringList lines = server.log().split(QLatin1Char('\n'));
            return lines.filter(QStringLiteral(" failed: cannot connect to PostgreSQL: ")).size() ==
                       1 &&
                   lines.filter(QStringLiteral("Is the server running")).size() == 2;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(loggedOnOneLine(), qPrintable(server.log()), 10000);
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        QVERIFY2(created(server.port(), 1), qPrintable(server.log()));
        QVERIFY2(m_cluster.stop(), qPrintable(m_cluster.error()));
        QVERIFY(refusedNow());
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        QVERIFY2(created(server.port(), 2), qPrintable(server.log()));
        QCOMPARE(m_cluster.scalar(QStringLiteral("away"),
                                  QStringLiteral("SELECT count(*) FROM account")),
                 QStringLiteral("2"));
    }

    // The database freezes with the server's connections open: every client
    // gets the error page within the server's bound (well inside the
    // fixture's wait) instead of hanging with it, though there are three
    // times as many clients as threads to wait. The checks the frozen
    // database had received run once it thaws, and change nothing, since
    // their clients were told they failed.
    void frozenDatabaseAnswersTheErrorPage()
    {
        const QString name = QStringLiteral("frozen");
        const QString database = migrated(m_cluster, name);
        ServerProcess server(database);
        QVERIFY2(server.start({QStringLiteral("--check-threads"), QStringLiteral("2")}),
                 qPrintable(server.errorText()));
        for (int account = 0; account < kCrowd; ++account)
            QVERIFY2(created(server.port(), account), qPrintable(server.log()));
        // At once, so that both check threads hold a connection.
        for (const std::optional<Wire::Answer>& answer : checksAtOnce(server.port(), 0))
            QVERIFY2(answer && !answer->isError, qPrintable(server.log()));
        const QString backends = QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                                "datname = '%1' AND application_name = "
                                                "'selvane-server'")
                                     .arg(name);
        const int connected = m_cluster.scalar(name, backends).toInt();
        const QString journals =
            QStringLiteral("SELECT uid, count(*) FROM journal GROUP BY uid ORDER BY uid");
        const QStringList stored = m_cluster.rows(name, journals);

        Frozen frozen(m_cluster);
        QVERIFY(frozen.isFrozen());
        const auto answers = checksAtOnce(server.port(), 1);
        frozen.thaw();
        for (const std::optional<Wire::Answer>& answer : answers)
            QVERIFY2(isDatabaseErrorPage(answer), qPrintable(server.log()));

        // A connection the server gave up on ends once its backend has run
        // what it had been sent; then everything sent meanwhile has run.
        QTRY_COMPARE_WITH_TIMEOUT(server.log().count(QStringLiteral("main.php 200")), 2 * kCrowd,
                                  15000);
        const int abandoned = int(server.log().count(QStringLiteral("did not answer")));
        QVERIFY2(abandoned > 0, qPrintable(server.log()));
        QTRY_COMPARE_WITH_TIMEOUT(m_cluster.scalar(name, backends).toInt(), connected - abandoned,
                                  15000);
        QCOMPARE(m_cluster.rows(name, journals), stored);
        // The server tries the database again a moment after it failed.
        const auto checkedAgain = [&server] {
            const auto answer =
                post(server.port(), Wire::kCheckPath, Wire::journalBody(keyOf(0), journalOf(2)));
            return answer && !answer->isError;
        };
        QVERIFY2(QTest::qWaitFor(checkedAgain, 15000), qPrintable(server.log()));
    }

    // PostgreSQL's jsonb renders the journal in its own way (spaces, its
    // own key order); the account still reads as it was.
    void journalRenderedByTheDatabaseReads()
    {
        const QString name = QStringLiteral("rendered");
        ServerProcess server(migrated(m_cluster, name));
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        QVERIFY(created(server.port(), 0));
        const auto checked =
            post(server.port(), Wire::kCheckPath, Wire::journalBody(keyOf(0), journalOf(5)));
        QVERIFY2(checked && !checked->isError, qPrintable(server.log()));
        const auto before = createOrRead(server.port(), 0);
        QVERIFY(before && before->text.startsWith(QStringLiteral("Exist")));
        m_cluster.rows(name, QStringLiteral("UPDATE account SET journal = journal::jsonb::text"));
        QCOMPARE(m_cluster.scalar(name, QStringLiteral("SELECT position(': ' IN journal) > 0 "
                                                       "FROM account")),
                 QStringLiteral("t"));
        const auto after = createOrRead(server.port(), 0);
        QVERIFY2(after && !after->isError, qPrintable(server.log()));
        QCOMPARE(after->text, before->text);
    }

    // Clients check their journals round after round through HAProxy while
    // one instance is stopped: every request is answered (a request the
    // stopped instance had taken gets the balancer's 5xx, never a second
    // run elsewhere), and each account keeps whole the journal of its last
    // check. The steps wait for what they
    // need to have happened, not for a share of the burst: both instances
    // answering before the stop, and after it HAProxy marking the stopped one
    // down and every client answered once more.
    void burstSurvivesAnInstanceStopping()
    {
        const QString database = migrated(m_cluster, QStringLiteral("burst"));
        ServerProcess first(database);
        ServerProcess second(database);
        // Behind the balancer every client comes from its address: no budget per address.
        const QStringList noBudget{QStringLiteral("--client-cpu"), QStringLiteral("0")};
        QVERIFY2(first.start(noBudget), qPrintable(first.errorText()));
        QVERIFY2(second.start(noBudget), qPrintable(second.errorText()));
        HaProxy proxy;
        QVERIFY2(proxy.start({first.port(), second.port()}), qPrintable(proxy.error()));
        for (int account = 0; account < Burst::kClients; ++account)
            QVERIFY(created(proxy.port(), account));

        Burst burst(proxy.port());
        const auto checks = [](ServerProcess& server) {
            return server.log().count(QStringLiteral(" check "));
        };
        QVERIFY2(QTest::qWaitFor([&] { return checks(first) > 0 && checks(second) > 0; }, 60000),
                 qPrintable(first.log() + second.log()));
        first.stop();
        const QByteArray down = QStringLiteral("/s%1 is DOWN").arg(first.port()).toLatin1();
        QVERIFY2(QTest::qWaitFor([&] { return proxy.output().contains(down); }, 60000),
                 proxy.output().constData());
        const auto atDown = burst.answered();
        const auto everyClientAnsweredSince =
            [&burst](const std::array<int, Burst::kClients>& before) {
                const auto now = burst.answered();
                for (std::size_t client = 0; client < now.size(); ++client)
                    if (now[client] <= before[client])
                        return false;
                return true;
            };
        QVERIFY2(QTest::qWaitFor([&] { return everyClientAnsweredSince(atDown); }, 60000),
                 qPrintable(QStringLiteral("%1 failed\n").arg(burst.failed()) + second.log()));
        burst.finish();
        QVERIFY2(burst.failed() == 0, qPrintable(QStringLiteral("%1 failed\n").arg(burst.failed()) +
                                                 QString::fromUtf8(proxy.output()) + second.log()));

        QStringList expected;
        for (int account = 0; account < Burst::kClients; ++account)
            expected << QStringLiteral("%1|%2|2020-01-01")
                            .arg(keyOf(account))
                            .arg(20 + burst.lastRound(account));
        QCOMPARE(m_cluster.rows(QStringLiteral("burst"),
                                QStringLiteral("SELECT uid, count(*), min(date) FROM journal"
                                               " GROUP BY uid ORDER BY uid")),
                 expected);
    }

private:
    PostgresCluster m_cluster;
};

QTEST_GUILESS_MAIN(TestServerPostgres)
#include "tst_serverpostgres.moc"
