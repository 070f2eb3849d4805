// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "calendar/mxcalendar.h"
#include "tst_exchange_fixture.h"

#include <QAction>
#include <QtTest>
#include <memory>

using Kind = Messages::Kind;

// Each test drives forecast requests through the real window against a scripted server. It starts
// from a fresh ExchangeWindow with one stored March row and the calendar set to 28 April 2012,
// then checks the sent body, the forecast table, the window's forecast map and the messages shown.
class TestExchangeForecast : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void monthTwiceByButtonAndMenu();
    void answerLines_data();
    void answerLines();

private:
    // Queues exactly one page before triggering, so the request finds an answer waiting. With
    // fromMenu set, the popup action named "MRequest" fires instead of the forecast button. A
    // failing QVERIFY here returns only from this helper; the calling test goes on and fails on
    // its own comparisons.
    void request(const QByteArray& answer, bool fromMenu = false)
    {
        w->server.enqueue(ScriptedHttpServer::page(answer));
        if (fromMenu) {
            auto* item = w->window().findChild<QAction*>(QStringLiteral("MRequest"));
            QVERIFY(item);
            item->trigger();
        } else {
            w->click(w->ui()->btForecast);
        }
        QVERIFY(w->answered());
    }
    // Every forecast row in date order, as db().rows formats it: date and level joined by a bar,
    // e.g. "2012-04-01|75".
    QStringList stored() { return w->rows("SELECT * FROM forecast ORDER BY date;"); }

    // Made in init and destroyed in cleanup, so every test function gets its own folder, server
    // and window.
    std::unique_ptr<ExchangeWindow> w;
};

void TestExchangeForecast::init()
{
    w = std::make_unique<ExchangeWindow>();
    // Settings and account rows go in before open() so the window starts with them.
    w->writeSettings();
    w->fixture.folder.seedAccount();
    // A forecast of another month, which a new request leaves alone.
    w->fixture.folder.seed({"INSERT INTO forecast VALUES ('2012-03-15', 95);"});
    // Opens on the forecast page, because click() needs the button's page to be showing.
    w->open(ExchangeWindow::Forecast);
    // Any day of the month asks for the whole month.
    w->ui()->calForecast->SetDate(QDate(2012, 4, 28));
}

void TestExchangeForecast::cleanup()
{
    w.reset();
}

void TestExchangeForecast::monthTwiceByButtonAndMenu()
{
    // The first answer carries a May day as well; the expected table shows it is stored, though
    // only April was asked for.
    request("RESULT=2012-04-01;75\n2012-04-02;20\n2012-04-03;50\n2012-05-01;5");
    // The second request goes through the menu item and overlaps 2 and 3 April with new levels.
    request("RESULT=2012-04-02;90\n2012-04-03;10", true);
    QCOMPARE(w->server.requests().size(), 2);
    // Both requests send the same body: the calendar's 28 April becomes the month's first day,
    // "2012-04-01", in DT.
    const QByteArray body =
        "UID=" + ExchangeWindow::uid() + "&DT=" + ExchangeWindow::value("2012-04-01");
    for (const ScriptedHttpServer::Request& sent : w->server.requests()) {
        QCOMPARE(sent.target, QByteArray("/scripts/forecast.php"));
        QCOMPARE(sent.body, body);
    }
    // One row per day; the second answer's levels win; other months stay.
    QCOMPARE(stored(), QStringList({"2012-03-15|95", "2012-04-01|75", "2012-04-02|90",
                                    "2012-04-03|10", "2012-05-01|5"}));
    // The map the window shows is reloaded after storing: five days, as in the table, with 2 April
    // at the second answer's 90.
    const ForecastMap& shown = w->window().forecastMap();
    QCOMPARE(shown.size(), 5);
    QCOMPARE(shown.lookup(QStringLiteral("2012-04-02")), std::optional<int>(90));
    QCOMPARE(shown.lookup(QStringLiteral("2012-05-01")), std::optional<int>(5));
    // A clean answer shows no message at all.
    QCOMPARE(w->messages(), QStringList());
    // Requesting does not move the calendar off the date it showed.
    QCOMPARE(w->ui()->calForecast->GetDate(), QDate(2012, 4, 28));
}

void TestExchangeForecast::answerLines_data()
{
    // Each row gives a body, the whole expected table with the untouched March row, and the
    // expected error texts; skipped builds the single error that names how many lines were dropped
    // and quotes only the first of them.
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("errors");
    const QString other = QStringLiteral("2012-03-15|95");
    const auto skipped = [](int count, const char* first) {
        return QStringList{QStringLiteral("Сервер прислал строки, которые не удалось прочитать, "
                                          "они пропущены (%1). Первая из них: «%2»")
                               .arg(count)
                               .arg(QString::fromUtf8(first))};
    };
    // Three lines are dropped here: 31 April is no date, "xx" has no level, and 101 is expected to
    // be refused as a level; 1 and 4 April are still stored.
    QTest::newRow("bad lines skipped, good ones stored")
        << QByteArray("RESULT=2012-04-01;75\n2012-04-31;20\nxx\n2012-04-03;101\n2012-04-04;30")
        << QStringList{other, "2012-04-01|75", "2012-04-04|30"} << skipped(3, "2012-04-31;20");
    // A level carrying SQL text counts as one unreadable line; the March row and 2 April remain,
    // so the DELETE never ran.
    QTest::newRow("statement in a level")
        << QByteArray("RESULT=2012-04-01;1); DELETE FROM forecast; --\n2012-04-02;30")
        << QStringList{other, "2012-04-02|30"}
        << skipped(1, "2012-04-01;1); DELETE FROM forecast; --");
    // CRLF endings and a trailing line break give no error and no extra row.
    QTest::newRow("carriage returns")
        << QByteArray("RESULT=2012-04-01;75\r\n2012-04-02;20\r\n")
        << QStringList{other, "2012-04-01|75", "2012-04-02|20"} << QStringList();
    // A body without "RESULT=", like an empty one, stores nothing and shows nothing.
    QTest::newRow("no RESULT=") << QByteArray("Successful") << QStringList{other} << QStringList();
    QTest::newRow("empty body") << QByteArray() << QStringList{other} << QStringList();
}

void TestExchangeForecast::answerLines()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, errors);
    request(answer);
    QCOMPARE(stored(), rows);
    // The map's size equals the table's row count, so the window shows what it stored; the errors
    // expected must be the only messages.
    QCOMPARE(w->window().forecastMap().size(), rows.size());
    QCOMPARE(w->messages(Kind::Error), errors);
    QCOMPARE(w->messages().size(), errors.size());
}

QTEST_MAIN(TestExchangeForecast)
#include "tst_exchange_forecast.moc"
