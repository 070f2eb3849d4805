// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/version.h"
#include "encoding/cp1251.h"
#include "tst_exchange_fixture.h"

#include <QNetworkReply>
#include <QProgressBar>
#include <QtTest>
#include <memory>

using Kind = Messages::Kind;
using Reply = ScriptedHttpServer::Reply;
using Ending = Reply::Ending;

namespace {

// Start of the update notice; the tests append the published version to it.
const QString kNewVersion = QStringLiteral("Доступна новая версия программы: ");

// A product page with the version mark set between other text, so it has to be found inside the
// body.
Reply productPage(const QByteArray& mark)
{
    return ScriptedHttpServer::page("<h1>Selvane</h1><p>Download " + mark + " now</p>");
}

} // namespace

// Transport failures, the busy refusal, a redirect and the update check. Each test opens a freshly
// seeded window against a scripted server and checks what was stored and shown.
class TestExchangeTransport : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void failureChangesNothing_data();
    void failureChangesNothing();
    void busyRefusalKeepsFirstRequest();
    void redirectFollowed();
    void updateNotice_data();
    void updateNotice();
    void secondAboutVisit_data();
    void secondAboutVisit();

private:
    // Nothing of the account, journal or forecast has changed.
    void verifyUnchanged()
    {
        QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"40"});
        QCOMPARE(w->ui()->prCompatible->value(), 40);
        QCOMPARE(w->rows("SELECT count(*) FROM forecast;"), QStringList{"1"});
        QCOMPARE(w->window().forecastMap().size(), 1);
    }

    std::unique_ptr<ExchangeWindow> w;
};

void TestExchangeTransport::init()
{
    w = std::make_unique<ExchangeWindow>();
    w->writeSettings();
    w->fixture.folder.seedAccount({}, 40);
    // The lone forecast row lets any wiped or reloaded forecast show up in the counts.
    w->fixture.folder.seed({"INSERT INTO stat VALUES ('2011-03-07', 100, 0), "
                            "('2011-02-06', 0, 0), ('2011-01-05', 90, 0);",
                            "INSERT INTO forecast VALUES ('2012-04-01', 90);"});
}

void TestExchangeTransport::cleanup()
{
    w.reset();
    setVersionSource({});
}

void TestExchangeTransport::failureChangesNothing_data()
{
    QTest::addColumn<Reply>("reply");
    // The kind goes in as an int and is turned back into Messages::Kind when the row is used.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // its first line; a second says what to do
    const int information = int(Kind::Information);
    // A 500 carrying a RESULT= body is still a failure, so 77 is never stored; the expected text
    // joins code and reason with no space.
    QTest::newRow("status 500") << ScriptedHttpServer::status(500, "Internal Server Error",
                                                              ScriptedHttpServer::wrap("RESULT=77"))
                                << information << "Error: 500Internal Server Error";
    QTest::newRow("status 404") << ScriptedHttpServer::status(404, "Not Found") << information
                                << "Error: 404Not Found";
    // Silent means the server never answers, so the short time-out the test sets cancels the
    // request; the message carries OperationCanceledError's number.
    QTest::newRow("time-out") << ScriptedHttpServer::ending(Ending::Silent) << information
                              << QStringLiteral("Post failed with error #%1")
                                     .arg(int(QNetworkReply::OperationCanceledError));
    // The connection is closed partway through the body, which Qt reports as
    // RemoteHostClosedError.
    QTest::newRow("cut in the body") << ScriptedHttpServer::ending(Ending::CutBody) << information
                                     << QStringLiteral("Post failed with error #%1")
                                            .arg(int(QNetworkReply::RemoteHostClosedError));
    // The server's text shows as far as the result it would have given.
    Reply errorAnswer;
    // The text is Windows-1251 inside HTML. The expected message is only the decoded sentence with
    // its line break: neither the markup nor the title's word appears, and nothing from RESULT=
    // on.
    errorAnswer.body = "<html><head><title>Error</title></head><body>" +
                       Cp1251::encode(QStringLiteral("Ошибка: учетная запись не найдена\n")) +
                       "RESULT=77</body></html>";
    QTest::newRow("error answer cut at RESULT")
        << errorAnswer << int(Kind::Error) << QStringLiteral("Ошибка: учетная запись не найдена\n");
    // Without RESULT= the whole body is the message, its trailing space kept.
    QTest::newRow("error answer without RESULT")
        << ScriptedHttpServer::page("Error: no such script ") << int(Kind::Error)
        << "Error: no such script ";
}

void TestExchangeTransport::failureChangesNothing()
{
    QFETCH(Reply, reply);
    QFETCH(int, kind);
    QFETCH(QString, message);
    w->open(ExchangeWindow::Statistics);
    // Only the first time-out is cut to 300 ms, so the Silent row ends quickly.
    w->session().setTimeouts(300ms, 3s);
    w->server.enqueue(reply);
    w->click(w->ui()->btCheckCompatimle);
    QVERIFY(w->answered());
    const QStringList shown = w->messages(Messages::Kind(kind));
    QCOMPARE(shown.size(), 1);
    // The server's own error text is shown whole; the network's first lines stay as they were.
    QCOMPARE(kind == int(Kind::Error) ? shown.first()
                                      : shown.first().section(QLatin1Char('\n'), 0, 0),
             message);
    QCOMPARE(w->messages().size(), 1);
    verifyUnchanged();
    // The failed check is still recorded as the last request.
    QCOMPARE(w->session().lastRequest(), std::optional(RequestKind::CompatibilityCheck));
    // The client is free: the next check goes out and is handled.
    w->server.enqueue(ScriptedHttpServer::page("RESULT=41"));
    w->click(w->ui()->btCheckCompatimle);
    QVERIFY(w->answered());
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"41"});
}

void TestExchangeTransport::busyRefusalKeepsFirstRequest()
{
    w->open(ExchangeWindow::Statistics);
    // The answer is held back for 400 ms. waitForRequests(1) makes sure the check is out before
    // the forecast button is pressed, so the refusal does not depend on timing.
    w->server.enqueue(ScriptedHttpServer::delayed(ScriptedHttpServer::page("RESULT=70"), 400));
    w->click(w->ui()->btCheckCompatimle);
    QVERIFY(w->server.waitForRequests(1));
    w->showPage(ExchangeWindow::Forecast);
    w->click(w->ui()->btForecast);
    // The refusal is shown at once as an error, before the first answer arrives.
    QCOMPARE(w->messages(Kind::Error),
             QStringList{"HTTP component is busy\nДождитесь ответа на предыдущий запрос."});
    // The refused forecast does not replace the pending check as the last request.
    QCOMPARE(w->session().lastRequest(), std::optional(RequestKind::CompatibilityCheck));
    QVERIFY(w->answered());
    // The first answer is handled as the check it answers.
    QCOMPARE(w->server.requests().size(), 1);
    QCOMPARE(w->server.requests().first().target, QByteArray("/scripts/main.php"));
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"70"});
    QCOMPARE(w->rows("SELECT count(*) FROM forecast;"), QStringList{"0"});
    QCOMPARE(w->messages().size(), 1);
}

void TestExchangeTransport::redirectFollowed()
{
    w->open(ExchangeWindow::Statistics);
    // Two replies are queued in order: the redirect answers the POST, and the page answers the
    // request that follows it.
    w->server.enqueue(ScriptedHttpServer::redirect(302, "/scripts/moved.php"));
    w->server.enqueue(ScriptedHttpServer::page("RESULT=42"));
    w->click(w->ui()->btCheckCompatimle);
    QVERIFY(w->answered());
    QCOMPARE(w->server.requests().size(), 2);
    QCOMPARE(w->server.requests().at(0).method, QByteArray("POST"));
    // As browsers do, a 302 turns the POST into a GET; the last hop's answer counts.
    QCOMPARE(w->server.requests().at(1).method, QByteArray("GET"));
    QCOMPARE(w->server.requests().at(1).target, QByteArray("/scripts/moved.php"));
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"42"});
    QCOMPARE(w->messages(), QStringList());
}

void TestExchangeTransport::updateNotice_data()
{
    // The running version, the mark on the product page and the notices expected.
    QTest::addColumn<QString>("running");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("published is older")
        << "1.0.1.0" << QByteArray("(ver. 1.0.0.7):") << QStringList();
    QTest::newRow("published is newer")
        << "1.0.0.7" << QByteArray("(ver. 1.0.1.0):") << QStringList{kNewVersion + "1.0.1.0"};
    // Versions compare part by part from the major one: 2 beats 1 although the next part is lower,
    // and the space before ")" still reads.
    QTest::newRow("major decides")
        << "1.2.0.0" << QByteArray("(ver. 2.0.0.0 ):") << QStringList{kNewVersion + "2.0.0.0"};
    QTest::newRow("equal") << "1.0.1.0" << QByteArray("(ver. 1.0.1.0):") << QStringList();
    // With text between "server" and the mark, no notice is expected even for a newer version.
    QTest::newRow("server before the mark")
        << "1.0.0.7" << QByteArray("from our server (ver. 2.0.0.0):") << QStringList();
    QTest::newRow("no mark") << "1.0.0.7" << QByteArray("soon") << QStringList();
}

void TestExchangeTransport::updateNotice()
{
    QFETCH(QString, running);
    QFETCH(QByteArray, mark);
    QFETCH(QStringList, shown);
    setVersionSource([running] { return running; });
    // Opening on Info makes the switch to About below a real change of page, and that switch sends
    // the request.
    w->open(ExchangeWindow::Info);
    w->server.enqueue(productPage(mark));
    w->showPage(ExchangeWindow::About);
    QVERIFY(w->answered());
    QCOMPARE(w->server.requests().size(), 1);
    QCOMPARE(w->server.requests().first().method, QByteArray("GET"));
    QCOMPARE(w->server.requests().first().target, QByteArray("/products/Selvane.htm"));
    QCOMPARE(w->messages(Kind::Information), shown);
    QCOMPARE(w->messages().size(), shown.size());
}

void TestExchangeTransport::secondAboutVisit_data()
{
    QTest::addColumn<Reply>("first");
    QTest::addColumn<int>("requestsAfterSecondVisit");
    // The count is the second visit's new requests plus one: after success there is no new request
    // (0 + 1 = 1), and after a failure one more GET goes out (1 + 1 = 2).
    QTest::newRow("after success") << productPage("(ver. 9.0.0.0):") << 1;
    QTest::newRow("after status 404") << ScriptedHttpServer::status(404, "Not Found") << 2;
    QTest::newRow("after a time-out") << ScriptedHttpServer::ending(Ending::Silent) << 2;
    QTest::newRow("after a cut") << ScriptedHttpServer::ending(Ending::Cut) << 2;
}

void TestExchangeTransport::secondAboutVisit()
{
    QFETCH(Reply, first);
    QFETCH(int, requestsAfterSecondVisit);
    setVersionSource([] { return QStringLiteral("1.0.0.0"); });
    w->open(ExchangeWindow::Info);
    // Only the second time-out is cut to 300 ms; in these tests it ends the silent GET.
    w->session().setTimeouts(3s, 300ms);
    // Every attempt of the first visit meets it: Qt sends a GET again once
    // when the connection closes before any answer.
    w->server.setDefault(first);
    w->showPage(ExchangeWindow::About);
    QVERIFY(w->answered());
    // A failure says nothing.
    const QStringList notice{kNewVersion + "9.0.0.0"};
    QCOMPARE(w->messages(), requestsAfterSecondVisit == 1 ? notice : QStringList());
    // The first visit may have made one or two attempts, so the second visit's requests are
    // counted from here.
    const qsizetype firstVisit = w->server.requests().size();
    w->server.setDefault(productPage("(ver. 1.0.0.0):"));
    // Leaving About and coming back makes a fresh visit.
    w->showPage(ExchangeWindow::Info);
    w->showPage(ExchangeWindow::About);
    QVERIFY(w->answered());
    QCOMPARE(w->server.requests().size() - firstVisit + 1, requestsAfterSecondVisit);
    QCOMPARE(w->messages(), requestsAfterSecondVisit == 1 ? notice : QStringList());
}

QTEST_MAIN(TestExchangeTransport)
#include "tst_exchange_transport.moc"
