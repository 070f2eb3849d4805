// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "server/accounts/databaseaddress.h"
#include "server/accounts/postgres/pgaccountstore.h"
#include "server/accounts/postgres/pgschema.h"
#include "server/accounts/sqlite/mappedfilefault.h"
#include "server/accounts/sqlite/sqliteaccountstore.h"
#include "server/accounts/sqlite/sqlitecheckpointer.h"
#include "server/accounts/storeperthread.h"
#include "server/http/httpdaemon.h"
#include "server/metrics/servermetrics.h"
#include "server/serveroptions.h"
#include "server/service/clientbudget.h"
#include "server/service/exchangeservice.h"
#include "server/service/requestlog.h"
#include "server/service/requestrouter.h"
#include "server/service/workerpool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

namespace {

// At a stop, the requests already running may take this long to finish, and
// their answers a little longer to go out; deploy/selvane-server@.service
// gives the whole stop 30 s (TimeoutStopSec) before it kills the process.
constexpr std::chrono::seconds kRunningGrace{20};
constexpr std::chrono::seconds kAnswersGrace{5};
// Requests that may wait for an account or forecast thread: each holds a
// connection, of which there are 1,024 at most.
constexpr std::size_t kRequestQueue = 1024;

// For the tests of what the server does when a request fails in a way
// nobody foresaw: SELVANE_SERVER_TEST_FAULT=judgement makes every stored
// check or marking throw an exception of no expected type.
class FaultyStore : public AccountStore
{
public:
    explicit FaultyStore(std::unique_ptr<AccountStore> store) : m_store(std::move(store)) {}
    std::optional<AccountRecord> account(const QString& uid, bool withJournal) override
    {
        return m_store->account(uid, withJournal);
    }
    bool createAccount(const QString& uid, const QDateTime& birthday) override
    {
        return m_store->createAccount(uid, birthday);
    }
    void deleteAccount(const QString& uid) override { m_store->deleteAccount(uid); }
    void probe(std::chrono::milliseconds within) override { m_store->probe(within); }
    bool storeJudgement(const QString&, const QList<Wire::DayLevel>&, int, double) override
    {
        throw std::logic_error("test fault: the judgement was not stored");
    }

private:
    std::unique_ptr<AccountStore> m_store;
};

StorePerThread::Factory withTestFault(StorePerThread::Factory factory)
{
    if (qEnvironmentVariable("SELVANE_SERVER_TEST_FAULT") != QLatin1String("judgement"))
        return factory;
    return [factory]() -> std::unique_ptr<AccountStore> {
        return std::make_unique<FaultyStore>(factory());
    };
}

// SIGINT and SIGTERM are blocked before any thread starts, so every worker
// inherits the mask and the main thread alone receives them, in sigwait.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The first connection is tried at start so that a mistake shows at once; a
// database that is not up yet only delays the requests that need it, but one
// without our tables cannot serve any.
std::unique_ptr<StorePerThread> postgresStores(const QString& database, DatabaseMetrics& metrics)
{
    const QByteArray conninfo = database.toUtf8();
    try {
        PgAccountStore(conninfo).connect();
    } catch (const PgSchema::Unusable&) {
        throw;
    } catch (const AppError& error) {
        RequestLog::writeLine(stderr, "selvane-server: " + error.message().toLocal8Bit() +
                                          "\nselvane-server: running on; each request tries the "
                                          "database again\n");
    }
    return std::make_unique<StorePerThread>(
        withTestFault([conninfo] { return std::make_unique<PgAccountStore>(conninfo); }), &metrics);
}

void makeDefaultFolder(const QString& database)
{
    if (database == ServerCommandLine::defaultDatabase())
        QDir().mkpath(QFileInfo(database).absolutePath());
}

// The owner's one run: the tables made or brought to this version, then exit.
int migrate(const ServerOptions& options)
{
    int version = 0;
    if (DatabaseAddress::isPostgres(options.database)) {
        PgAccountStore(options.database.toUtf8()).connect(PgAccountStore::Schema::Migrate);
        version = PgSchema::version();
    } else {
        makeDefaultFolder(options.database);
        SqliteAccountStore(options.database);
        version = SqliteAccountStore::schemaVersion();
    }
    RequestLog::writeLine(stdout,
                          QStringLiteral("selvane-server: database %1 is at schema version %2\n")
                              .arg(DatabaseAddress::shown(options.database))
                              .arg(version)
                              .toLocal8Bit());
    return 0;
}

QString shownHost(const QHostAddress& address)
{
    return address.protocol() == QAbstractSocket::IPv6Protocol
               ? QStringLiteral("[%1]").arg(address.toString())
               : address.toString();
}

// GET /metrics and nothing else, on the operators' own address. The gauges
// that tell a state rather than count events are read as they are scraped.
HttpHandler metricsPage(ServerMetrics& metrics, const HttpDaemon& exchange)
{
    return [&metrics, &exchange](const HttpRequest& request, const HttpResponder& respond) {
        HttpResponse response;
        response.contentType = "text/plain; charset=utf-8";
        try {
            if (request.path != "/metrics" ||
                (request.method != "GET" && request.method != "HEAD")) {
                response.status = 404;
                response.body = QStringLiteral("Здесь отвечает только GET /metrics.\n").toUtf8();
            } else {
                metrics.bodiesInFlight(exchange.bodyBytes());
                const std::string text = metrics.text();
                response.body = QByteArray(text.data(), qsizetype(text.size()));
                response.contentType = ServerMetrics::kContentType;
            }
        } catch (const std::exception& failure) {
            RequestLog::note(QByteArray("metrics not written: ") + failure.what());
            response.status = 500;
            response.body = QStringLiteral("Метрики не удалось записать.\n").toUtf8();
        }
        respond(response);
    };
}

int serve(const ServerOptions& options)
{
    ServerMetrics metrics;
    std::optional<std::timed_mutex> writeGate;
    std::optional<SqliteCheckpointer> checkpointer;
    std::unique_ptr<StorePerThread> stores;
    if (DatabaseAddress::isPostgres(options.database)) {
        stores = postgresStores(options.database, metrics.database());
    } else {
        makeDefaultFolder(options.database);
        // Opening once here reports an unusable file before anyone connects.
        SqliteAccountStore(options.database);
        const QString database = options.database;
        MappedFileFault::reportAndExit(database);
        writeGate.emplace();
        checkpointer.emplace(database);
        stores = std::make_unique<StorePerThread>(
            withTestFault([database, &writeGate, &checkpointer] {
                return std::make_unique<SqliteAccountStore>(database, &*writeGate, &*checkpointer);
            }),
            &metrics.database());
    }
    const ExchangeService service({options.periods, options.publishedVersion}, *stores);

    HttpDaemonSettings settings;
    settings.address = options.address;
    settings.port = options.port;
    settings.threads = options.threads;
    settings.timeoutSeconds = options.timeoutSeconds;
    settings.requestDeadlineSeconds = options.requestDeadlineSeconds;
    settings.connectionsPerAddress = options.connectionsPerAddress;
    settings.bodyLimit = kMaxBodyBytes;
    settings.bodyBudget = std::size_t(options.bodyMemoryMiB) * 1024 * 1024;
    // Stopped before the daemon, so that the answers they give at the stop
    // can still go out.
    ClientBudget budget(options.clientCpuPerMinute);
    WorkerPool checks(options.checkThreads, options.checkQueue, budget,
                      &metrics.queue(ServerMetrics::Pool::Checks));
    WorkerPool requests(options.threads, kRequestQueue, budget,
                        &metrics.queue(ServerMetrics::Pool::Requests));
    const RequestRouter router(service, checks, requests, &metrics);
    settings.trustedProxies = options.trustedProxies;
    HttpDaemon daemon(settings, router, RequestLog::note);

    // One thread is plenty for a scrape every few seconds. Made after the
    // exchange's daemon, whose body bytes it reads, so it is gone before it.
    std::optional<HttpDaemon> metricsDaemon;
    QString metricsLine;
    if (options.metrics) {
        HttpDaemonSettings scrape;
        scrape.address = options.metricsAddress;
        scrape.port = options.metricsPort;
        scrape.threads = 1;
        scrape.timeoutSeconds = options.timeoutSeconds;
        scrape.requestDeadlineSeconds = options.requestDeadlineSeconds;
        scrape.bodyLimit = 4096;
        scrape.bodyBudget = 1024 * 1024;
        scrape.connectionLimit = 64;
        scrape.connectionsPerAddress = 16;
        metricsDaemon.emplace(scrape, metricsPage(metrics, daemon), RequestLog::note);
        metricsLine = QStringLiteral(" metrics http://%1:%2/metrics")
                          .arg(shownHost(options.metricsAddress))
                          .arg(metricsDaemon->port());
    }

    RequestLog::writeLine(
        stdout, QStringLiteral("selvane-server %1 listening on http://%2:%3/ database %4%5\n")
                    .arg(QCoreApplication::applicationVersion(), shownHost(options.address))
                    .arg(daemon.port())
                    .arg(DatabaseAddress::shown(options.database), metricsLine)
                    .toLocal8Bit());

    const sigset_t set = stopSignals();
    int received = 0;
    sigwait(&set, &received);
    RequestLog::writeLine(stderr, "selvane-server: stopping\n");
    // What waits is answered 503 at once; what runs may finish.
    const auto deadline = std::chrono::steady_clock::now() + kRunningGrace;
    const bool checksFinished = checks.stop(deadline);
    const bool finished = requests.stop(deadline) && checksFinished;
    daemon.finishAnswers(std::chrono::steady_clock::now() + kAnswersGrace);
    if (!finished) {
        RequestLog::writeLine(stderr, "selvane-server: requests still running after " +
                                          QByteArray::number(qint64(kRunningGrace.count())) +
                                          " s; stopped without them\n");
        std::_Exit(1);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Past a file-size limit a write fails with EFBIG and the request gets the
    // database error page, as on a full disk, instead of the signal killing us.
    std::signal(SIGXFSZ, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("selvane-server"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SELVANE_VERSION_TEXT));
    QCommandLineParser parser;
    ServerCommandLine::describe(parser);

    try {
        const ServerOptions options =
            ServerCommandLine::read(parser, QCoreApplication::arguments());
        return options.migrate ? migrate(options) : serve(options);
    } catch (const UsageError& error) {
        RequestLog::writeLine(stderr, "selvane-server: " + error.message().toLocal8Bit() + '\n');
        return 2;
    } catch (const AppError& error) {
        RequestLog::writeLine(stderr, "selvane-server: " + error.message().toLocal8Bit() + '\n');
        return 1;
    }
}
