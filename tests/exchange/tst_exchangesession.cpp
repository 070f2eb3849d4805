// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The exchange without any window: the session against the real
// selvane-server process on a database of its own, and against a scripted
// server for the answers the real one never gives. Every report the session
// makes is written down as a line, so a case reads as what was reported.
#include "base/daytext.h"
#include "exchange/exchangesession.h"
#include "identity/accountkey.h"
#include "scriptedhttpserver.h"
#include "serverprocess.h"
#include "skiporfail.h"
#include "testdb.h"
#include "truecycle.h"

#include <QNetworkReply>
#include <QTcpServer>
#include <QtTest>
#include <memory>
#include <utility>

using namespace std::chrono_literals;
using Reply = ScriptedHttpServer::Reply;

// Lets RequestKind serve as a column type in the QTest data tables built by addKindRows and
// answerTheGrammarRefuses_data.
Q_DECLARE_METATYPE(RequestKind)

namespace {

const QDateTime kBirth(QDate(1990, 5, 10), QTime(13, 45));
// The text the session gives when a request is asked for while another is pending;
// secondRequestWhilePending expects it after "not sent: ".
const QString kBusy =
    QStringLiteral("HTTP component is busy\nДождитесь ответа на предыдущий запрос.");

QString iso(const QDate& day)
{
    return DayText::format(day);
}

// Indexes the array by the enum's integer value, so the names must follow the order of
// RequestKind's enumerators, one entry for each kind.
QString kindName(RequestKind kind)
{
    static const char* const names[] = {"create",  "delete",   "check",
                                        "marking", "forecast", "product page"};
    return QLatin1String(names[int(kind)]);
}

// Indexed the same way as kindName, so the names must follow the order of ExchangeFailure's
// enumerators.
QString failureName(ExchangeFailure failure)
{
    static const char* const names[] = {"not sent",     "transport", "status",
                                        "server error", "refused",   "ignored"};
    return QLatin1String(names[int(failure)]);
}

// Gives an empty string when there are no faults, so a clean report line has no tail; otherwise it
// joins them, so two faults a and b give " faults: a | b".
QString faultsText(const QStringList& faults)
{
    return faults.isEmpty() ? QString() : QStringLiteral(" faults: ") + faults.join(u" | ");
}

// Prints an absent value as "-", an int as a decimal, and anything else through toString in the
// server's date-time layout. One helper thus serves both the percentages and the birthday.
template <typename T> QString orDash(const std::optional<T>& value)
{
    if (!value)
        return QStringLiteral("-");
    if constexpr (std::is_same_v<T, int>)
        return QString::number(*value);
    else
        return value->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Every report of the session as one line, in the order made.
class Reports
{
public:
    // Each slot appends one line, in the order the session emits. Its context object is the
    // session, so the connections end when the session is destroyed. Outcome structs are also kept
    // for cases that check more than the line.
    explicit Reports(ExchangeSession& session)
    {
        QObject::connect(&session, &ExchangeSession::requestSent, &session,
                         [this](RequestKind kind) { lines << "sent " + kindName(kind); });
        QObject::connect(&session, &ExchangeSession::requestEnded, &session,
                         [this](RequestKind kind) { lines << "ended " + kindName(kind); });
        QObject::connect(&session, &ExchangeSession::accountCreated, &session,
                         [this](const AccountOutcome& o) {
                             account = o;
                             // An absent journal prints "-" and a present one its entry count, so
                             // "journal 25" means twenty-five days came back.
                             lines << QStringLiteral("account birthday %1 compatible %2 journal %3")
                                              .arg(orDash(o.birthday), orDash(o.compatible),
                                                   o.hasJournal ? QString::number(o.journal.size())
                                                                : QStringLiteral("-")) +
                                          faultsText(o.faults);
                         });
        QObject::connect(&session, &ExchangeSession::accountDeleted, &session,
                         [this] { lines << QStringLiteral("deleted"); });
        QObject::connect(&session, &ExchangeSession::checkAnswered, &session,
                         [this](int percent) { lines << "check " + QString::number(percent); });
        QObject::connect(&session, &ExchangeSession::markingAnswered, &session,
                         [this](const MarkingOutcome& o) {
                             marking = o;
                             QStringList days;
                             for (const QDate& day : o.days)
                                 days << iso(day);
                             lines << QStringLiteral("marking %1 days %2")
                                              .arg(orDash(o.percent), days.join(u' ')) +
                                          faultsText(o.faults);
                         });
        QObject::connect(&session, &ExchangeSession::forecastAnswered, &session,
                         [this](const ForecastOutcome& o) {
                             forecast = o;
                             QStringList days;
                             for (const Wire::DayLevel& day : o.days)
                                 days << iso(day.day) + u'=' + QString::number(day.level);
                             // A forecast with no result still gives its own line, so a row can
                             // tell a passed gate without RESULT= apart from a failure.
                             lines << (o.hasResult ? QStringLiteral("forecast ") + days.join(u' ')
                                                   : QStringLiteral("forecast without result")) +
                                          faultsText(o.faults);
                         });
        QObject::connect(&session, &ExchangeSession::productPageRead, &session,
                         [this](const std::optional<QString>& version) {
                             lines << "product page " + version.value_or(QStringLiteral("-"));
                         });
        QObject::connect(&session, &ExchangeSession::failed, &session,
                         [this](RequestKind kind, ExchangeFailure failure, const QString& text) {
                             lines << QStringLiteral("failed %1, %2: %3")
                                          .arg(kindName(kind), failureName(failure), text);
                         });
    }

    // Waits for the end of the request and the report after it; the lines since the last take.
    QStringList take(int timeoutMs = 30000)
    {
        // The wait ends once an "ended" line is followed by at least one more line, which is the
        // report after the end. Scanning starts at size - 2 for that reason: an "ended" line that
        // stands last does not count yet.
        const bool ended = QTest::qWaitFor(
            [&] {
                for (qsizetype i = lines.size() - 2; i >= 0; --i)
                    if (lines[i].startsWith(QLatin1String("ended ")))
                        return true;
                return false;
            },
            timeoutMs);
        // A timeout only warns and still returns what came, so the case's own comparison fails and
        // prints the lines.
        if (!ended)
            qWarning("no report came: %s", qPrintable(lines.join(u'\n')));
        // Empties the list, so the next take sees only the reports made after this one.
        return std::exchange(lines, {});
    }

    QStringList lines;
    AccountOutcome account;
    MarkingOutcome marking;
    ForecastOutcome forecast;
};

// A port nobody listens on at this moment.
quint16 freePort()
{
    // Binding to port 0 lets the system choose a free port. The probe closes it on return, so a
    // connection there is refused. Returns 0 when listening fails.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QList<Wire::JournalEntry> entries(const QList<TrueCycle::Day>& newestFirst)
{
    QList<Wire::JournalEntry> rows;
    for (const TrueCycle::Day& d : newestFirst)
        rows.append({iso(d.day), QString::number(d.level)});
    return rows;
}

// Sends the request of the kind with plain values.
bool send(ExchangeSession& session, RequestKind kind)
{
    // One fixed journal entry and a fixed date are enough, since these cases look at how a request
    // is reported, not at what the server makes of it.
    const QList<Wire::JournalEntry> journal{{QStringLiteral("2011-03-07"), QStringLiteral("100")}};
    switch (kind) {
    case RequestKind::CreateAccount:
        return session.createAccount(kBirth);
    case RequestKind::DeleteAccount:
        return session.deleteAccount();
    case RequestKind::CompatibilityCheck:
        return session.checkJournal(journal);
    case RequestKind::MarkIncompatible:
        return session.markIncompatible(journal);
    case RequestKind::Forecast:
        return session.requestForecast(QDate(2012, 4, 17));
    case RequestKind::ProductPage:
        return session.readProductPage();
    }
    // Reached only for a value outside the enumerators, which is reported as not sent.
    return false;
}

// One row per request kind, named with kindName, for the cases that must hold for every kind.
void addKindRows()
{
    QTest::addColumn<RequestKind>("kind");
    for (RequestKind kind :
         {RequestKind::CreateAccount, RequestKind::DeleteAccount, RequestKind::CompatibilityCheck,
          RequestKind::MarkIncompatible, RequestKind::Forecast, RequestKind::ProductPage})
        QTest::newRow(qPrintable(kindName(kind))) << kind;
}

} // namespace

class TestExchangeSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeLifeOfAnAccount();
    void forecastBeforeACheckIsTheServersError();
    void productPageNamesThePublishedVersion();
    void serverNotRunning_data() { addKindRows(); }
    void serverNotRunning();
    void secondRequestWhilePending_data() { addKindRows(); }
    void secondRequestWhilePending();
    void proxyPortThatIsNoPort();
    void answerTheGrammarRefuses_data();
    void answerTheGrammarRefuses();

private:
    // A session on the real server, or on the address given.
    ExchangeSession& open(const QString& address = {})
    {
        // Replaces any earlier session together with its Reports. The new Reports connects before
        // any request is sent, so no report is missed.
        const QString to = address.isEmpty() ? m_server->address() : address;
        m_session = std::make_unique<ExchangeSession>(to, to);
        m_reports = std::make_unique<Reports>(*m_session);
        return *m_session;
    }
    QStringList serverRows(const QString& sql) const
    {
        return TestDb(m_server->databasePath()).rows(sql);
    }
    QString diagnosis() { return m_server->log(); }

    std::unique_ptr<ServerProcess> m_server;
    // Declared after the servers: the session goes before them.
    std::unique_ptr<ExchangeSession> m_session;
    // Connected to the session's signals; cleanup resets it first.
    std::unique_ptr<Reports> m_reports;
};

void TestExchangeSession::initTestCase()
{
    if (ServerProcess::program().isEmpty())
        SKIP_OR_FAIL("selvane-server is not built in this tree");
}

// Each case gets a fresh server process and database, so no account made by one case is seen by
// the next.
void TestExchangeSession::init()
{
    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start({QStringLiteral("--published-version"), QStringLiteral("9.8.7.6")}),
             qPrintable(m_server->errorText()));
}

// Takes things down in the reverse of their making in init and open: the reports, then the
// session, then the server process.
void TestExchangeSession::cleanup()
{
    m_reports.reset();
    m_session.reset();
    m_server.reset();
}

// Create, check, forecast, mark, find again, delete: each answer read as the
// request it answers, and both ends agreeing on what was kept.
void TestExchangeSession::wholeLifeOfAnAccount()
{
    ExchangeSession& session = open();
    Reports& reports = *m_reports;
    // The case expects the uid the server stores to equal this key.
    const QString key = MakeAccountKey();
    const QString serverBirth = kBirth.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    QVERIFY(session.createAccount(kBirth));
    QVERIFY(session.isBusy());
    QCOMPARE(session.lastRequest(), std::optional(RequestKind::CreateAccount));
    // A new account comes back with no field set, each printed as "-", and the server stores a
    // compatibility of 0.
    QCOMPARE(reports.take(), (QStringList{"sent create", "ended create",
                                          "account birthday - compatible - journal -"}));
    QVERIFY(!session.isBusy());
    QCOMPARE(serverRows(QStringLiteral("SELECT uid, birthday, compatible FROM account;")),
             QStringList{key + u'|' + serverBirth + QStringLiteral("|0")});

    // Twenty-five days from the test's model of the cycle, ending two days ago. A journal that
    // fits the birth date should score at least 90.
    QList<TrueCycle::Day> days =
        TrueCycle::journal(kBirth.date(), QDate::currentDate().addDays(-2), 25);
    QVERIFY(session.checkJournal(entries(days)));
    QStringList lines = reports.take();
    // Three lines: sent, ended and the answer.
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.last().startsWith(QStringLiteral("check ")), qPrintable(diagnosis()));
    const int checked = lines.last().mid(6).toInt();
    QVERIFY2(checked >= 90, qPrintable(lines.last()));
    // The server keeps the percentage it answered.
    QCOMPARE(serverRows(QStringLiteral("SELECT compatible FROM account;")),
             QStringList{QString::number(checked)});

    QVERIFY(session.requestForecast(QDate::currentDate()));
    lines = reports.take();
    // value(2) gives an empty string when fewer lines came, so a short list fails the check and
    // prints the lines instead of indexing past the end. "forecast 2" asks that at least one day
    // follows, since each day begins with its year.
    QVERIFY2(lines.value(2).startsWith(QStringLiteral("forecast 2")), qPrintable(lines.join('\n')));
    QVERIFY(!reports.forecast.days.isEmpty());
    for (const Wire::DayLevel& d : reports.forecast.days) {
        QCOMPARE(d.day.month(), QDate::currentDate().month());
        // Each level must agree with the model: 85 or more exactly on the days the model counts as
        // lucky.
        QCOMPARE(d.level >= 85, TrueCycle::luck(kBirth.date(), d.day) > 0);
    }

    // Three days turned into their opposites are the ones that fit worst.
    QStringList flipped;
    // clearestExtremes returns indexes into days. Flipping a level L to 100 - L, for example 90 to
    // 10, makes those days contradict the model, so the marking should name exactly these days and
    // its percentage should fall below the check's.
    for (int entry : TrueCycle::clearestExtremes(kBirth.date(), days, 3)) {
        days[entry].level = 100 - days[entry].level;
        flipped << iso(days[entry].day);
    }
    QVERIFY(session.markIncompatible(entries(days)));
    lines = reports.take();
    QCOMPARE(lines.size(), 3);
    QVERIFY(reports.marking.percent && *reports.marking.percent < checked);
    QStringList marked;
    for (const QDate& day : reports.marking.days)
        marked << iso(day);
    std::sort(marked.begin(), marked.end());
    std::sort(flipped.begin(), flipped.end());
    QCOMPARE(marked, flipped);
    QVERIFY(reports.marking.faults.isEmpty());

    // Asked for again, the account comes back as the server keeps it.
    QVERIFY(session.createAccount(QDateTime(QDate(2000, 1, 1), QTime(0, 0))));
    lines = reports.take();
    // The birth date is the first one, not the 2000 date just sent, and compatibility is the
    // marking's percentage; all 25 days are kept.
    QCOMPARE(lines.value(2), QStringLiteral("account birthday %1 compatible %2 journal 25")
                                 .arg(kBirth.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                 .arg(*reports.marking.percent));
    QStringList kept;
    for (const Wire::DayLevel& d : reports.account.journal)
        kept << iso(d.day) + u'|' + QString::number(d.level);
    QStringList sent;
    for (const TrueCycle::Day& d : days)
        sent << iso(d.day) + u'|' + QString::number(d.level);
    // Both sides are sorted because only the set of days matters, not the order the server sends
    // them in.
    std::sort(kept.begin(), kept.end());
    std::sort(sent.begin(), sent.end());
    QCOMPARE(kept, sent);

    QVERIFY(session.deleteAccount());
    QCOMPARE(reports.take(), (QStringList{"sent delete", "ended delete", "deleted"}));
    // Deleting the account also removes its journal rows.
    QCOMPARE(serverRows(QStringLiteral("SELECT * FROM account;")), QStringList());
    QCOMPARE(serverRows(QStringLiteral("SELECT * FROM journal;")), QStringList());
}

// A new account has not been checked yet. The server answers a forecast with an error page, which
// the session reports as a server error carrying the server's wording.
void TestExchangeSession::forecastBeforeACheckIsTheServersError()
{
    ExchangeSession& session = open();
    QVERIFY(session.createAccount(kBirth));
    m_reports->take();
    QVERIFY(session.requestForecast(QDate::currentDate()));
    const QStringList lines = m_reports->take();
    QVERIFY2(lines.value(2).startsWith(QStringLiteral("failed forecast, server error: Error")) &&
                 lines.value(2).contains(QStringLiteral("Проверить")),
             qPrintable(lines.join(u'\n')));
}

void TestExchangeSession::productPageNamesThePublishedVersion()
{
    ExchangeSession& session = open();
    QVERIFY(session.readProductPage());
    // Reading the product page is tracked apart from the busy state of the exchange requests.
    QVERIFY(session.isReadingProductPage() && !session.isBusy());
    QCOMPARE(m_reports->take(),
             (QStringList{"sent product page", "ended product page", "product page 9.8.7.6"}));
    // The product page is no request to the server: none is pending or was sent.
    QCOMPARE(session.lastRequest(), std::nullopt);
}

void TestExchangeSession::serverNotRunning()
{
    QFETCH(RequestKind, kind);
    // freePort gives a port nothing listens on, so every kind ends in a refused connection,
    // reported as a transport failure naming the server.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(freePort());
    ExchangeSession& session = open(QStringLiteral("http://") + server);
    QVERIFY(send(session, kind));
    const QString name = kindName(kind);
    QCOMPARE(m_reports->take(),
             (QStringList{"sent " + name, "ended " + name,
                          QStringLiteral("failed %1, transport: Post failed with error #%2\n"
                                         "Сервер %3 не отвечает: соединение отклонено. Проверьте "
                                         "адрес сервера и подключение к сети.")
                              .arg(name)
                              .arg(int(QNetworkReply::ConnectionRefusedError))
                              .arg(server)}));
    QVERIFY(!session.isBusy() && !session.isReadingProductPage());
}

// The one pending request keeps its kind: a second one of any kind is refused
// at once, and the answer that comes is read as the first request's.
void TestExchangeSession::secondRequestWhilePending()
{
    QFETCH(RequestKind, kind);
    ExchangeSession& session = open();
    // A product page row waits on a product page read; every other row waits on an account
    // creation.
    const RequestKind first =
        kind == RequestKind::ProductPage ? RequestKind::ProductPage : RequestKind::CreateAccount;
    QVERIFY(send(session, first));
    QVERIFY(!send(session, kind));
    // The refusal comes at once, before any answer, so only the first request's sent line comes
    // before it.
    QCOMPARE(m_reports->lines, (QStringList{"sent " + kindName(first),
                                            "failed " + kindName(kind) + ", not sent: " + kBusy}));
    m_reports->lines.clear();
    // The product page is no exchange request, so lastRequest is checked only for the other kinds.
    if (first != RequestKind::ProductPage)
        QCOMPARE(session.lastRequest(), std::optional(first));
    const QStringList lines = m_reports->take();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), "ended " + kindName(first));
    QVERIFY2(lines.last().startsWith(first == RequestKind::ProductPage
                                         ? QStringLiteral("product page 9.8.7.6")
                                         : QStringLiteral("account ")),
             qPrintable(lines.last()));
    // Once the answer is in, the next request goes out.
    QVERIFY(send(session, kind));
    // Waits out this request as well, so no request is left pending when cleanup runs.
    m_reports->take();
}

void TestExchangeSession::proxyPortThatIsNoPort()
{
    ExchangeSession& session = open();
    // A port that is not a number stops the request before anything is sent: both calls return
    // false, and the session records no request.
    session.setProxySource([] {
        return ProxySettings{true, QStringLiteral("127.0.0.1"), QStringLiteral("80a"), {}, {}};
    });
    QVERIFY(!session.checkJournal(QList<Wire::JournalEntry>{}));
    QVERIFY(!session.readProductPage());
    QCOMPARE(m_reports->lines,
             (QStringList{"failed check, not sent: Неверный порт прокси-сервера: «80a»",
                          "failed product page, not sent: Неверный порт прокси-сервера: «80a»"}));
    QCOMPARE(session.lastRequest(), std::nullopt);
}

void TestExchangeSession::answerTheGrammarRefuses_data()
{
    QTest::addColumn<RequestKind>("kind");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("report");
    const QString noResult =
        QStringLiteral("В ответе сервера нет результата («RESULT=»); ничего не сохранено.");
    const QString skipped =
        QStringLiteral("Сервер прислал строки, которые не удалось прочитать, они пропущены (1). "
                       "Первая из них: «%1»");
    using enum RequestKind;
    // Each row queues one scripted answer and names the third report line it should produce. A bad
    // percentage is refused outright, while marking, forecast and account answers keep what parses
    // and list the rest as faults.
    QTest::newRow("check, no number")
        << CompatibilityCheck << QByteArray("RESULT=abc")
        << "failed check, refused: 'abc' is not a valid integer value";
    QTest::newRow("check, over 100") << CompatibilityCheck << QByteArray("RESULT=101")
                                     << "failed check, refused: '101' is not a valid integer value";
    QTest::newRow("check, no RESULT=")
        << CompatibilityCheck << QByteArray("Successful") << "failed check, refused: " + noResult;
    QTest::newRow("marking, no RESULT=")
        << MarkIncompatible << QByteArray("2011-03-07 x") << "failed marking, refused: " + noResult;
    // The percentage fails to parse, yet the valid day is kept. The impossible date counts as one
    // skipped line and is quoted in the fault.
    QTest::newRow("marking, percentage no number, days kept")
        << MarkIncompatible << QByteArray("RESULT=5x\n2011-03-07 x\n2011-02-30 y")
        << "marking - days 2011-03-07 faults: '5x' is not a valid integer value | " +
               skipped.arg("2011-02-30 y");
    QTest::newRow("forecast, a day that is no day")
        << Forecast << QByteArray("RESULT=2012-04-01;75\n2012-04-31;5")
        << "forecast 2012-04-01=75 faults: " + skipped.arg("2012-04-31;5");
    QTest::newRow("forecast, gate passed without RESULT=")
        << Forecast << QByteArray("Successful") << "forecast without result";
    QTest::newRow("account, percentage no number")
        << CreateAccount << QByteArray("Exist\nBD=1990-05-10 13:45:00\nCO=x1")
        << "account birthday 1990-05-10 13:45:00 compatible - journal - faults: 'x1' is not a "
           "valid integer value";
    // An answer containing nothing the exchange knows is reported as ignored, with empty text.
    QTest::newRow("account, nothing of the exchange")
        << CreateAccount << QByteArray("Welcome") << "failed create, ignored: ";
    QTest::newRow("delete, nothing of the exchange")
        << DeleteAccount << QByteArray("Welcome") << "failed delete, ignored: ";
    QTest::newRow("the server's error page")
        << CompatibilityCheck << QByteArray("Error: no such account")
        << "failed check, server error: Error: no such account";
}

void TestExchangeSession::answerTheGrammarRefuses()
{
    QFETCH(RequestKind, kind);
    QFETCH(QByteArray, answer);
    QFETCH(QString, report);
    ScriptedHttpServer scripted;
    scripted.enqueue(ScriptedHttpServer::page(answer));
    ExchangeSession& session = open(scripted.address());
    // Short timeouts keep a row from hanging on the scripted server, well inside the 10-second
    // wait below.
    session.setTimeouts(5s, 5s);
    QVERIFY(send(session, kind));
    // value(2) is the report that comes after the sent and ended lines.
    QCOMPARE(m_reports->take(10000).value(2), report);
    // The session is dropped here, while the scripted server still exists, so it never outlives
    // the server it talks to.
    m_session.reset();
}

QTEST_GUILESS_MAIN(TestExchangeSession)
#include "tst_exchangesession.moc"
