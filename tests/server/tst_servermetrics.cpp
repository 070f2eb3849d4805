// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/daytext.h"
#include "localports.h"
#include "serverfixture.h"
#include "skiporfail.h"
#include "wire/wirerequests.h"
#include "wire/wiretypes.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>
#include <optional>

namespace {

using Labels = QMap<QString, QString>;

// The value of the series with that name whose labels include the ones given,
// read from Prometheus' text format; absent when there is none.
std::optional<double> sample(const QByteArray& exposition, const QString& name,
                             const Labels& wanted)
{
    // Matches one sample line: a metric name, an optional brace block of labels, a single space
    // and one value token ending the line. The "# HELP" and "# TYPE" lines never match, because
    // '#' cannot start a name. A line that carries a timestamp after the value fails the match
    // too, since only one token may follow the space.
    static const QRegularExpression line(QStringLiteral("^([a-zA-Z_:][a-zA-Z0-9_:]*)"
                                                        "(?:\\{([^}]*)\\})? (\\S+)$"));
    // Reads each name="value" pair out of the brace block; the order of the pairs in the line does
    // not matter.
    static const QRegularExpression label(QStringLiteral("([a-zA-Z_]\\w*)=\"([^\"]*)\""));
    // Splitting on '\n' leaves an empty last piece after the final newline; it simply fails the
    // match.
    for (const QByteArray& text : exposition.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        // The name is compared as a whole token, so a longer series such as
        // selvane_requests_total_x is never taken for selvane_requests_total.
        if (!match.hasMatch() || match.captured(1) != name)
            continue;
        Labels labels;
        for (auto it = label.globalMatch(match.captured(2)); it.hasNext();) {
            const QRegularExpressionMatch pair = it.next();
            labels.insert(pair.captured(1), pair.captured(2));
        }
        // A series fits when every wanted label is present with the same value; labels the caller
        // did not name are ignored. With no wanted labels, the first series of that name is taken.
        // For example, {script=product, outcome=ok} against
        // `selvane_requests_total{outcome="ok",script="product"} 3` yields 3.
        bool fits = true;
        for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
            fits = fits && labels.value(it.key()) == it.value();
        if (fits)
            return match.captured(3).toDouble();
    }
    // Also reached for an empty exposition, which is what scrape() hands back after a failed
    // scrape.
    return std::nullopt;
}

// Builds the two labels every selvane_requests_total series carries: the script and the outcome.
Labels requestLabels(const QString& script, const QString& outcome)
{
    return {{QStringLiteral("script"), script}, {QStringLiteral("outcome"), outcome}};
}

RawReply get(quint16 port, const QByteArray& path)
{
    return sendRaw(port, getRequest(path));
}

// Prometheus' HTTP API through Qt's client, which reads any framing Go's
// server chooses; no proxy, whatever the environment says.
QByteArray fetch(QNetworkAccessManager& network, const QUrl& url)
{
    // The 3 s transfer timeout lets Qt abort a stalled reply before the 5 s wait below runs out,
    // so each call ends within about five seconds.
    QNetworkRequest request(url);
    request.setTransferTimeout(3000);
    QNetworkReply* reply = network.get(request);
    // qWaitFor spins the event loop, which is what lets the reply progress at all.
    const bool finished = QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000);
    // An unfinished reply gives an empty body. That parses as no JSON, so the caller's retry loop
    // just tries again.
    const QByteArray body = finished ? reply->readAll() : QByteArray();
    // Stops a reply that is still running before it is scheduled for deletion; on a finished reply
    // this does nothing.
    reply->abort();
    reply->deleteLater();
    return body;
}

} // namespace

// Most tests share one server, m_server, started once in initTestCase. A test that needs counters
// from zero, or a fault switched on, starts its own ServerProcess.
class TestServerMetrics : public QObject
{
    Q_OBJECT

    QByteArray scrape()
    {
        // Empty when the scrape failed: every sample then reads as absent.
        const RawReply reply = get(m_server.metricsPort(), "/metrics");
        // Only the status is warned about. The caller sees an empty array and every sample reads
        // as absent, so its comparison fails there.
        if (reply.status != 200)
            qWarning("GET /metrics answered %d", reply.status);
        return reply.status == 200 ? reply.body : QByteArray();
    }

private slots:
    // Port 0 lets the system choose the metrics port; the fixture then learns the real one.
    void initTestCase()
    {
        if (ServerProcess::program().isEmpty())
            SKIP_OR_FAIL("selvane-server is not built");
        QVERIFY2(
            m_server.start({QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0")}),
            qPrintable(m_server.errorText()));
        QVERIFY2(m_server.metricsPort() != 0, "the start line names no metrics address");
        // The two ports must differ, or tests that tell the exchange's counters from the metrics
        // address's would mean nothing.
        QVERIFY(m_server.metricsPort() != m_server.port());
    }

    // Every series is there from the start, so a rate over a quiet script is
    // zero rather than missing; only the fixed labels ever appear.
    void seriesExistBeforeAnyRequest()
    {
        // A fresh server is needed here: m_server's counters already include whatever earlier
        // tests sent.
        ServerProcess fresh;
        QVERIFY2(fresh.start({QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0")}),
                 qPrintable(fresh.errorText()));
        const RawReply reply = get(fresh.metricsPort(), "/metrics");
        QCOMPARE(reply.status, 200);
        // 7 scripts times 4 outcomes makes 28 series. Each must be present and zero, because an
        // absent series gives nullopt and fails the comparison.
        for (const char* script :
             {"account", "check", "mark", "forecast", "product", "health", "other"}) {
            for (const char* outcome : {"ok", "refused", "error", "busy"})
                QCOMPARE(sample(reply.body, QStringLiteral("selvane_requests_total"),
                                requestLabels(script, outcome)),
                         std::optional<double>(0));
        }
        QCOMPARE(sample(reply.body, QStringLiteral("selvane_queue_jobs"),
                        {{QStringLiteral("pool"), QStringLiteral("checks")}}),
                 std::optional<double>(0));
        QCOMPARE(sample(reply.body, QStringLiteral("selvane_request_body_bytes_in_flight"), {}),
                 std::optional<double>(0));
    }

    // Each row sends one request to the exchange and names the status it answers with, plus the
    // script and outcome it must be counted under.
    void requestsAreCountedByScriptAndOutcome_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("outcome");
        const QString account = QStringLiteral("00000000000000000000000000000A11");
        QTest::newRow("product page") << getRequest(Wire::kProductPagePath) << 200 << "product"
                                      << "ok";
        QTest::newRow("health") << getRequest("/health") << 200 << "health"
                                << "ok";
        QTest::newRow("account created")
            << postRequest(Wire::kAccountPath,
                           Wire::createAccountBody(QStringLiteral("1980-01-01 07:30:00"), account))
            << 200 << "account"
            << "ok";
        // The answer is HTTP 200 yet the outcome is "refused": the outcome label is not read off
        // the status code. The forecast row below shows the same.
        QTest::newRow("check without an account key")
            << postRequest(Wire::kCheckPath, "DT=") << 200 << "check"
            << "refused";
        QTest::newRow("marking asked with GET") << getRequest(Wire::kMarkPath) << 405 << "mark"
                                                << "refused";
        QTest::newRow("forecast of an unknown account")
            << postRequest(Wire::kForecastPath,
                           Wire::forecastBody(QStringLiteral("00000000000000000000000000000B22"),
                                              QStringLiteral("2026-01-01 00:00:00")))
            << 200 << "forecast"
            << "refused";
        QTest::newRow("unknown page") << getRequest("/nothing/here") << 404 << "other"
                                      << "refused";
        // The exchange's port never shows the metrics.
        QTest::newRow("metrics asked of the exchange") << getRequest("/metrics") << 404 << "other"
                                                       << "refused";
    }
    // Works on differences between two scrapes of m_server, so earlier tests' traffic cancels out.
    // Scraping itself is not counted, as metricsAddressServesOnlyTheMetrics checks, so the only
    // change between the scrapes is this one request.
    void requestsAreCountedByScriptAndOutcome()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QString, script);
        QFETCH(QString, outcome);
        const QString total = QStringLiteral("selvane_requests_total");
        const QString timed = QStringLiteral("selvane_request_duration_seconds_count");
        const Labels labels = requestLabels(script, outcome);
        const Labels ofScript{{QStringLiteral("script"), script}};

        const QByteArray before = scrape();
        QCOMPARE(sendRaw(m_server.port(), request).status, status);
        const QByteArray after = scrape();

        // The -1 default makes a series absent after the request fail: -1 never equals the before
        // value plus one.
        QCOMPARE(sample(after, total, labels).value_or(-1),
                 sample(before, total, labels).value_or(-1) + 1);
        // The duration histogram's count is matched by script alone, and must also move by exactly
        // one.
        QCOMPARE(sample(after, timed, ofScript).value_or(-1),
                 sample(before, timed, ofScript).value_or(-1) + 1);
        // Nothing else was counted: no other outcome of the script moved.
        for (const char* other : {"ok", "refused", "error", "busy"}) {
            if (outcome == QLatin1String(other))
                continue;
            const Labels otherLabels = requestLabels(script, other);
            // The optionals are compared as they are, so a series absent in both scrapes still
            // counts as unchanged.
            QCOMPARE(sample(after, total, otherLabels), sample(before, total, otherLabels));
        }
    }

    // Only GET and HEAD of the exact /metrics path are served; any other method or path on that
    // port gets 404.
    void metricsAddressServesOnlyTheMetrics_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("GET /metrics") << QByteArray("GET") << QByteArray("/metrics") << 200;
        QTest::newRow("HEAD /metrics") << QByteArray("HEAD") << QByteArray("/metrics") << 200;
        QTest::newRow("POST /metrics") << QByteArray("POST") << QByteArray("/metrics") << 404;
        QTest::newRow("the product page")
            << QByteArray("GET") << QByteArray(Wire::kProductPagePath) << 404;
        QTest::newRow("under /metrics") << QByteArray("GET") << QByteArray("/metrics/x") << 404;
    }
    void metricsAddressServesOnlyTheMetrics()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        const QString product = QStringLiteral("selvane_requests_total");
        const Labels labels = requestLabels(QStringLiteral("product"), QStringLiteral("ok"));
        const std::optional<double> before = sample(scrape(), product, labels);

        // A raw socket is used so the method, HEAD included, goes out exactly as written.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_server.metricsPort());
        QVERIFY(socket.waitForConnected(5000));
        // Connection: close makes the server end the connection after its answer.
        socket.write(
            method + ' ' + path +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // The second argument is false only for HEAD, whose answer carries headers but no body.
        const RawReply reply = readReply(socket, method != "HEAD");
        QCOMPARE(reply.status, status);
        // Version 0.0.4 of text/plain is Prometheus' text exposition format.
        if (status == 200)
            QVERIFY2(reply.headers.value("content-type").startsWith("text/plain; version=0.0.4"),
                     reply.headers.value("content-type").constData());
        // What the operators' address serves is not counted as the exchange's.
        QCOMPARE(sample(scrape(), product, labels), before);
    }

    // The gauge is read at the scrape: a body half received shows, and is
    // gone once its connection is.
    void bodiesInFlightAreShownAtTheScrape()
    {
        // Announces 200,000 body bytes but sends 100,000, so the server holds a half-received body
        // and waits for the rest.
        const QString bodies = QStringLiteral("selvane_request_body_bytes_in_flight");
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, m_server.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(QByteArray("POST ") + Wire::kCheckPath +
                      " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: "
                      "application/x-www-form-urlencoded\r\nContent-Length: 200000\r\n\r\n" +
                      QByteArray(100000, 'a'));
        QVERIFY(socket->waitForBytesWritten(5000));
        // QTRY_VERIFY keeps scraping until the server has read some of the body, or the macro's
        // timeout runs out.
        QTRY_VERIFY(sample(scrape(), bodies, {}).value_or(0) > 0);
        // The gauge may never exceed what was actually sent, here 100,000 bytes.
        QVERIFY(sample(scrape(), bodies, {}).value_or(0) <= 100000);
        socket->abort();
        // Resetting the pointer destroys the socket, so nothing of the client is left holding the
        // connection.
        socket.reset();
        // Compared as an optional, so the series has to still exist, at zero, rather than vanish.
        QTRY_COMPARE(sample(scrape(), bodies, {}), std::optional<double>(0));
    }

    // A request that fails in a way nobody foresaw counts as an error, and
    // the store's call that threw as a failed write.
    void failuresAreCountedAsErrors()
    {
        // The variable is set just around this one start and removed straight after, so later
        // servers start without the fault.
        qputenv("SELVANE_SERVER_TEST_FAULT", "judgement");
        ServerProcess faulty;
        const bool started =
            faulty.start({QStringLiteral("--metrics-listen"), QStringLiteral("127.0.0.1:0")});
        qunsetenv("SELVANE_SERVER_TEST_FAULT");
        QVERIFY2(started, qPrintable(faulty.errorText()));
        const QString account = QStringLiteral("00000000000000000000000000000C33");
        QCOMPARE(sendRaw(faulty.port(),
                         postRequest(Wire::kAccountPath,
                                     Wire::createAccountBody(QStringLiteral("1980-01-01 07:30:00"),
                                                             account)))
                     .status,
                 200);
        // 40 days back from 2025-01-01, newest first, with levels 95 and 5 in turn: day 0 gives
        // 95, day 1 gives 5.
        QList<Wire::JournalEntry> rows;
        for (int day = 0; day < 40; ++day)
            rows.append({DayText::format(QDate(2025, 1, 1).addDays(-day)),
                         QString::number(day % 2 ? 5 : 95)});
        // The check reaches the faulty step and is answered with 500.
        QCOMPARE(
            sendRaw(faulty.port(), postRequest(Wire::kCheckPath,
                                               Wire::journalBody(account, Wire::journalText(rows))))
                .status,
            500);

        const RawReply reply = get(faulty.metricsPort(), "/metrics");
        QCOMPARE(reply.status, 200);
        // The faulty server is new, so each counter starts at zero and must now be exactly one.
        QCOMPARE(sample(reply.body, QStringLiteral("selvane_requests_total"),
                        requestLabels(QStringLiteral("check"), QStringLiteral("error"))),
                 std::optional<double>(1));
        QCOMPARE(sample(reply.body, QStringLiteral("selvane_database_errors_total"),
                        {{QStringLiteral("side"), QStringLiteral("writes")},
                         {QStringLiteral("kind"), QStringLiteral("failed")}}),
                 std::optional<double>(1));
        // The check went through the checks pool's queue exactly once.
        QCOMPARE(sample(reply.body, QStringLiteral("selvane_queue_wait_seconds_count"),
                        {{QStringLiteral("pool"), QStringLiteral("checks")}}),
                 std::optional<double>(1));
    }

    // A real Prometheus scrapes the address and answers the counter back.
    void prometheusReadsTheCounters()
    {
        const QString prometheus = QStringLiteral("/usr/bin/prometheus");
        if (!QFile::exists(prometheus))
            SKIP_OR_FAIL("prometheus is not installed (Debian package prometheus)");
        // Three product-page requests guarantee the counter is at least 3, whatever ran before.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(sendRaw(m_server.port(), getRequest(Wire::kProductPagePath)).status, 200);
        const Labels labels = requestLabels(QStringLiteral("product"), QStringLiteral("ok"));
        // No further product requests follow, so Prometheus must come to read this same value.
        const std::optional<double> expected =
            sample(scrape(), QStringLiteral("selvane_requests_total"), labels);
        QVERIFY(expected && *expected >= 3);

        const QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile config(dir.filePath(QStringLiteral("prometheus.yml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Scrapes m_server's metrics address every second, so a few seconds are enough for a first
        // sample.
        config.write(QStringLiteral("global:\n"
                                    "  scrape_interval: 1s\n"
                                    "scrape_configs:\n"
                                    "  - job_name: selvane\n"
                                    "    static_configs:\n"
                                    "      - targets: ['127.0.0.1:%1']\n")
                         .arg(m_server.metricsPort())
                         .toUtf8());
        config.close();

        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        quint16 port = 0;
        // The port found free can be taken before Prometheus binds it, so up to three ports are
        // tried, stopping the process after each failure.
        for (int attempt = 0; attempt < 3 && port == 0; ++attempt) {
            const quint16 candidate = LocalPorts::freePort();
            process.start(prometheus,
                          {QStringLiteral("--config.file=") + config.fileName(),
                           QStringLiteral("--storage.tsdb.path=") + dir.filePath("data"),
                           QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(candidate),
                           QStringLiteral("--log.level=warn")});
            if (process.waitForStarted(5000) && LocalPorts::waitListening(process, candidate))
                port = candidate;
            else
                LocalPorts::stop(process);
        }
        if (port == 0)
            SKIP_OR_FAIL(qPrintable(QStringLiteral("prometheus did not start: ") +
                                    QString::fromLocal8Bit(process.readAll())));

        // The query asks for the exact series; the answer's value is text.
        QNetworkAccessManager network;
        // Without this, a proxy set in the environment could carry the query away from the local
        // Prometheus.
        network.setProxy(QNetworkProxy::NoProxy);
        QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(port));
        // The PromQL selector names both labels exactly and is percent-encoded as the value of
        // query.
        url.setQuery(QStringLiteral("query=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral(
                         "selvane_requests_total{script=\"product\",outcome=\"ok\"}"))));
        QString seen;
        // Asks again until the answer holds exactly one series with the expected value, or 15 s
        // pass. Before the first scrape the result is empty and the attempt returns false.
        const bool read = QTest::qWaitFor(
            [&] {
                const QJsonArray result = QJsonDocument::fromJson(fetch(network, url))
                                              .object()
                                              .value(QStringLiteral("data"))
                                              .toObject()
                                              .value(QStringLiteral("result"))
                                              .toArray();
                if (result.size() != 1)
                    return false;
                // An instant query gives each value as [timestamp, "text"]; the second element is
                // the number as a string.
                seen = result.at(0)
                           .toObject()
                           .value(QStringLiteral("value"))
                           .toArray()
                           .at(1)
                           .toString();
                return seen.toDouble() == *expected;
            },
            15000);
        // Output is read before the process stops, so a failure message can show it.
        const QByteArray output = process.readAll();
        LocalPorts::stop(process);
        QVERIFY2(read, qPrintable(QStringLiteral("Prometheus answered %1, expected %2\n%3")
                                      .arg(seen)
                                      .arg(*expected)
                                      .arg(QString::fromLocal8Bit(output))));
    }

private:
    // Started in initTestCase and shared by the tests; its counters accumulate across them.
    ServerProcess m_server;
};

// No GUI is needed; QNetworkAccessManager and the sockets run on a core application's event loop.
QTEST_GUILESS_MAIN(TestServerMetrics)
#include "tst_servermetrics.moc"
