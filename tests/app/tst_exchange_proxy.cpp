// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/version.h"
#include "skiporfail.h"
#include "tinyproxy.h"
#include "tst_exchange_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>
#include <memory>

using Kind = Messages::Kind;

// The proxy of the moment, through a real tinyproxy that asks for a login.
class TestExchangeProxy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Three checks in turn: through the proxy, direct, then through the proxy with a wrong
    // password.
    void routeFollowsProxyOfTheMoment();
    void updateCheckTakesTheProxyToo();

private:
    // Presses "Проверить" and waits until the answer is handled.
    bool check(const QByteArray& answer);
    // A Via header containing "tinyproxy" in the server's record of a request is taken as the mark
    // that it came through the proxy.
    bool cameThroughProxy(qsizetype request) const
    {
        return w->server.requests().at(request).header("Via").contains("tinyproxy");
    }
    // Fills in the proxy fields on the Account page, which must be showing. The box is clicked
    // with the mouse, as the user would, at 5 px from its left edge and half its height, and only
    // when its state differs, since each click toggles it.
    void setProxy(bool ticked, const QString& password)
    {
        w->ui()->edProxy->setText(QStringLiteral("127.0.0.1"));
        w->ui()->edPort->setText(QString::number(m_proxy->port()));
        w->ui()->edLogin->setText(QStringLiteral("user"));
        w->ui()->edPassword->setText(password);
        if (w->ui()->chkProxy->isChecked() != ticked)
            QTest::mouseClick(w->ui()->chkProxy, Qt::LeftButton, {},
                              QPoint(5, w->ui()->chkProxy->height() / 2));
        QCOMPARE(w->ui()->chkProxy->isChecked(), ticked);
    }

    // Outlives the window: cleanup resets w before the proxy.
    std::unique_ptr<TinyProxy> m_proxy;
    std::unique_ptr<ExchangeWindow> w;
};

void TestExchangeProxy::init()
{
    m_proxy = std::make_unique<TinyProxy>();
    // The proxy asks for the login user/pass; without a running proxy these tests cannot go on.
    if (!m_proxy->start(QStringLiteral("user"), QStringLiteral("pass")))
        SKIP_OR_FAIL(qPrintable(m_proxy->error()));
    w = std::make_unique<ExchangeWindow>();
    w->writeSettings();
    // The stored compatibility starts at 40, which the checks below overwrite.
    w->fixture.folder.seedAccount({}, 40);
    w->fixture.folder.seed({"INSERT INTO stat VALUES ('2011-03-07', 100, 0), "
                            "('2011-02-06', 0, 0), ('2011-01-05', 90, 0);"});
}

void TestExchangeProxy::cleanup()
{
    w.reset();
    m_proxy.reset();
    // Clears the version source that updateCheckTakesTheProxyToo sets, so the next test starts
    // without it.
    setVersionSource({});
}

bool TestExchangeProxy::check(const QByteArray& answer)
{
    // The check button sits on the Statistics page, which click() needs showing; each call queues
    // exactly one answer.
    w->showPage(ExchangeWindow::Statistics);
    w->server.enqueue(ScriptedHttpServer::page(answer));
    w->click(w->ui()->btCheckCompatimle);
    return w->answered();
}

void TestExchangeProxy::routeFollowsProxyOfTheMoment()
{
    w->open(ExchangeWindow::Account);
    setProxy(true, QStringLiteral("pass"));
    QVERIFY(check("RESULT=61"));
    QCOMPARE(w->server.requests().size(), 1);
    QVERIFY2(cameThroughProxy(0), w->server.requests().at(0).raw.constData());
    // The answer's RESULT=61 becomes the account's compatible value.
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"61"});

    // Cleared between two requests: the second goes direct, without saving anything first.
    w->showPage(ExchangeWindow::Account);
    setProxy(false, QStringLiteral("pass"));
    QVERIFY(check("RESULT=62"));
    QCOMPARE(w->server.requests().size(), 2);
    // The second request lacks the Via mark, so it went straight to the server.
    QVERIFY(!cameThroughProxy(1));
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"62"});
    QCOMPARE(w->messages(), QStringList());

    // Ticked again with a wrong password: the proxy's refusal is what the user reads.
    w->showPage(ExchangeWindow::Account);
    setProxy(true, QStringLiteral("wrong"));
    QVERIFY(check("RESULT=63"));
    // The count stays at 2: the proxy refuses with 401, the request never reaches the server, the
    // queued RESULT=63 is left unused and the value stays at 62.
    QCOMPARE(w->server.requests().size(), 2);
    QCOMPARE(w->messages(Kind::Information),
             QStringList{"Error: 401Unauthorized\nПрокси-сервер отклонил имя пользователя или "
                         "пароль (страница «Регистрация»)."});
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"62"});
}

void TestExchangeProxy::updateCheckTakesTheProxyToo()
{
    setVersionSource([] { return QStringLiteral("1.0.0.0"); });
    w->open(ExchangeWindow::Account);
    setProxy(true, QStringLiteral("pass"));
    w->server.enqueue(ScriptedHttpServer::page("(ver. 1.0.0.1):"));
    // No click: showing About sends the version request by itself, and the proxy set on the
    // Account page carries it too.
    w->showPage(ExchangeWindow::About);
    QVERIFY(w->answered());
    QCOMPARE(w->server.requests().size(), 1);
    QVERIFY(cameThroughProxy(0));
    QCOMPARE(w->messages(),
             QStringList{QStringLiteral("Доступна новая версия программы: 1.0.0.1")});
}

QTEST_MAIN(TestExchangeProxy)
#include "tst_exchange_proxy.moc"
