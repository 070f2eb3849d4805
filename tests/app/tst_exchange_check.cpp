// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "tst_exchange_fixture.h"

#include <QProgressBar>
#include <QtTest>
#include <memory>

using Kind = Messages::Kind;

namespace {

// The text expected after a check result of 90 or more, together with the switch to the Forecast
// page.
const QString kExcellent =
    QStringLiteral("Ваши данные отлично согласуются с теорией! Теперь можно пользоваться прогнозом "
                   "будущего.\n\nЧем больше необычных дней внесено в статистику, тем точнее "
                   "вычисляется период, поэтому время от времени добавляйте явно удачные и явно "
                   "неудачные дни, чтобы уточнить его.");

// The journal as the list shows it, newest first, with one usual day.
const QString kJournalText =
    QStringLiteral("2011-03-07;100;#2011-02-06;0#2011-01-05;90#2010-12-24;10#2010-11-01;50");

// The error text expected when a RESULT= value is refused.
QString notInteger(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

// Qt Test cases for sending the journal to the server with the check and marking buttons. init
// seeds an account with compatibility 40, five unmarked journal days and two forecasts, so each
// row can see what the answer changed.
class TestExchangeCheck : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void check_data();
    void check();
    void marking_data();
    void marking();

private:
    // Sends the journal with the button and waits for the answer.
    void send(QPushButton* button, const QByteArray& answer, const char* path);

    std::unique_ptr<ExchangeWindow> w;
};

void TestExchangeCheck::init()
{
    w = std::make_unique<ExchangeWindow>();
    w->writeSettings();
    w->fixture.folder.seedAccount({}, 40);
    w->fixture.folder.seed({"INSERT INTO stat VALUES ('2011-03-07', 100, 0), ('2011-02-06', 0, 0), "
                            "('2011-01-05', 90, 0), ('2010-12-24', 10, 0), ('2010-11-01', 50, 0);",
                            "INSERT INTO forecast VALUES ('2012-04-01', 90), ('2011-05-02', 10);"});
    w->open(ExchangeWindow::Statistics);
    // Both seeded forecasts must be in the calendar map before sending, so the rows can check
    // whether it was cleared.
    QCOMPARE(w->window().forecastMap().size(), 2);
}

void TestExchangeCheck::cleanup()
{
    w.reset();
}

void TestExchangeCheck::send(QPushButton* button, const QByteArray& answer, const char* path)
{
    // Queued before the click so the single request finds its answer; answered() waits for it.
    w->server.enqueue(ScriptedHttpServer::page(answer));
    w->click(button);
    QVERIFY(w->answered());
    // Exactly one request per button press.
    QCOMPARE(w->server.requests().size(), 1);
    const ScriptedHttpServer::Request& request = w->server.requests().first();
    QCOMPARE(request.target, QByteArray(path));
    // DT carries the journal in the form of kJournalText, encoded as the window encodes values,
    // newest day first.
    QCOMPARE(request.body,
             "UID=" + ExchangeWindow::uid() + "&DT=" + ExchangeWindow::value(kJournalText));
}

void TestExchangeCheck::check_data()
{
    QTest::addColumn<QByteArray>("answer");
    // -1 marks rows where nothing is stored; check() then expects the seeded 40.
    QTest::addColumn<int>("compatible"); // stored and shown
    QTest::addColumn<QStringList>("information");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<int>("pageAfter");
    const int stats = ExchangeWindow::Statistics;
    // 89 is just under the limit: stored, but no message and the page stays on Statistics.
    QTest::newRow("89") << QByteArray("RESULT=89") << 89 << QStringList() << QStringList() << stats;
    // 90 is the lowest value that shows kExcellent and moves to the Forecast page.
    QTest::newRow("90") << QByteArray("RESULT=90") << 90 << QStringList{kExcellent} << QStringList()
                        << int(ExchangeWindow::Forecast);
    // Blanks around the key and the value and a trailing line feed are trimmed.
    QTest::newRow("100 with blanks")
        << QByteArray(" RESULT= 100 \n") << 100 << QStringList{kExcellent} << QStringList()
        << int(ExchangeWindow::Forecast);
    // Even the unchanged percentage 40 counts as new: it is stored and drops the forecasts.
    QTest::newRow("unchanged percentage")
        << QByteArray("RESULT=40") << 40 << QStringList() << QStringList() << stats;
    // An empty value is stored as 0.
    QTest::newRow("empty percentage")
        << QByteArray("RESULT=") << 0 << QStringList() << QStringList() << stats;
    QTest::newRow("not a number") << QByteArray("RESULT=abc") << -1 << QStringList()
                                  << QStringList{notInteger("abc")} << stats;
    QTest::newRow("over 100") << QByteArray("RESULT=101") << -1 << QStringList()
                              << QStringList{notInteger("101")} << stats;
    // The whole rest of the line is taken as the value, refused as one text, and the journal keeps
    // its five rows.
    QTest::newRow("SQL in the value")
        << QByteArray("RESULT=1; DELETE FROM stat") << -1 << QStringList()
        << QStringList{notInteger("1; DELETE FROM stat")} << stats;
    // No RESULT= at all: one error and nothing stored.
    QTest::newRow("no RESULT=") << QByteArray("Successful") << -1 << QStringList()
                                << QStringList{QStringLiteral(
                                       "В ответе сервера нет результата («RESULT=»); ничего не "
                                       "сохранено.")}
                                << stats;
}

void TestExchangeCheck::check()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, compatible);
    QFETCH(QStringList, information);
    QFETCH(QStringList, errors);
    QFETCH(int, pageAfter);
    send(w->ui()->btCheckCompatimle, answer, "/scripts/main.php");
    QCOMPARE(w->messages(Kind::Information), information);
    QCOMPARE(w->messages(Kind::Error), errors);
    QCOMPARE(w->messages().size(), information.size() + errors.size());
    QCOMPARE(w->ui()->PageControl1->currentIndex(), pageAfter);
    // Refused rows expect the seeded 40 back in both the table and the progress bar.
    const bool stored = compatible >= 0;
    if (!stored)
        compatible = 40;
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{QString::number(compatible)});
    QCOMPARE(w->ui()->prCompatible->value(), compatible);
    // A new percentage drops every forecast, stored and shown; a refused one drops none.
    QCOMPARE(w->rows("SELECT count(*) FROM forecast;"), QStringList{stored ? "0" : "2"});
    QCOMPARE(w->window().forecastMap().size(), stored ? 0 : 2);
    // Neither button changes the number of journal days.
    QCOMPARE(w->rows("SELECT count(*) FROM stat;"), QStringList{"5"});
}

void TestExchangeCheck::marking_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QStringList>("errors");
    // Each line after RESULT= marks the day its date names; the last line counts without a line
    // feed.
    QTest::newRow("three date lines, the last without a line feed")
        << QByteArray("RESULT=55\n2011-03-07 80 10\n2011-01-05 x\n2010-12-24 y")
        << QStringList{"2011-03-07", "2011-01-05", "2010-12-24"} << QStringList();
    // A first line after RESULT= that is not a date line stops the marking, so the valid date
    // lines after it mark nothing.
    QTest::newRow("second line not a date line")
        << QByteArray("RESULT=55\nabc def\n2011-03-07 x\n2011-01-05 y") << QStringList()
        << QStringList();
    QTest::newRow("the single line RESULT=")
        << QByteArray("RESULT=55") << QStringList() << QStringList();
    // A well-formed date missing from the journal is passed over with no message.
    QTest::newRow("a day not in the journal") << QByteArray("RESULT=55\n2009-01-01 x\n2011-02-06 y")
                                              << QStringList{"2011-02-06"} << QStringList();
    // An impossible date is skipped and reported, and the reading goes on to the lines after it.
    QTest::newRow("a date that is no day")
        << QByteArray("RESULT=55\n2011-03-07 x\n2011-02-30 y\n2011-01-05 z")
        << QStringList{"2011-03-07", "2011-01-05"}
        << QStringList{QStringLiteral("Сервер прислал строки, которые не удалось прочитать, они "
                                      "пропущены (1). Первая из них: «2011-02-30 y»")};
}

void TestExchangeCheck::marking()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, marked);
    QFETCH(QStringList, errors);
    // The marking button posts the same body as the check, to its own script.
    send(w->ui()->btUnCompat, answer, "/scripts/uncompatible.php");
    // No message for the percentage, whatever it is, and the page stays.
    QCOMPARE(w->messages(Kind::Error), errors);
    QCOMPARE(w->messages().size(), errors.size());
    QCOMPARE(w->ui()->PageControl1->currentIndex(), int(ExchangeWindow::Statistics));
    // The percentage from RESULT= is stored and shown even though no message is given for it.
    QCOMPARE(w->rows("SELECT compatible FROM user;"), QStringList{"55"});
    QCOMPARE(w->ui()->prCompatible->value(), 55);
    // Forecasts are dropped here too, both in the table and in the calendar map.
    QCOMPARE(w->rows("SELECT count(*) FROM forecast;"), QStringList{"0"});
    QVERIFY(w->window().forecastMap().isEmpty());
    // Newest first, matching the order the rows list their marked days.
    QCOMPARE(w->rows("SELECT date FROM stat WHERE chkBox=1 ORDER BY date DESC;"), marked);
    QCOMPARE(w->rows("SELECT count(*) FROM stat;"), QStringList{"5"});
}

QTEST_MAIN(TestExchangeCheck)
#include "tst_exchange_check.moc"
