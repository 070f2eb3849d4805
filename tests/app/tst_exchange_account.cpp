// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/datetimetext.h"
#include "tst_exchange_fixture.h"
#include "widgets/dateedit.h"

#include <QDir>
#include <QGroupBox>
#include <QLocale>
#include <QNetworkReply>
#include <QProgressBar>
#include <QTcpServer>
#include <QtTest>
#include <ctime>
#include <memory>

using Kind = Messages::Kind;

namespace {

const QString kFutureWarning = QStringLiteral("Дата рождения не может быть больше текущей даты!");
const QString kAgeWarning = QStringLiteral("Не может быть, чтобы Вам было больше 100 лет!");

} // namespace

// Qt Test cases for creating and removing the account through the exchange window. init gives each
// test row a fresh ExchangeWindow and cleanup releases it, so no window state passes from one row
// to the next.
class TestExchangeAccount : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createSendsBirthdayAndKey();
    void birthDateLimits_data();
    void birthDateLimits();
    void createAnswer_data();
    void createAnswer();
    void removal_data();
    void removal();

private:
    // The account controls as the user sees them: true for account-present.
    void verifyAccountState(bool present)
    {
        // The create button and the personal group are enabled exactly when no account is present,
        // and the delete button only when one is; all three are checked so a half-switched form
        // fails.
        QCOMPARE(w->ui()->btCreateAcc->isEnabled(), !present);
        QCOMPARE(w->ui()->btDelAcc->isEnabled(), present);
        QCOMPARE(w->ui()->grPersonal->isEnabled(), !present);
    }
    // Creates the account with the birth date and waits for the answer.
    void create(const QDateTime& birth, const ScriptedHttpServer::Reply& reply)
    {
        // The reply is queued before the click so the scripted server already has it when the
        // create request arrives; answered() then waits for that exchange to finish before the
        // caller checks anything.
        w->server.enqueue(reply);
        w->ui()->edBD->setDateTime(birth);
        w->click(w->ui()->btCreateAcc);
        QVERIFY(w->answered());
    }

    // Rebuilt by init for every row and released by cleanup.
    std::unique_ptr<ExchangeWindow> w;
};

void TestExchangeAccount::initTestCase()
{
    // The store keeps the birthday in the regional form of the user's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // A zone whose offset a hundred years ago (UTC+2) differs from today's (UTC+3):
    // the 100-year limit counts calendar days, not elapsed hours.
    qputenv("TZ", "Europe/Moscow");
    // tzset makes the C runtime read TZ again after qputenv changed it; without it this process
    // can keep the zone it started with.
    tzset();
}

void TestExchangeAccount::init()
{
    w = std::make_unique<ExchangeWindow>();
    // Settings are written before any test calls open(), so the window reads them when it starts.
    w->writeSettings();
}

void TestExchangeAccount::cleanup()
{
    w.reset();
}

void TestExchangeAccount::createSendsBirthdayAndKey()
{
    w->open();
    verifyAccountState(false);
    // Single-digit hour, minute and second check zero padding both in the sent form 1980-05-15
    // 07:05:09 and in the stored regional form 15.05.1980 07:05:09.
    create(QDateTime(QDate(1980, 5, 15), QTime(7, 5, 9)), ScriptedHttpServer::page("Successful"));
    QCOMPARE(w->server.requests().size(), 1);
    const ScriptedHttpServer::Request& request = w->server.requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/scripts/resultreg.php"));
    // The gender field is sent empty, and OK=NEW asks the server to create the account.
    QCOMPARE(request.body, "user_birthday=" + ExchangeWindow::value("1980-05-15 07:05:09") +
                               "&user_gender=&UID=" + ExchangeWindow::uid() + "&OK=NEW");
    // The row is the birthday in the Russian day.month.year form set in initTestCase, then 0 and
    // 0; the last column is the compatibility that createAnswer later checks.
    QCOMPARE(w->rows("SELECT * FROM user;"), QStringList{"15.05.1980 07:05:09|0|0"});
    verifyAccountState(true);
    QCOMPARE(w->messages(), QStringList());
    // The page guard now finds the account.
    w->showPage(ExchangeWindow::Statistics);
}

void TestExchangeAccount::birthDateLimits_data()
{
    // Days before today: 0 is today, -1 is tomorrow, and 36500 is the oldest day still accepted.
    QTest::addColumn<int>("daysBack");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("warning"); // empty: accepted and sent
    const QTime midnight(0, 0);
    QTest::newRow("today at midnight") << 0 << midnight << false << QString();
    // The future limit is today's midnight rather than the current time, so even one second into
    // today is refused.
    QTest::newRow("today a second later") << 0 << QTime(0, 0, 1) << false << kFutureWarning;
    QTest::newRow("tomorrow") << -1 << midnight << false << kFutureWarning;
    QTest::newRow("exactly 36500 days") << 36500 << midnight << false << QString();
    // Day 36501 is refused even at its last second, which is less than 36501 full days back; the
    // age limit counts calendar days, as initTestCase sets up.
    QTest::newRow("a second over 36500 days") << 36501 << QTime(23, 59, 59) << false << kAgeWarning;
    QTest::newRow("36501 days") << 36501 << midnight << false << kAgeWarning;
    // An empty date is refused with the age warning, not the future one.
    QTest::newRow("cleared") << 0 << midnight << true << kAgeWarning;
}

void TestExchangeAccount::birthDateLimits()
{
    QFETCH(int, daysBack);
    QFETCH(QTime, time);
    QFETCH(bool, cleared);
    QFETCH(QString, warning);
    w->open();
    const QDateTime birth =
        cleared ? QDateTime() : QDateTime(QDate::currentDate().addDays(-daysBack), time);
    create(birth, ScriptedHttpServer::page("Successful"));
    // An empty expected warning means the date is accepted: one request, one user row, no message.
    if (warning.isEmpty()) {
        QCOMPARE(w->server.requests().size(), 1);
        QCOMPARE(w->rows("SELECT count(*) FROM user;"), QStringList{"1"});
        QCOMPARE(w->messages(), QStringList());
        verifyAccountState(true);
    } else {
        QCOMPARE(w->messages(Kind::Warning), QStringList{warning});
        // Size 1 makes the warning the only message of any kind, so no confirmation or error
        // appears beside it.
        QCOMPARE(w->messages().size(), 1);
        QCOMPARE(w->server.requests().size(), 0);
        QCOMPARE(w->rows("SELECT count(*) FROM user;"), QStringList{"0"});
        verifyAccountState(false);
    }
}

void TestExchangeAccount::createAnswer_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QDateTime>("shownBirth");
    QTest::addColumn<QString>("storedBirth");
    QTest::addColumn<int>("compatible");
    QTest::addColumn<QStringList>("journal");
    QTest::addColumn<QStringList>("errors");
    // The typed birth date; rows whose answer gives no readable BD= expect this date to stay shown
    // and stored.
    const QDateTime entered(QDate(1980, 5, 15), QTime(0, 0));
    // The seeded journal as date|value|mark rows; rows whose answer brings no valid TS= line for
    // 2011-02-06 expect it unchanged, still marked.
    const QStringList seeded{"2011-02-06|50|1"};
    // Each TS= line's day replaces the seeded one and clears its mark, so 2011-02-06 goes from
    // 50|1 to 10|0; the third line shows the text after the date is not read as a time.
    QTest::newRow("known account")
        << QByteArray("Exist\nBD=1975-03-02 07:08:09\nCO=64\nTS=2011-01-05 12:00:00;80\n"
                      "TS=2011-02-06 00:00:00;10\nTS=2011-03-07 x;100")
        << true << QDateTime(QDate(1975, 3, 2), QTime(7, 8, 9)) << "02.03.1975 07:08:09" << 64
        << QStringList{"2011-01-05|80|0", "2011-02-06|10|0", "2011-03-07|100|0"} << QStringList();
    // CO= without a trailing line feed is still read, and a BD= with no time is stored in the
    // date-only form 02.03.1975.
    QTest::newRow("CO= as the last line") << QByteArray("Exist\nBD=1975-03-02\nCO=7") << true
                                          << QDateTime(QDate(1975, 3, 2), QTime(0, 0))
                                          << "02.03.1975" << 7 << seeded << QStringList();
    QTest::newRow("Successful alone") << QByteArray("Successful") << true << entered << "15.05.1980"
                                      << 0 << seeded << QStringList();
    // Without the gate word the answer is dropped: the controls show no account, yet the expected
    // user row still holds the typed date with compatibility 0.
    QTest::newRow("empty body: dropped")
        << QByteArray() << false << entered << "15.05.1980" << 0 << seeded << QStringList();
    QTest::newRow("no gate word: dropped") << QByteArray("BD=1975-03-02\nCO=64") << false << entered
                                           << "15.05.1980" << 0 << seeded << QStringList();
    // Three lines are skipped and counted: BD on 30 February, TS in month 13 and TS with 101;
    // CO=abc is reported separately, compatibility stays 0, and the seeded 2011-02-06 keeps its
    // mark.
    QTest::newRow("bad values")
        << QByteArray("Exist\nBD=1975-02-30 10:00:00\nCO=abc\nTS=2011-01-05 x;80\n"
                      "TS=2011-13-01 x;10\nTS=2011-03-07 x;101")
        << true << entered << "15.05.1980" << 0 << QStringList{"2011-01-05|80|0", "2011-02-06|50|1"}
        << QStringList{"'abc' is not a valid integer value",
                       "Сервер прислал строки, которые не удалось прочитать, они пропущены (3). "
                       "Первая из них: «BD=1975-02-30 10:00:00»"};
}

void TestExchangeAccount::createAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, present);
    QFETCH(QDateTime, shownBirth);
    QFETCH(QString, storedBirth);
    QFETCH(int, compatible);
    QFETCH(QStringList, journal);
    QFETCH(QStringList, errors);
    // A day the journal already holds, marked: an answer's day replaces it.
    w->fixture.folder.seed({"INSERT INTO stat VALUES ('2011-02-06', 50, 1);"});
    w->open();
    const QDateTime entered(QDate(1980, 5, 15), QTime(0, 0));
    create(entered, ScriptedHttpServer::page(answer));
    verifyAccountState(present);
    // The edit holds calendar values, in no zone.
    QCOMPARE(w->ui()->edBD->dateTime(), DateTimeText::calendarDateTime(shownBirth));
    QCOMPARE(w->ui()->prCompatible->value(), compatible);
    // A known account keeps the server's birth date, not the one typed.
    QCOMPARE(w->rows("SELECT * FROM user;"),
             QStringList{QStringLiteral("%1|0|%2").arg(storedBirth).arg(compatible)});
    QCOMPARE(w->rows("SELECT * FROM stat ORDER BY date;"), journal);
    // The grid shows exactly the stored journal rows.
    QCOMPARE(w->ui()->Grid1->model()->rowCount(), journal.size());
    QCOMPARE(w->messages(Kind::Error), errors);
    // The listed errors are the only messages; a clean answer shows nothing.
    QCOMPARE(w->messages().size(), errors.size());
    // The next start shows the birth date the server keeps.
    w->open();
    QCOMPARE(w->ui()->edBD->dateTime(), DateTimeText::calendarDateTime(shownBirth));
}

void TestExchangeAccount::removal_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("presentAfter");
    // Unreachable server: only the network error's first line is compared, and the controls still
    // show the account while the local tables are checked as emptied.
    QTest::newRow("server out of reach")
        << true << false
        << QStringList{QStringLiteral("Post failed with error #%1")
                           .arg(int(QNetworkReply::ConnectionRefusedError))}
        << true;
    // Confirmed and answered: no information message, account gone.
    QTest::newRow("server removes it") << true << true << QStringList() << false;
    // Declined: no request is sent and every local row stays.
    QTest::newRow("declined") << false << true << QStringList() << true;
}

void TestExchangeAccount::removal()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, reachable);
    QFETCH(QStringList, shown);
    QFETCH(bool, presentAfter);
    if (!reachable) {
        // Listening on port 0 picks a free port; closing the probe leaves nobody there, so the
        // removal request is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        w->writeSettings({}, nobody);
    }
    // An account with compatibility 60, then two journal days and two forecast days, so removal
    // has rows in every table to clear.
    w->fixture.folder.seedAccount({}, 60);
    w->fixture.folder.seed({"INSERT INTO stat VALUES ('2011-01-05', 90, 0), ('2011-01-06', 5, 1);",
                            "INSERT INTO forecast VALUES ('2012-04-01', 90), ('2012-04-02', 10);"});
    w->open();
    // Both forecast days reach the calendar map before removal, so its later emptying is shown by
    // removal.
    QCOMPARE(w->window().forecastMap().size(), 2);
    w->server.enqueue(ScriptedHttpServer::page("Successful"));
    // Decides the answer of the confirmation that the delete click asks for.
    w->fixture.messages.setNextAnswer(confirmed);
    w->click(w->ui()->btDelAcc);
    QVERIFY(w->answered());
    // Exactly one confirmation is asked in every row, including the declined one.
    QCOMPARE(w->messages(Kind::Confirm).size(), 1);
    // The first lines; what follows them is the failure's explanation.
    QStringList firstLines;
    for (const QString& text : w->messages(Kind::Information))
        firstLines << text.section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(firstLines, shown);
    // The confirmation plus the information messages are the only messages.
    QCOMPARE(w->messages().size(), 1 + shown.size());
    verifyAccountState(presentAfter);
    const QString left = confirmed ? "0" : "1";
    QCOMPARE(w->rows("SELECT count(*) FROM user;"), QStringList{left});
    QCOMPARE(w->rows("SELECT count(*) FROM stat;"), QStringList{confirmed ? "0" : "2"});
    QCOMPARE(w->rows("SELECT count(*) FROM forecast;"), QStringList{confirmed ? "0" : "2"});
    QCOMPARE(w->ui()->Grid1->model()->rowCount(), confirmed ? 0 : 2);
    // The calendar shows no day that is gone.
    QCOMPARE(w->window().forecastMap().size(), confirmed ? 0 : 2);
    // The journal removal empties is kept in an automatic copy, which the
    // confirmation names.
    const QDir backups(w->fixture.folder.filePath(QStringLiteral("backups")));
    // Only automatic copies named auto-*.db count, one per confirmed removal.
    const QStringList copies = backups.entryList({QStringLiteral("auto-*.db")});
    QCOMPARE(copies.size(), confirmed ? 1 : 0);
    if (confirmed) {
        QVERIFY(w->messages(Kind::Confirm)
                    .first()
                    .contains(QDir::toNativeSeparators(backups.filePath(copies.first()))));
        // The copy still holds both journal days that the removal cleared.
        TestDb copy(backups.filePath(copies.first()));
        QCOMPARE(copy.rows("SELECT count(*) FROM stat;"), QStringList{"2"});
    }
    if (!confirmed) {
        QCOMPARE(w->server.requests().size(), 0);
    } else if (reachable) {
        QCOMPARE(w->server.requests().size(), 1);
        QCOMPARE(w->server.requests().first().target, QByteArray("/scripts/resultreg.php"));
        // The removal body carries only the key and OK=DELETE, with no birthday.
        QCOMPARE(w->server.requests().first().body, "UID=" + ExchangeWindow::uid() + "&OK=DELETE");
    }
}

QTEST_MAIN(TestExchangeAccount)
#include "tst_exchange_account.moc"
