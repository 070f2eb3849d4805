// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "exchange/httpclient.h"
#include "skiporfail.h"
#include "tinyproxy.h"
#include "tst_exchange_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>
#include <memory>

using Kind = Messages::Kind;
using Reply = ScriptedHttpServer::Reply;
using Ending = Reply::Ending;

namespace {

// How the request travels.
enum class Route
{
    // Straight to the scripted server, with no proxy.
    Direct,
    StoppedServer,      // nobody listens at the server's address
    Proxy,              // through tinyproxy with the right login
    ProxyWrongPassword, // tinyproxy refuses the login
    ProxyNoLogin,       // tinyproxy asks for a login that is not given
    DeadProxy,          // nobody listens at the proxy's address
    ProxyStoppedServer, // tinyproxy finds nobody at the server's address
};

// A port nobody listens on at this moment.
quint16 freePort()
{
    // The probe closes when it goes out of scope, so the port is free but not held; if listening
    // fails the result is 0.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString postFailed(QNetworkReply::NetworkError code)
{
    // The first line shown for a network error, the number taken from QNetworkReply::NetworkError,
    // ending in the line feed before the explanation.
    return QStringLiteral("Post failed with error #%1\n").arg(int(code));
}

// Appended to the explanations of failures that may pass on their own.
const QString kRetry = QStringLiteral(" Попробуйте повторить запрос позже.");
// Shared by the 401 and 407 rows, which are both answered with this one explanation.
const QString kProxyLogin =
    QStringLiteral("Прокси-сервер отклонил имя пользователя или пароль (страница «Регистрация»).");

} // namespace

// Lets Route be a QTest data column.
Q_DECLARE_METATYPE(Route)

// What a Russian reader is told when a request fails: the first line as it
// always was, and a line that says what happened and what to do, for every
// failure a user can meet directly and through a real proxy.
class TestExchangeFailures : public QObject
{
    Q_OBJECT
private slots:
    // Settings are not written here; failureIsExplained writes them per row, since some rows point
    // the server address at a free port.
    void init();
    void cleanup();

    void failureIsExplained_data();
    void failureIsExplained();

private:
    std::unique_ptr<TinyProxy> m_proxy;
    std::unique_ptr<ExchangeWindow> w;
};

void TestExchangeFailures::init()
{
    w = std::make_unique<ExchangeWindow>();
    w->fixture.folder.seedAccount({}, 40);
    w->fixture.folder.seed({"INSERT INTO stat VALUES ('2011-03-07', 100, 0), "
                            "('2011-02-06', 0, 0), ('2011-01-05', 90, 0);"});
}

void TestExchangeFailures::cleanup()
{
    // m_proxy is set only in proxy rows; resetting an empty pointer does nothing.
    w.reset();
    m_proxy.reset();
}

void TestExchangeFailures::failureIsExplained_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<Reply>("reply");
    // {server} and {proxy} stand for the addresses the test picks.
    QTest::addColumn<QString>("message");
    using Error = QNetworkReply::NetworkError;
    // A valid check answer, used where the failure comes from the route and not from the reply.
    const Reply answer = ScriptedHttpServer::page("RESULT=41");
    const Reply silent = ScriptedHttpServer::ending(Ending::Silent);
    // One byte over the client's answer limit; the expected first line then carries error number
    // 65535.
    Reply tooLarge = ScriptedHttpServer::page(QByteArray(HttpClient::MaxAnswerBytes + 1, 'x'));

    QTest::newRow("stopped server")
        << Route::StoppedServer << answer
        << postFailed(Error::ConnectionRefusedError) +
               "Сервер {server} не отвечает: соединение отклонено. Проверьте адрес сервера и "
               "подключение к сети.";
    QTest::newRow("silent server")
        << Route::Direct << silent
        << postFailed(Error::OperationCanceledError) + "Сервер не ответил за 1 секунду." + kRetry;
    QTest::newRow("connection cut")
        << Route::Direct << ScriptedHttpServer::ending(Ending::Cut)
        << postFailed(Error::RemoteHostClosedError) +
               "Сервер {server} закрыл соединение, не дав ответа." + kRetry;
    QTest::newRow("answer too large")
        << Route::Direct << tooLarge
        << QStringLiteral("Post failed with error #65535\nОтвет сервера слишком велик, он не "
                          "прочитан.") +
               kRetry;
    // For HTTP statuses the first line is "Error: ", the code and the reason phrase with no space
    // between them.
    QTest::newRow("404") << Route::Direct << ScriptedHttpServer::status(404, "Not Found")
                         << "Error: 404Not Found\nНа сервере {server} нет нужной страницы. "
                            "Проверьте адрес сервера.";
    QTest::newRow("403") << Route::Direct << ScriptedHttpServer::status(403, "Forbidden")
                         << "Error: 403Forbidden\nСервер {server} отказал в доступе.";
    QTest::newRow("400") << Route::Direct << ScriptedHttpServer::status(400, "Bad Request")
                         << "Error: 400Bad Request\nСервер {server} не принял запрос.";
    QTest::newRow("500") << Route::Direct
                         << ScriptedHttpServer::status(500, "Internal Server Error")
                         << "Error: 500Internal Server Error\nНа сервере {server} произошла "
                            "ошибка." +
                                kRetry;
    QTest::newRow("503") << Route::Direct << ScriptedHttpServer::status(503, "Service Unavailable")
                         << "Error: 503Service Unavailable\nСервер {server} временно недоступен." +
                                kRetry;
    // A status with no explanation of its own gets the general one.
    QTest::newRow("3xx left over")
        << Route::Direct << ScriptedHttpServer::status(304, "Not Modified")
        << "Error: 304Not Modified\nНе удалось получить ответ сервера {server}. Проверьте "
           "подключение к сети и повторите запрос.";

    QTest::newRow("dead proxy")
        << Route::DeadProxy << answer
        << postFailed(Error::ConnectionRefusedError) +
               "Прокси-сервер {proxy} не отвечает: соединение отклонено. Проверьте адрес и порт "
               "прокси-сервера (страница «Регистрация»).";
    // With the wrong password the proxy answers 401, not 407, yet the same explanation is
    // expected.
    QTest::newRow("proxy refuses the login")
        << Route::ProxyWrongPassword << answer << "Error: 401Unauthorized\n" + kProxyLogin;
    QTest::newRow("proxy asks for a login")
        << Route::ProxyNoLogin << answer
        << "Error: 407Proxy Authentication Required\n" + kProxyLogin;
    // The proxy reports the refused connection as status 500 with its own reason phrase.
    QTest::newRow("stopped server through the proxy")
        << Route::ProxyStoppedServer << answer
        << "Error: 500Unable to connect\nПрокси-сервер {proxy} не смог получить ответ сервера "
           "{server}, или на сервере произошла ошибка." +
               kRetry;
    QTest::newRow("silent server through the proxy")
        << Route::Proxy << silent
        << postFailed(Error::OperationCanceledError) + "Сервер не ответил за 1 секунду." + kRetry;
    QTest::newRow("404 through the proxy")
        << Route::Proxy << ScriptedHttpServer::status(404, "Not Found")
        << "Error: 404Not Found\nНа сервере {server} нет нужной страницы. Проверьте адрес сервера.";
}

void TestExchangeFailures::failureIsExplained()
{
    QFETCH(Route, route);
    QFETCH(Reply, reply);
    QFETCH(QString, message);
    // Most rows use the scripted server's own port; the stopped-server rows replace it below.
    QString server = QStringLiteral("127.0.0.1:%1").arg(w->server.port());
    if (route == Route::StoppedServer || route == Route::ProxyStoppedServer) {
        server = QStringLiteral("127.0.0.1:%1").arg(freePort());
        w->writeSettings({}, QStringLiteral("http://") + server);
    } else {
        w->writeSettings();
    }
    // Every route except Direct and StoppedServer sets a proxy, including DeadProxy and
    // ProxyStoppedServer.
    const bool viaProxy = route != Route::Direct && route != Route::StoppedServer;
    QString proxy;
    if (viaProxy) {
        m_proxy = std::make_unique<TinyProxy>();
        // A dead proxy is a free port; the proxy object is created but not started.
        if (route == Route::DeadProxy)
            proxy = QStringLiteral("127.0.0.1:%1").arg(freePort());
        else if (m_proxy->start(QStringLiteral("user"), QStringLiteral("pass")))
            proxy = QStringLiteral("127.0.0.1:%1").arg(m_proxy->port());
        else
            SKIP_OR_FAIL(qPrintable(m_proxy->error()));
    }
    // Opened on the Account page, where the proxy fields are.
    w->open(ExchangeWindow::Account);
    // The first timeout, 1 second, is the one the silent-server message names.
    w->session().setTimeouts(1s, 3s);
    if (viaProxy) {
        w->ui()->edProxy->setText(proxy.section(QLatin1Char(':'), 0, 0));
        w->ui()->edPort->setText(proxy.section(QLatin1Char(':'), 1));
        // ProxyNoLogin leaves the login empty so the proxy asks for one.
        if (route != Route::ProxyNoLogin)
            w->ui()->edLogin->setText(QStringLiteral("user"));
        w->ui()->edPassword->setText(route == Route::ProxyWrongPassword ? QStringLiteral("wrong")
                                                                        : QStringLiteral("pass"));
        // A real click near the left edge of the box at half its height; the QVERIFY checks that
        // it took.
        QTest::mouseClick(w->ui()->chkProxy, Qt::LeftButton, {},
                          QPoint(5, w->ui()->chkProxy->height() / 2));
        QVERIFY(w->ui()->chkProxy->isChecked());
    }
    // The reply is set as the default rather than queued.
    w->server.setDefault(reply);
    w->showPage(ExchangeWindow::Statistics);
    w->click(w->ui()->btCheckCompatimle);
    // Waits up to 10000 ms, longer than the timeouts set above and the route through the proxy.
    QVERIFY(w->answered(10000));
    // The placeholders become the addresses this row picked; proxy is empty in direct rows.
    message.replace(QLatin1String("{server}"), server).replace(QLatin1String("{proxy}"), proxy);
    // The failure is shown as one information message and is the only message.
    QCOMPARE(w->messages(Kind::Information), QStringList{message});
    QCOMPARE(w->messages().size(), 1);
    // Nothing was stored.
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"40"});
}

QTEST_MAIN(TestExchangeFailures)
#include "tst_exchange_failures.moc"
