#include "base/apperror.h"
#include "server/databaseaddress.h"
#include "server/exchangeservice.h"
#include "server/httpdaemon.h"
#include "server/pgaccountstore.h"
#include "server/serveroptions.h"
#include "server/sqliteaccountstore.h"
#include "server/sqlitecheckpointer.h"
#include "server/storeperthread.h"
#include "server/workerpool.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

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

void writeLine(std::FILE* stream, const QByteArray& line)
{
    // One write per line keeps the lines of parallel requests apart.
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream);
    std::fflush(stream);
}

// A path as the log shows it: short, and with no byte that could break the
// line or pass for another request's line.
QByteArray printable(QByteArray text, qsizetype length = 200, bool blanks = false)
{
    text.truncate(length);
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x21 && !(blanks && u == 0x20)) || u > 0x7e)
            c = '?';
    }
    return text;
}

void logRequest(const HttpRequest& request, const HttpResponse& response, const Reply& reply)
{
    using namespace std::chrono;
    const auto elapsed = duration_cast<microseconds>(steady_clock::now() - request.started);
    QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + ' ' +
                      printable(request.method) + ' ' + printable(request.path) + ' ' +
                      QByteArray::number(response.status) + ' ' +
                      QByteArray::number(elapsed.count() / 1000.0, 'f', 1) + " ms";
    if (!reply.account.isEmpty())
        line += " uid=" + reply.account.toLatin1();
    line += ' ' + reply.outcome + '\n';
    writeLine(stderr, line);
}

// The first connection is tried at start so that a mistake shows at once; a
// database that is not up yet only delays the requests that need it.
std::unique_ptr<StorePerThread> postgresStores(const QString& database)
{
    const QByteArray conninfo = database.toUtf8();
    try {
        PgAccountStore(conninfo).connect();
    } catch (const AppError& error) {
        writeLine(stderr, "selvane-server: " + error.message().toLocal8Bit() +
                              "\nselvane-server: running on; each request tries the "
                              "database again\n");
    }
    return std::make_unique<StorePerThread>(
        [conninfo] { return std::make_unique<PgAccountStore>(conninfo); });
}

int serve(const ServerOptions& options)
{
    std::optional<std::mutex> writeGate;
    std::optional<SqliteCheckpointer> checkpointer;
    std::unique_ptr<StorePerThread> stores;
    if (DatabaseAddress::isPostgres(options.database)) {
        stores = postgresStores(options.database);
    } else {
        if (options.database == ServerCommandLine::defaultDatabase())
            QDir().mkpath(QFileInfo(options.database).absolutePath());
        // Opening once here reports an unusable file before anyone connects.
        SqliteAccountStore(options.database);
        const QString database = options.database;
        writeGate.emplace();
        checkpointer.emplace(database);
        stores = std::make_unique<StorePerThread>([database, &writeGate, &checkpointer] {
            return std::make_unique<SqliteAccountStore>(database, &*writeGate, &*checkpointer);
        });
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
    // Stopped before the daemon: every check still queued gets its answer
    // while the daemon can send it.
    WorkerPool checks(options.checkThreads, options.checkQueue);
    HttpDaemon daemon(
        settings,
        [&service, &checks](HttpRequest request, HttpResponder respond) {
            const auto send = [respond](const HttpRequest& request, const Reply& reply) {
                const HttpResponse response{reply.status, reply.page, reply.contentType};
                logRequest(request, response, reply);
                respond(response);
            };
            if (request.bodyOverBudget && !request.bodyTooLarge)
                return send(request, ExchangeService::bodiesOverBudget());
            if (!request.bodyTooLarge && ExchangeService::isCheck(request.method, request.path)) {
                auto shared = std::make_shared<HttpRequest>(std::move(request));
                const bool queued = checks.tryPost([&service, shared, send] {
                    send(*shared,
                         service.handle(shared->method, shared->path, shared->body, false));
                });
                if (!queued)
                    send(*shared, ExchangeService::checksQueueFull());
                return;
            }
            send(request,
                 service.handle(request.method, request.path, request.body, request.bodyTooLarge));
        },
        [](const QByteArray& line) {
            writeLine(stderr, QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + ' ' +
                                  printable(line, 400, true) + '\n');
        });

    const QString host = options.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(options.address.toString())
                             : options.address.toString();
    writeLine(stdout, QStringLiteral("selvane-server %1 listening on http://%2:%3/ database %4\n")
                          .arg(QCoreApplication::applicationVersion(), host)
                          .arg(daemon.port())
                          .arg(DatabaseAddress::shown(options.database))
                          .toLocal8Bit());

    const sigset_t set = stopSignals();
    int received = 0;
    sigwait(&set, &received);
    writeLine(stderr, "selvane-server: stopping\n");
    checks.stop();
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
    parser.process(app);

    try {
        return serve(ServerCommandLine::read(parser));
    } catch (const UsageError& error) {
        writeLine(stderr, "selvane-server: " + error.message().toLocal8Bit() + '\n');
        return 2;
    } catch (const AppError& error) {
        writeLine(stderr, "selvane-server: " + error.message().toLocal8Bit() + '\n');
        return 1;
    }
}
