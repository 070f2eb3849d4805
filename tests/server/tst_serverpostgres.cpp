// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The server on a shared PostgreSQL: connection strings it cannot use, a
// database that is down at start, goes away later or freezes, a journal the
// database has rendered in its own way, and two instances behind HAProxy
// with one of them stopped in the middle of a burst.
#include "base/daytext.h"
#include "haproxy.h"
#include "postgrescluster.h"
#include "serverfixture.h"
#include "skiporfail.h"
#include "wire/wirerequests.h"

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

// One client per account, each checking its journal one day longer each
// round until finish(); finish() (or the end of the object, when a check of
// the test failed first) stops and joins them.
class Burst
{
public:
    static constexpr int kClients = 6;

    explicit Burst(quint16 port)
    {
        for (int account = 0; account < kClients; ++account) {
            m_clients.emplace_back([this, port, account] {
                for (int round = 0; !m_finish; ++round) {
                    const auto answer = post(port, Wire::kCheckPath,
                                             Wire::journalBody(keyOf(account), journalOf(round)));
                    m_lastRound[account] = round;
                    ++(answer && !answer->isError ? m_answered[account] : m_failed);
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
    int failed() const { return m_failed; }
    // The round of the account's last check; read once finished.
    int lastRound(int account) const { return m_lastRound[account]; }

private:
    std::atomic<bool> m_finish = false;
    std::array<std::atomic<int>, kClients> m_answered{};
    std::atomic<int> m_failed = 0;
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
    }

    void unusableConnectionStringsAreRefused_data()
    {
        QTest::addColumn<QString>("database");
        QTest::newRow("unknown parameter")
            << QStringLiteral("postgresql://db.example/selvane?no_such_setting=1");
        QTest::newRow("unclosed IPv6 host") << QStringLiteral("postgresql://[::1/selvane");
    }
    void unusableConnectionStringsAreRefused()
    {
        QFETCH(QString, database);
        QProcess server;
        server.start(ServerProcess::program(),
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                      QStringLiteral("--database"), database});
        QVERIFY(server.waitForFinished(15000));
        QCOMPARE(server.exitCode(), 2);
        const QString said = QString::fromLocal8Bit(server.readAllStandardError());
        QVERIFY2(said.startsWith(QStringLiteral("selvane-server: --database postgresql://")),
                 qPrintable(said));
    }

    // The URI from the environment keeps the password out of the process
    // list; the start line names the database without it.
    void databaseFromTheEnvironment()
    {
        const QString database = m_cluster.createDatabase(QStringLiteral("environment"));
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
        const QString database = m_cluster.createDatabase(QStringLiteral("away"));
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
        const QString database = m_cluster.createDatabase(name);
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
        ServerProcess server(m_cluster.createDatabase(name));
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
    // one instance is stopped: every request is answered, and each account
    // keeps whole the journal of its last check. The steps wait for what they
    // need to have happened, not for a share of the burst: both instances
    // answering before the stop, and after it HAProxy marking the stopped one
    // down and every client answered once more.
    void burstSurvivesAnInstanceStopping()
    {
        const QString database = m_cluster.createDatabase(QStringLiteral("burst"));
        ServerProcess first(database);
        ServerProcess second(database);
        QVERIFY2(first.start(), qPrintable(first.errorText()));
        QVERIFY2(second.start(), qPrintable(second.errorText()));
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
