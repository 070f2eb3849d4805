// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/apperror.h"
#include "exchange/httpclient.h"
#include "scriptedhttpserver.h"
#include "skiporfail.h"
#include "tinyproxy.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using Reply = ScriptedHttpServer::Reply;
using Ending = Reply::Ending;

namespace {

// Sent once on every request, and checked byte for byte on direct, redirected and proxied requests
// alike.
const QByteArray kUserAgent = "Mozilla/4.0 (compatible; ICS)";
const QByteArray kAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
// Expected as Content-Type on a POST only; a GET must carry no Content-Type at all.
const QByteArray kFormType = "application/x-www-form-urlencoded";

// Base64 values stand raw in a body: "+", "/" and "=" are not percent-encoded.
const QByteArray kBody = "UID=QjdGMDk+/w==&DT=MjAxMS0wMS0wNTs4MDs=";

// A port on 127.0.0.1 that nobody listens on.
quint16 closedPort()
{
    // Listening on port 0 lets the system pick a free port; the probe closes when it goes out of
    // scope, leaving that port with no listener. Returns 0 when listen fails.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Runs one request to its end and returns how it ended.
HttpOutcome run(HttpClient& client, const std::function<void()>& start, int timeoutMs = 5000)
{
    // Empty until requestDone fires, so a missing outcome can be told apart from a default
    // HttpOutcome.
    std::optional<HttpOutcome> outcome;
    // The connection is kept so it can be cut before returning; otherwise a later request on the
    // same client would write through a reference into this finished call.
    const QMetaObject::Connection done = QObject::connect(
        &client, &HttpClient::requestDone, [&](const HttpOutcome& o) { outcome = o; });
    start();
    // The outcome always comes later through the event loop, never from the call.
    if (outcome)
        QTest::qFail("the outcome came from inside the call", __FILE__, __LINE__);
    // qWaitFor runs the event loop, which is what delivers requestDone, until the outcome is set
    // or timeoutMs passes.
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, timeoutMs))
        QTest::qFail("no outcome", __FILE__, __LINE__);
    QObject::disconnect(done);
    // After a failure recorded above, a default HttpOutcome is returned so the caller's
    // comparisons can still run.
    return outcome.value_or(HttpOutcome{});
}

// A name other than localhost that the hosts file gives to 127.0.0.1, so no
// name server is asked; empty when there is none.
QString loopbackAlias()
{
    // Where the file cannot be opened the alias is empty and the test that needs it skips.
    QFile hosts(QStringLiteral("/etc/hosts"));
    if (!hosts.open(QIODevice::ReadOnly))
        return {};
    while (!hosts.atEnd()) {
        // simplified turns tabs and runs of spaces into single spaces, so splitting on a space
        // gives the fields; value(0) yields an empty array for a blank line.
        const QList<QByteArray> fields = hosts.readLine().simplified().split(' ');
        if (fields.value(0) != "127.0.0.1")
            continue;
        for (qsizetype i = 1; i < fields.size() && !fields[i].startsWith('#'); ++i)
            if (!fields[i].startsWith("localhost"))
                return QString::fromLatin1(fields[i]);
    }
    return {};
}

// Case-insensitive count, so a header sent twice under different spellings of its name is still
// counted twice.
int headerCount(const ScriptedHttpServer::Request& request, const QByteArray& name)
{
    int count = 0;
    for (const QByteArray& key : request.headerNames())
        count += key.compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

} // namespace

// Each test gets a fresh server and client from init, and cleanup checks that the environment
// proxy set up once in initTestCase never received a request.
class TestHttpClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestBytes_data();
    void requestBytes();
    void busyRefusalLeavesFirstRequest();
    void statusLineWins_data();
    void statusLineWins();
    void transportFailure_data();
    void transportFailure();
    void timeOutFreesClient_data();
    void timeOutFreesClient();
    void redirectFollowed_data();
    void redirectFollowed();
    void answerSizeCap_data();
    void answerSizeCap();
    void routeFollowsProxySettings_data();
    void routeFollowsProxySettings();
    void environmentProxyNeverReroutes();
    void proxyPortThatIsNoPort();
    void throughTinyproxy_data();
    void throughTinyproxy();

private:
    QUrl url(const char* path) const { return QUrl(m_server->address() + QLatin1String(path)); }
    HttpOutcome post(const ProxySettings& proxy = {})
    {
        return run(*m_client, [&] { m_client->post(url("/scripts/main.php"), kBody, proxy); });
    }

    // Where an http_proxy of the environment points: it must never see a request.
    std::unique_ptr<ScriptedHttpServer> m_environmentProxy;
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<HttpClient> m_client;
};

void TestHttpClient::initTestCase()
{
    // Created once for the whole case, so its request list spans all tests; cleanup's zero check
    // therefore catches a stray request from any test.
    m_environmentProxy = std::make_unique<ScriptedHttpServer>();
    m_environmentProxy->setDefault(ScriptedHttpServer::page("RESULT=from the environment"));
    const QByteArray proxy = m_environmentProxy->address().toLatin1();
    // Both spellings are set and the no_proxy lists removed, so any reader of the environment sees
    // this server as proxy with no host excluded.
    qputenv("http_proxy", proxy);
    qputenv("HTTP_PROXY", proxy);
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
}

void TestHttpClient::init()
{
    m_server = std::make_unique<ScriptedHttpServer>();
    m_client = std::make_unique<HttpClient>(5s);
}

void TestHttpClient::cleanup()
{
    // The client goes first, so no request of it outlives the server it talks to.
    m_client.reset();
    m_server.reset();
    // A QCOMPARE in cleanup fails the test that just ran.
    QCOMPARE(m_environmentProxy->requests().size(), 0);
}

void TestHttpClient::requestBytes_data()
{
    QTest::addColumn<bool>("isPost");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("POST to a script") << true << QByteArray("/scripts/resultreg.php");
    QTest::newRow("GET of the product page") << false << QByteArray("/products/Selvane.htm");
}

void TestHttpClient::requestBytes()
{
    QFETCH(bool, isPost);
    QFETCH(QByteArray, path);
    // The answer is read as bytes: a Windows-1251 text arrives unchanged.
    const QByteArray answer = ScriptedHttpServer::wrap("\xCE\xF8\xE8\xE1\xEA\xE0 RESULT=1");
    m_server->enqueue(ScriptedHttpServer::page("\xCE\xF8\xE8\xE1\xEA\xE0 RESULT=1"));
    const QUrl target(m_server->address() + QLatin1String(path));
    const HttpOutcome outcome = run(*m_client, [&] {
        if (isPost)
            m_client->post(target, kBody, {});
        else
            m_client->get(target, {});
    });
    // An error code of 0 is how the outcome marks a request with no transport failure.
    QCOMPARE(outcome.errorCode, quint16(0));
    QCOMPARE(outcome.status, 200);
    QCOMPARE(outcome.reason, QStringLiteral("OK"));
    QCOMPARE(outcome.body, answer);
    QVERIFY(!m_client->isBusy());

    QCOMPARE(m_server->requests().size(), 1);
    const ScriptedHttpServer::Request& request = m_server->requests().first();
    QCOMPARE(request.method, isPost ? QByteArray("POST") : QByteArray("GET"));
    QCOMPARE(request.target, path);
    QCOMPARE(request.version, QByteArray("HTTP/1.1"));
    // The Host header names the port as well as the address.
    QCOMPARE(request.header("Host"), "127.0.0.1:" + QByteArray::number(m_server->port()));
    // Exactly one of each, counted without regard to case, so no second value sits beside the
    // client's own.
    for (const char* name : {"User-Agent", "Accept", "Pragma"})
        QVERIFY2(headerCount(request, name) == 1, name);
    QCOMPARE(request.header("User-Agent"), kUserAgent);
    QCOMPARE(request.header("Accept"), kAccept);
    QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));
    if (isPost) {
        QCOMPARE(headerCount(request, "Content-Type"), 1);
        QCOMPARE(request.header("Content-Type"), kFormType);
        // The length and body match kBody exactly, showing the Base64 characters went out
        // unencoded.
        QCOMPARE(request.header("Content-Length"), QByteArray::number(kBody.size()));
        QCOMPARE(request.body, kBody);
        // The body follows the blank line that ends the headers, with nothing after it.
        QVERIFY(request.raw.endsWith("\r\n\r\n" + kBody));
    } else {
        QVERIFY(!request.hasHeader("Content-Type"));
        QCOMPARE(request.body, QByteArray());
        QVERIFY(request.raw.endsWith("\r\n\r\n"));
    }
}

void TestHttpClient::busyRefusalLeavesFirstRequest()
{
    // The 300 ms delay keeps the first request pending while the refused attempts run inside the
    // same start call.
    m_server->enqueue(ScriptedHttpServer::delayed(ScriptedHttpServer::page("RESULT=first"), 300));
    const HttpOutcome outcome = run(*m_client, [&] {
        m_client->post(url("/scripts/main.php"), kBody, {});
        // Busy is set at once by post, before any answer arrives.
        QVERIFY(m_client->isBusy());
        // Attempt 0 is a second POST to another script, attempt 1 a GET; each must throw AppError
        // with the same two-line message and send nothing.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    m_client->post(url("/scripts/forecast.php"), "UID=second", {});
                else
                    m_client->get(url("/products/Selvane.htm"), {});
                QFAIL("a second request was accepted");
            } catch (const AppError& e) {
                QCOMPARE(e.message(), QStringLiteral("HTTP component is busy\n"
                                                     "Дождитесь ответа на предыдущий запрос."));
            }
        }
    });
    QCOMPARE(outcome.status, 200);
    QCOMPARE(outcome.body, ScriptedHttpServer::wrap("RESULT=first"));
    // Only the first request reached the server, and the refusals did not disturb its answer.
    QCOMPARE(m_server->requests().size(), 1);
    QCOMPARE(m_server->requests().first().target, QByteArray("/scripts/main.php"));
    // Free again: the next request goes out.
    m_server->enqueue(ScriptedHttpServer::page("RESULT=next"));
    QCOMPARE(post().body, ScriptedHttpServer::wrap("RESULT=next"));
}

void TestHttpClient::statusLineWins_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    // The status code and reason phrase come from the server's status line; the 503 row gives a
    // reason no standard table has, so it must be read from the line.
    QTest::newRow("500") << ScriptedHttpServer::status(500, "Internal Server Error", "oops") << 500
                         << "Internal Server Error";
    QTest::newRow("404") << ScriptedHttpServer::status(404, "Not Found") << 404 << "Not Found";
    QTest::newRow("200 with an empty body") << ScriptedHttpServer::status(200, "OK") << 200 << "OK";
    QTest::newRow("reason of the server's own")
        << ScriptedHttpServer::status(503, "Busy Right Now") << 503 << "Busy Right Now";
}

void TestHttpClient::statusLineWins()
{
    QFETCH(Reply, reply);
    QFETCH(int, status);
    QFETCH(QString, reason);
    m_server->enqueue(reply);
    const HttpOutcome outcome = post();
    // An answer with a status line is no transport failure, whatever Qt's error says.
    QCOMPARE(outcome.errorCode, quint16(0));
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.reason, reason);
    // The body, empty or not, is passed through as the server sent it.
    QCOMPARE(outcome.body, reply.body);
}

void TestHttpClient::transportFailure_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<int>("code");
    // Here the empty Reply is never served: the request goes to a port nobody listens on.
    QTest::newRow("connection refused")
        << true << Reply{} << int(QNetworkReply::ConnectionRefusedError);
    // Cut closes the connection before any answer; CutBody closes it partway through the body.
    // Both report RemoteHostClosedError.
    QTest::newRow("closed before any answer") << false << ScriptedHttpServer::ending(Ending::Cut)
                                              << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("cut in the middle of the body")
        << false << ScriptedHttpServer::ending(Ending::CutBody)
        << int(QNetworkReply::RemoteHostClosedError);
}

void TestHttpClient::transportFailure()
{
    QFETCH(bool, refused);
    QFETCH(Reply, reply);
    QFETCH(int, code);
    // setDefault makes the server give this reply to whatever request arrives, rather than to one
    // queued turn.
    m_server->setDefault(reply);
    const QUrl target =
        refused ? QUrl(QStringLiteral("http://127.0.0.1:%1/scripts/main.php").arg(closedPort()))
                : url("/scripts/main.php");
    const HttpOutcome outcome = run(*m_client, [&] { m_client->post(target, kBody, {}); });
    QCOMPARE(outcome.errorCode, quint16(code));
    // A transport failure has no answer at all, not even half of one.
    QCOMPARE(outcome.status, 0);
    QCOMPARE(outcome.body, QByteArray());
    QVERIFY(!m_client->isBusy());
}

void TestHttpClient::timeOutFreesClient_data()
{
    QTest::addColumn<Reply>("reply");
    // Three ways an answer stalls: none at all, a body that stops, and a body sent one byte at a
    // time.
    QTest::newRow("never answers") << ScriptedHttpServer::ending(Ending::Silent);
    QTest::newRow("stops in the middle of the body")
        << ScriptedHttpServer::ending(Ending::StallBody);
    Reply trickle = ScriptedHttpServer::ending(Ending::Trickle);
    trickle.body = QByteArray(1000, 'x');
    QTest::newRow("trickles a byte at a time") << trickle;
}

void TestHttpClient::timeOutFreesClient()
{
    QFETCH(Reply, reply);
    m_server->enqueue(reply);
    // 300 ms lets every stall row end well inside run's 5000 ms wait.
    m_client->setTransferTimeout(300ms);
    const HttpOutcome outcome = post();
    // A timeout shows as OperationCanceledError, with no status and no body, even where some body
    // bytes had arrived.
    QCOMPARE(outcome.errorCode, quint16(QNetworkReply::OperationCanceledError));
    QCOMPARE(outcome.status, 0);
    QCOMPARE(outcome.body, QByteArray());
    QVERIFY(!m_client->isBusy());
    // A second request after the timeout succeeds, so the cancelled one left no state behind.
    m_server->enqueue(ScriptedHttpServer::page("RESULT=after"));
    const HttpOutcome next = post();
    QCOMPARE(next.status, 200);
    QCOMPARE(next.body, ScriptedHttpServer::wrap("RESULT=after"));
}

void TestHttpClient::redirectFollowed_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("secondMethod");
    QTest::addColumn<QByteArray>("secondBody");
    // As browsers do: 301, 302 and 303 turn the POST into a GET; 307 and 308 keep it.
    QTest::newRow("302") << 302 << QByteArray("GET") << QByteArray();
    QTest::newRow("303") << 303 << QByteArray("GET") << QByteArray();
    // 307 resends the POST with its original body.
    QTest::newRow("307") << 307 << QByteArray("POST") << kBody;
}

void TestHttpClient::redirectFollowed()
{
    QFETCH(int, code);
    QFETCH(QByteArray, secondMethod);
    QFETCH(QByteArray, secondBody);
    // The redirect is served first and the page second, so the page answers the followed request.
    m_server->enqueue(ScriptedHttpServer::redirect(code, "/scripts/moved.php"));
    m_server->enqueue(ScriptedHttpServer::page("RESULT=moved"));
    const HttpOutcome outcome = post();
    QCOMPARE(outcome.status, 200);
    QCOMPARE(outcome.body, ScriptedHttpServer::wrap("RESULT=moved"));
    // Two requests, both recorded: the client followed the redirect itself and reported only the
    // final answer.
    QCOMPARE(m_server->requests().size(), 2);
    const ScriptedHttpServer::Request& second = m_server->requests().at(1);
    QCOMPARE(second.target, QByteArray("/scripts/moved.php"));
    QCOMPARE(second.method, secondMethod);
    QCOMPARE(second.body, secondBody);
    // The followed request keeps the client's User-Agent.
    QCOMPARE(second.header("User-Agent"), kUserAgent);
}

void TestHttpClient::answerSizeCap_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // The cap is inclusive: exactly MaxAnswerBytes is accepted, one byte more is refused.
    QTest::newRow("exactly the cap") << HttpClient::MaxAnswerBytes << true;
    QTest::newRow("one byte over") << HttpClient::MaxAnswerBytes + 1 << false;
}

void TestHttpClient::answerSizeCap()
{
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    // A default Reply with only its body set; the accepted row expects it to come back as status
    // 200.
    Reply reply;
    reply.body = QByteArray(size, 'x');
    m_server->enqueue(reply);
    const HttpOutcome outcome = post();
    // A refused answer reports AnswerTooLargeCode with status 0 and no body at all, not a
    // truncated one.
    QCOMPARE(outcome.errorCode, accepted ? quint16(0) : HttpClient::AnswerTooLargeCode);
    QCOMPARE(outcome.status, accepted ? 200 : 0);
    QCOMPARE(outcome.body.size(), accepted ? size : 0);
    QVERIFY(!m_client->isBusy());
}

void TestHttpClient::routeFollowsProxySettings_data()
{
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<bool>("withHost");
    QTest::addColumn<bool>("viaProxy");
    // A proxy is used only when ticked and given a host; ticked with an empty host falls back to a
    // direct request.
    QTest::newRow("proxy not ticked") << false << true << false;
    QTest::newRow("ticked without a host") << true << false << false;
    QTest::newRow("ticked with a host") << true << true << true;
}

void TestHttpClient::routeFollowsProxySettings()
{
    QFETCH(bool, useProxy);
    QFETCH(bool, withHost);
    QFETCH(bool, viaProxy);
    // The proxy here is a second scripted server: a proxied request names the
    // whole URL on its request line.
    ScriptedHttpServer proxy;
    proxy.enqueue(ScriptedHttpServer::page("RESULT=proxy"));
    m_server->enqueue(ScriptedHttpServer::page("RESULT=direct"));
    // The settings in order: the tick, the host, the port, then login and password, left empty
    // here.
    const ProxySettings settings{useProxy, withHost ? QStringLiteral("127.0.0.1") : QString(),
                                 QString::number(proxy.port()), QString(), QString()};
    const HttpOutcome outcome = post(settings);
    QCOMPARE(outcome.body, ScriptedHttpServer::wrap(viaProxy ? "RESULT=proxy" : "RESULT=direct"));
    QCOMPARE(proxy.requests().size(), viaProxy ? 1 : 0);
    QCOMPARE(m_server->requests().size(), viaProxy ? 0 : 1);
    if (viaProxy)
        QCOMPARE(proxy.requests().first().target, url("/scripts/main.php").toEncoded());
}

void TestHttpClient::environmentProxyNeverReroutes()
{
    // Qt never sends a loopback address through the environment's proxy, so
    // the server is named by another loopback name of the hosts file.
    const QString name = loopbackAlias();
    // Without an alias the test cannot separate the client's behaviour from Qt's loopback rule, so
    // it skips.
    if (name.isEmpty())
        QSKIP("the hosts file names 127.0.0.1 only as localhost");
    const QUrl target(
        QStringLiteral("http://%1:%2/scripts/main.php").arg(name).arg(m_server->port()));
    // What any other request of this process would do: take the proxy.
    QNetworkAccessManager plain;
    // A plain QNetworkAccessManager request to the alias must reach the environment proxy, showing
    // the proxy is in effect; QScopedPointer deletes the reply at the end of the test.
    QScopedPointer<QNetworkReply> control(plain.get(QNetworkRequest(target)));
    QVERIFY(m_environmentProxy->waitForRequests(1));
    QCOMPARE(m_environmentProxy->requests().first().target, target.toEncoded());
    // Cleared so cleanup's zero check applies to the client's request alone.
    m_environmentProxy->clearRequests();

    m_server->enqueue(ScriptedHttpServer::page("RESULT=direct"));
    // Empty ProxySettings: the client must go direct although the environment names a proxy.
    const HttpOutcome outcome = run(*m_client, [&] { m_client->post(target, kBody, {}); });
    QCOMPARE(outcome.body, ScriptedHttpServer::wrap("RESULT=direct"));
    QCOMPARE(m_server->requests().size(), 1);
}

void TestHttpClient::proxyPortThatIsNoPort()
{
    // A port that does not parse as a number throws AppError from post itself, before anything is
    // sent.
    try {
        m_client->post(url("/scripts/main.php"), kBody,
                       {true, QStringLiteral("127.0.0.1"), QStringLiteral("80a"), {}, {}});
        QFAIL("a port that is no port was accepted");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), QStringLiteral("Неверный порт прокси-сервера: «80a»"));
    }
    QVERIFY(!m_client->isBusy());
    QCOMPARE(m_server->requests().size(), 0);
}

void TestHttpClient::throughTinyproxy_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    // TinyProxy demands user and pass. The right login reaches the server; a wrong password yields
    // 401 and no login 407, and each comes back as an answer with error code 0 rather than a
    // transport failure.
    QTest::newRow("right login") << "user"
                                 << "pass" << 200 << "OK";
    QTest::newRow("wrong password") << "user"
                                    << "wrong" << 401 << "Unauthorized";
    QTest::newRow("no login") << ""
                              << "" << 407 << "Proxy Authentication Required";
}

void TestHttpClient::throughTinyproxy()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, reason);
    TinyProxy proxy;
    // When tinyproxy cannot start, its error text goes to SKIP_OR_FAIL.
    if (!proxy.start(QStringLiteral("user"), QStringLiteral("pass")))
        SKIP_OR_FAIL(qPrintable(proxy.error()));
    m_server->enqueue(ScriptedHttpServer::page("RESULT=through"));
    const HttpOutcome outcome =
        post({true, QStringLiteral("127.0.0.1"), QString::number(proxy.port()), login, password});
    QCOMPARE(outcome.errorCode, quint16(0));
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.reason, reason);
    // The server sees the request only when the proxy let it through.
    QCOMPARE(m_server->requests().size(), status == 200 ? 1 : 0);
    if (status == 200) {
        QCOMPARE(outcome.body, ScriptedHttpServer::wrap("RESULT=through"));
        const ScriptedHttpServer::Request& request = m_server->requests().first();
        // The Via header naming tinyproxy shows the request passed through it; the raw request is
        // printed when it does not.
        QVERIFY2(request.header("Via").contains("tinyproxy"), request.raw.constData());
        QCOMPARE(request.body, kBody);
        QCOMPARE(request.header("User-Agent"), kUserAgent);
    }
}

// A Qt core application without GUI, whose event loop run's qWaitFor drives.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
