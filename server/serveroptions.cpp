// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/serveroptions.h"

#include "server/accounts/databaseaddress.h"

#include <QCommandLineParser>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace ServerCommandLine {

namespace {

// Each option name is a constant shared by describe, which declares it, and read, which asks the
// parser for it, so a name changed in one place changes in both.
const QString kListen = QStringLiteral("listen");
const QString kDatabase = QStringLiteral("database");
const QString kPeriods = QStringLiteral("periods");
const QString kPublished = QStringLiteral("published-version");
const QString kThreads = QStringLiteral("threads");
const QString kTimeout = QStringLiteral("timeout");
const QString kDeadline = QStringLiteral("request-deadline");
const QString kPerAddress = QStringLiteral("connections-per-address");
const QString kBodyMemory = QStringLiteral("body-memory");
const QString kCheckThreads = QStringLiteral("check-threads");
const QString kCheckQueue = QStringLiteral("check-queue");
const QString kTrustedProxy = QStringLiteral("trusted-proxy");
const QString kMigrate = QStringLiteral("migrate");
const QString kClientCpu = QStringLiteral("client-cpu");
const QString kMetricsListen = QStringLiteral("metrics-listen");

// Builds the message as --OPTION VALUE: expected WHAT. An empty value is shown as two quote marks,
// so the message has no blank where the value belongs, as in --timeout "": expected a whole number
// from 1 to 3600.
UsageError badValue(const QString& option, const QString& value, const QString& expected)
{
    return UsageError(QStringLiteral("--%1 %2: expected %3")
                          .arg(option, value.isEmpty() ? "\"\"" : value, expected));
}

// Writes address and port only after both have passed, so a throw leaves the caller's values as
// they were. The unbracketed host may not hold a colon, so ::1:8290 does not match and an IPv6
// host must be written as [::1]:8290.
void readListen(const QString& option, const QString& text, QHostAddress& address, quint16& port)
{
    // HOST:PORT, an IPv6 host in brackets.
    static const QRegularExpression form(
        QStringLiteral("^(\\[[^\\]]+\\]|[^:\\[\\]]+):(\\d{1,5})$"));
    const QRegularExpressionMatch match = form.match(text);
    const QString expected = QStringLiteral("ADDRESS:PORT such as 127.0.0.1:8290 or [::1]:8290");
    if (!match.hasMatch())
        throw badValue(option, text, expected);
    QString host = match.captured(1);
    // mid(1, size - 2) drops the opening and the closing bracket, so [::1] becomes ::1 for
    // setAddress.
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    const uint number = match.captured(2).toUInt();
    QHostAddress parsed;
    // localhost is the only name taken. Any other host must be a literal address, because
    // QHostAddress::setAddress parses text and does no name lookup.
    if (host == QLatin1String("localhost"))
        parsed = QHostAddress::LocalHost;
    else if (!parsed.setAddress(host))
        throw badValue(option, text, expected);
    // The pattern allows up to five digits, so 65536 to 99999 get past it and are turned down
    // here. A port of 0 passes.
    if (number > 65535)
        throw badValue(option, text, QStringLiteral("a port from 0 to 65535"));
    address = parsed;
    port = quint16(number);
}

// Splitting on '-' must give exactly two parts, and both must match the pattern. So 20-40 gives 20
// and 40 and 20.5-40 is allowed, while 20- (an empty second part) and -5-10 (three parts) are
// refused.
void readPeriods(const QString& text, ServerOptions& options)
{
    const QString expected = QStringLiteral("MIN-MAX in days, 2 <= MIN <= MAX <= 36500");
    const QStringList parts = text.split(QLatin1Char('-'));
    bool minOk = false;
    bool maxOk = false;
    // toDouble would also take blanks, signs and exponents.
    static const QRegularExpression number(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})?$"));
    const auto value = [&](int i, bool* ok) {
        *ok = parts.size() == 2 && number.match(parts[i]).hasMatch();
        return *ok ? parts[i].toDouble() : 0.0;
    };
    const double low = value(0, &minOk);
    const double high = value(1, &maxOk);
    // The negated comparisons enforce 2 <= low <= high <= 36500. A part that failed the pattern is
    // already caught by its ok flag, before its 0.0 is compared.
    if (!minOk || !maxOk || !(low >= 2) || !(high >= low) || !(high <= 36500))
        throw badValue(kPeriods, text, expected);
    options.periods = {low, high};
}

void readVersion(const QString& text, ServerOptions& options)
{
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}(\\.\\d{1,9}){3}$"));
    if (!form.match(text).hasMatch())
        throw badValue(kPublished, text, QStringLiteral("four whole numbers such as 1.0.11.24"));
    options.publishedVersion = text;
}

// The pattern allows at most nine digits, so toUInt cannot overflow (999999999 fits in 32 bits),
// and ok turns false only for text the pattern already rejects. Both bounds are inclusive: for the
// timeout, 0 and 3601 throw and 30 gives 30.
unsigned readCount(const QString& option, const QString& text, unsigned low, unsigned high)
{
    // Digits only: toUInt alone would take " 5" and "+5" as 5.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    bool ok = digits.match(text).hasMatch();
    const uint value = ok ? text.toUInt(&ok) : 0;
    if (!ok || value < low || value > high)
        throw badValue(option, text,
                       QStringLiteral("a whole number from %1 to %2").arg(low).arg(high));
    return value;
}

void readTrustedProxies(const QString& text, ServerOptions& options)
{
    // Each comma-separated part must be a literal address with no blanks around it. An empty part,
    // as from a trailing or a doubled comma, refuses the whole list. Each parsed address is
    // appended to what trustedProxies already holds.
    for (const QString& part : text.split(QLatin1Char(','))) {
        QHostAddress address;
        if (part.isEmpty() || part != part.trimmed() || !address.setAddress(part))
            throw badValue(kTrustedProxy, text,
                           QStringLiteral("addresses separated by commas, such as 127.0.0.1,::1"));
        options.trustedProxies.append(address);
    }
}

} // namespace

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "The Selvane exchange server: keeps accounts and journals, checks a journal against the\n"
        "periodic luck theory, names the days that fit worst, forecasts a month, and serves the\n"
        "product page with the published version. It prints the address it listens on, logs one\n"
        "line per request to stderr, and stops on SIGINT or SIGTERM."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Options declared with a default value always give read a value, which goes straight to its
    // check. database, published-version, threads, check-threads, trusted-proxy and metrics-listen
    // have no default here, so read tests them with isSet and computes their defaults itself.
    // migrate is a flag that takes no value.
    parser.addOptions({
        {kListen,
         QStringLiteral("Address and port to listen on (default: 127.0.0.1:8290); port 0 picks a "
                        "free one, and the address line printed at start names it."),
         QStringLiteral("ADDRESS:PORT"), QStringLiteral("127.0.0.1:8290")},
        {kDatabase,
         QStringLiteral("SQLite database file, created when missing (default: %1), or a "
                        "PostgreSQL database as postgresql://USER@HOST:PORT/NAME or in libpq's "
                        "key=value form, shared by several instances. SELVANE_DATABASE_URL in "
                        "the environment is used when this option is not given.")
             .arg(defaultDatabase()),
         QStringLiteral("PATH|URI")},
        {kPeriods,
         QStringLiteral(
             "Candidate periods of the luck function in days (default: 20-40). The work of "
             "a check grows with 1/MIN - 1/MAX."),
         QStringLiteral("MIN-MAX"), QStringLiteral("20-40")},
        {kPublished,
         QStringLiteral("Version announced on the product page (default: this build's)."),
         QStringLiteral("X.Y.Z.W")},
        {kThreads,
         QStringLiteral("Threads that serve connections, and as many again that answer account "
                        "and forecast requests, each of these with its own database connection "
                        "(default: the number of processors, at least 4)."),
         QStringLiteral("N")},
        {kTimeout,
         QStringLiteral("Seconds after which an idle or stalled connection is closed "
                        "(default: 30)."),
         QStringLiteral("SECONDS"), QStringLiteral("30")},
        {kDeadline,
         QStringLiteral("Seconds within which a request's header and body must have come, "
                        "however slowly they trickle in (default: 30)."),
         QStringLiteral("SECONDS"), QStringLiteral("30")},
        {kPerAddress,
         QStringLiteral("Connections one client address may hold open at once (default: 128)."),
         QStringLiteral("N"), QStringLiteral("128")},
        {kBodyMemory,
         QStringLiteral("MiB that all request bodies being received may take together; past "
                        "it new requests are answered 503 (default: 64)."),
         QStringLiteral("MIB"), QStringLiteral("64")},
        {kCheckThreads,
         QStringLiteral("Threads that run the checks, apart from those that serve "
                        "connections (default: the number of processors)."),
         QStringLiteral("N")},
        {kCheckQueue,
         QStringLiteral("Checks that may wait for a check thread; past it a check is "
                        "answered 503 (default: 256)."),
         QStringLiteral("N"), QStringLiteral("256")},
        {kTrustedProxy,
         QStringLiteral("Balancers in front of the server, such as HAProxy: connections from them "
                        "are exempt from the per-address limits, and the last address of their "
                        "X-Forwarded-For names the client (default: none)."),
         QStringLiteral("ADDRESS[,ADDRESS...]")},
        {kMigrate,
         QStringLiteral("Create the database's tables, or bring them to this version, and exit. "
                        "Run once as the owner of a PostgreSQL database before its instances "
                        "start; they only check that the tables are there.")},
        {kClientCpu,
         QStringLiteral("Processor seconds per minute that the checks, markings, account and "
                        "forecast requests of one client address may take; past it its requests "
                        "are answered 503 until its share has come back. 0: no limit, for a "
                        "server that sees only its balancer's address (default: 3)."),
         QStringLiteral("SECONDS"), QStringLiteral("3")},
        {kMetricsListen,
         QStringLiteral("Address and port where Prometheus reads the server's metrics, as GET "
                        "/metrics in its text format (default: off). Keep it on loopback or a "
                        "private network: the exchange's port never serves it. Port 0 picks a "
                        "free one, named in the address line printed at start."),
         QStringLiteral("ADDRESS:PORT")},
    });
}

ServerOptions read(QCommandLineParser& parser, const QStringList& arguments)
{
    // Parsing fails on an unknown option or a missing value, and the parser's own message is
    // passed on in the UsageError.
    if (!parser.parse(arguments))
        throw UsageError(parser.errorText() + QStringLiteral(" (see --help)"));
    // showHelp and showVersion print and end the process, so the code after them runs only when
    // neither option was given.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty())
        throw UsageError(QStringLiteral("unexpected argument %1 (see --help)")
                             .arg(parser.positionalArguments().constFirst()));
    ServerOptions options;
    readListen(kListen, parser.value(kListen), options.address, options.port);
    // The metrics address is read only when the option is given. Otherwise metricsPort stays 0 and
    // metrics stays false.
    options.metrics = parser.isSet(kMetricsListen);
    if (options.metrics)
        readListen(kMetricsListen, parser.value(kMetricsListen), options.metricsAddress,
                   options.metricsPort);
    // The environment keeps a password out of the process list.
    const QString fromEnvironment = qEnvironmentVariable("SELVANE_DATABASE_URL");
    // Order of precedence: --database, then SELVANE_DATABASE_URL if it is not empty, then the
    // default file.
    options.database = parser.isSet(kDatabase)     ? parser.value(kDatabase)
                       : fromEnvironment.isEmpty() ? defaultDatabase()
                                                   : fromEnvironment;
    // The environment value is used only when it is not empty, and defaultDatabase always appends
    // a file name. So only an explicit --database with an empty value gets here.
    if (options.database.isEmpty())
        throw badValue(kDatabase, QString(), QStringLiteral("a file path or a postgresql:// URI"));
    // An empty result from DatabaseAddress::problem means the address can be used. Otherwise that
    // text goes into the message, next to the address as DatabaseAddress::shown renders it.
    const QString problem = DatabaseAddress::problem(options.database);
    if (!problem.isEmpty())
        throw UsageError(QStringLiteral("--database %1: %2")
                             .arg(DatabaseAddress::shown(options.database), problem));
    readPeriods(parser.value(kPeriods), options);
    // Without the option, the build's SELVANE_VERSION_TEXT goes through the same four-number
    // check, so a malformed build version stops start-up with a usage error.
    readVersion(parser.isSet(kPublished) ? parser.value(kPublished)
                                         : QStringLiteral(SELVANE_VERSION_TEXT),
                options);
    // The default is the processor count, but at least 4 serving threads. Check threads below
    // default to the processor count, but at least 1.
    options.threads = parser.isSet(kThreads) ? readCount(kThreads, parser.value(kThreads), 1, 256)
                                             : unsigned(std::max(4, QThread::idealThreadCount()));
    options.timeoutSeconds = readCount(kTimeout, parser.value(kTimeout), 1, 3600);
    options.requestDeadlineSeconds = readCount(kDeadline, parser.value(kDeadline), 1, 3600);
    options.connectionsPerAddress = readCount(kPerAddress, parser.value(kPerAddress), 1, 1024);
    // Body memory must be at least 4 MiB and at most 65536 MiB.
    options.bodyMemoryMiB = readCount(kBodyMemory, parser.value(kBodyMemory), 4, 65536);
    options.checkThreads = parser.isSet(kCheckThreads)
                               ? readCount(kCheckThreads, parser.value(kCheckThreads), 1, 256)
                               : unsigned(std::max(1, QThread::idealThreadCount()));
    options.checkQueue = readCount(kCheckQueue, parser.value(kCheckQueue), 1, 100000);
    if (parser.isSet(kTrustedProxy))
        readTrustedProxies(parser.value(kTrustedProxy), options);
    options.migrate = parser.isSet(kMigrate);
    // Up to four whole digits and an optional fraction: 0, 3 and 0.5 pass, while -1, 1e3 and 3,5
    // do not. The pattern still lets up to 9999 through, so the 3600 bound is checked separately.
    // On no match the value is set to -1 and the throw follows.
    static const QRegularExpression seconds(QStringLiteral("^\\d{1,4}(\\.\\d{1,9})?$"));
    const bool ok = seconds.match(parser.value(kClientCpu)).hasMatch();
    options.clientCpuPerMinute = ok ? parser.value(kClientCpu).toDouble() : -1;
    if (!ok || options.clientCpuPerMinute > 3600)
        throw badValue(kClientCpu, parser.value(kClientCpu),
                       QStringLiteral("seconds from 0 to 3600, such as 3 or 0.5"));
    return options;
}

QString defaultDatabase()
{
    // The folder under the generic data location is only named here. Nothing is created.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/selvane-server");
    return QDir(folder).filePath(QStringLiteral("selvane-server.db"));
}

} // namespace ServerCommandLine
