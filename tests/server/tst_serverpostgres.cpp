// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The server on a shared PostgreSQL: connection strings it cannot use, a
// database that is down at start or goes away later, and two instances
// behind HAProxy with one of them stopped in the middle of a burst.
#include "base/daytext.h"
#include "haproxy.h"
#include "postgrescluster.h"
#include "serverfixture.h"
#include "skiporfail.h"
#include "wire/wirerequests.h"

#include <QtTest>
#include <array>
#include <atomic>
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

bool created(quint16 port, int account)
{
    const auto answer =
        post(port, Wire::kAccountPath,
             Wire::createAccountBody(Wire::birthdayText(kBirthday), keyOf(account)));
    return answer && !answer->isError;
}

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
    std::vector<int> answered() const
    {
        return std::vector<int>(m_answered.begin(), m_answered.end());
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
        const std::vector<int> atDown = burst.answered();
        const auto everyClientAnsweredSince = [&burst](const std::vector<int>& before) {
            const std::vector<int> now = burst.answered();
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
