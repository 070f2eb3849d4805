// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Requests per second and latency of the real server under 64 concurrent
// HTTP/1.0 clients on loopback, 1,000 different accounts: on its SQLite file,
// on a PostgreSQL of its own, and as two instances on that PostgreSQL behind
// HAProxy. Then, on SQLite, what the same clients get while eight others send
// 40,000-day checks or ask for 40,000-day accounts without a pause.
#include "base/daytext.h"
#include "haproxy.h"
#include "loadclient.h"
#include "postgrescluster.h"
#include "wire/wirerequests.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kAccounts = 1000;
constexpr int kClients = 64;
const QDateTime kBirthday(QDate(1966, 4, 1), QTime(0, 0));
// Each client of the benchmark has an address of its own on this network.
constexpr int kClientNetwork = 1;
// The eight heavy clients: their own addresses, accounts and journals.
constexpr int kHeavyNetwork = 2;
constexpr int kHeavyClients = 8;
constexpr int kHeavyDays = 40000;
const QDateTime kHeavyBirthday(QDate(1900, 1, 1), QTime(0, 0));

QString keyOf(int account)
{
    return QStringLiteral("%1").arg(account + 0xBE0C4, 32, 16, QLatin1Char('0')).toUpper();
}

// Every day up to today, levels from a 29-day cycle in the account's phase.
QString journalOf(int account, int days)
{
    QList<Wire::JournalEntry> rows;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < days; ++i) {
        const QDate day = today.addDays(-i);
        const int level =
            50 + int(48 * std::sin(2 * M_PI * (kBirthday.date().daysTo(day) + account) / 29.0));
        rows.append({DayText::format(day), QString::number(level)});
    }
    return Wire::journalText(rows);
}

// The tables made once by the database's owner, before the instances start.
QString migrated(const QString& program, const QString& database)
{
    QProcess::execute(program,
                      {QStringLiteral("--migrate"), QStringLiteral("--database"), database});
    return database;
}

void report(const char* store, const char* name, const LoadResult& r)
{
    std::printf("%-24s %-38s %6d requests %8.0f req/s  p50 %6.1f ms  p99 %6.1f ms  failed %d\n",
                store, name, r.requests, r.requestsPerSecond, r.p50Ms, r.p99Ms, r.failed);
    std::fflush(stdout);
}

void measure(const char* store, quint16 port)
{
    QList<QByteArray> create;
    QList<QByteArray> month;
    QList<QByteArray> year;
    QList<QByteArray> known;
    for (int a = 0; a < kAccounts; ++a) {
        const QByteArray account = Wire::createAccountBody(Wire::birthdayText(kBirthday), keyOf(a));
        create.append(postRequest(Wire::kAccountPath, account));
        known.append(create.constLast());
        month.append(postRequest(Wire::kCheckPath, Wire::journalBody(keyOf(a), journalOf(a, 30))));
        year.append(postRequest(Wire::kCheckPath, Wire::journalBody(keyOf(a), journalOf(a, 365))));
    }
    const int net = kClientNetwork;
    const LoadResult made = runLoad(port, create, kAccounts, kClients, "Successful", net);
    if (made.failed) {
        std::printf("%-24s could not create the accounts (%d failed)\n", store, made.failed);
        return;
    }
    report(store, "check of a 30-day journal",
           runLoad(port, month, 6000, kClients, "RESULT=", net));
    report(store, "check of a 365-day journal",
           runLoad(port, year, 3000, kClients, "RESULT=", net));
    report(store, "account request, 365-day journal",
           runLoad(port, known, 10000, kClients, kKnownAccount, net));
}

QString heavyKey(int client)
{
    return QStringLiteral("%1").arg(client + 0xFA11, 32, 16, QLatin1Char('0')).toUpper();
}

// Eight clients, each of its own address, sending one request after another
// without a pause until told to stop, whatever the answer.
class HeavyClients
{
public:
    HeavyClients(quint16 port, const std::vector<QByteArray>& requests)
    {
        for (int c = 0; c < kHeavyClients; ++c) {
            m_threads.emplace_back([this, port, c, request = requests[std::size_t(c)]] {
                const QByteArray from = clientAddress(kHeavyNetwork, c);
                while (!m_stop) {
                    const QByteArray answer = exchange(port, request, from.constData());
                    ++(answer.mid(9, 3) == "200" ? m_answered : m_refused);
                }
            });
        }
    }
    ~HeavyClients()
    {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    int answered() const { return m_answered; }
    int refused() const { return m_refused; }

private:
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_answered = 0;
    std::atomic<int> m_refused = 0;
    std::vector<std::thread> m_threads;
};

// What the 64 ordinary clients get, quiet and beside eight heavy ones: first
// while the heavy clients still have their minute's share of processor time,
// then once they have spent it.
void measureFairShare(quint16 port)
{
    QList<QByteArray> month;
    QList<QByteArray> known;
    for (int a = 0; a < kAccounts; ++a) {
        month.append(postRequest(Wire::kCheckPath, Wire::journalBody(keyOf(a), journalOf(a, 30))));
        known.append(postRequest(Wire::kAccountPath,
                                 Wire::createAccountBody(Wire::birthdayText(kBirthday), keyOf(a))));
    }
    if (runLoad(port, known, kAccounts, kClients, "Successful", kClientNetwork).failed) {
        std::printf("could not create the accounts\n");
        return;
    }
    std::vector<QByteArray> heavyChecks;
    std::vector<QByteArray> heavyAccounts;
    for (int c = 0; c < kHeavyClients; ++c) {
        heavyAccounts.push_back(
            postRequest(Wire::kAccountPath,
                        Wire::createAccountBody(Wire::birthdayText(kHeavyBirthday), heavyKey(c))));
        exchange(port, heavyAccounts.back(), clientAddress(3, c).constData());
        heavyChecks.push_back(postRequest(
            Wire::kCheckPath, Wire::journalBody(heavyKey(c), journalOf(c, kHeavyDays))));
        // Stored once from elsewhere, so that the account answers below are 40,000 days long.
        exchange(port, heavyChecks.back(), clientAddress(3, c).constData());
    }
    const char* store = "SQLite";
    const int net = kClientNetwork;
    report(store, "quiet: check of a 30-day journal",
           runLoad(port, month, 6000, kClients, "RESULT=", net));
    {
        HeavyClients heavy(port, heavyChecks);
        report(store, "8 x 40,000-day checks: 30-day, first",
               runLoad(port, month, 6000, kClients, "RESULT=", net));
        report(store, "8 x 40,000-day checks: 30-day, then",
               runLoad(port, month, 6000, kClients, "RESULT=", net));
        std::printf("%-24s the heavy clients: %d checks answered, %d refused\n", store,
                    heavy.answered(), heavy.refused());
    }
    // A minute for the heavy clients' shares to come back.
    QThread::sleep(60);
    report(store, "quiet: account request, 30-day journal",
           runLoad(port, known, 10000, kClients, kKnownAccount, net));
    {
        HeavyClients heavy(port, heavyAccounts);
        report(store, "8 x 40,000-day accounts: account, first",
               runLoad(port, known, 10000, kClients, kKnownAccount, net));
        report(store, "8 x 40,000-day accounts: account, then",
               runLoad(port, known, 10000, kClients, kKnownAccount, net));
        std::printf("%-24s the heavy clients: %d accounts answered, %d refused\n", store,
                    heavy.answered(), heavy.refused());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Another build of the server can be measured in the same conditions:
    // selvane_bench_throughput /path/to/selvane-server [sqlite|fair]
    const QStringList arguments = app.arguments();
    const QString program = arguments.value(1, QStringLiteral(SELVANE_SERVER_EXE));
    const bool sqliteOnly = arguments.value(2) == QLatin1String("sqlite");
    const bool fairOnly = arguments.value(2) == QLatin1String("fair");
    QTemporaryDir dir;
    std::printf("%d concurrent HTTP/1.0 clients, %d accounts, servers with their default "
                "threads, %d processors\n",
                kClients, kAccounts, QThread::idealThreadCount());
    if (!fairOnly) {
        Instance sqlite(program, dir.filePath(QStringLiteral("bench.db")),
                        dir.filePath(QStringLiteral("sqlite.log")));
        if (!sqlite.port()) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(program));
            return 1;
        }
        measure("SQLite", sqlite.port());
    }
    {
        Instance sqlite(program, dir.filePath(QStringLiteral("fair.db")),
                        dir.filePath(QStringLiteral("fair.log")));
        if (!sqlite.port()) {
            std::fprintf(stderr, "%s did not start\n", qPrintable(program));
            return 1;
        }
        measureFairShare(sqlite.port());
    }
    if (sqliteOnly || fairOnly)
        return 0;

    // A durable cluster, as in production: fsync stays on.
    PostgresCluster cluster(PostgresCluster::Durable);
    if (!cluster.start()) {
        std::fprintf(stderr, "no PostgreSQL: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    {
        Instance one(program, migrated(program, cluster.createDatabase(QStringLiteral("one"))),
                     dir.filePath(QStringLiteral("pg.log")));
        measure("PostgreSQL, 1 instance", one.port());
    }
    const QString shared = migrated(program, cluster.createDatabase(QStringLiteral("two")));
    // The balancer names each client in X-Forwarded-For; its own address is exempt.
    const QStringList behindBalancer{QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")};
    Instance first(program, shared, dir.filePath(QStringLiteral("pg1.log")), behindBalancer);
    Instance second(program, shared, dir.filePath(QStringLiteral("pg2.log")), behindBalancer);
    HaProxy proxy;
    if (!proxy.start({first.port(), second.port()})) {
        std::fprintf(stderr, "no HAProxy: %s\n", qPrintable(proxy.error()));
        return 1;
    }
    measure("PostgreSQL, 2 + HAProxy", proxy.port());
    return 0;
}
