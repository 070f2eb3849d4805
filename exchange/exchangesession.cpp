// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "exchange/exchangesession.h"

#include "base/apperror.h"
#include "encoding/cp1251.h"
#include "exchange/failuretext.h"
#include "exchange/httpclient.h"
#include "identity/accountkey.h"
#include "widgets/guardedslot.h"
#include "wire/versionmark.h"
#include "wire/wireanswers.h"

#include <QUrl>

namespace {

// The percentage of a value text, or absent with the grammar's refusal added to the faults.
std::optional<int> percentOf(const QString& text, QStringList& faults)
{
    // Wire::percentValue throws AppError for a text that is no percentage; the message becomes one
    // entry in faults and the result is absent, so the caller keeps the rest of the answer and
    // shows the refusal afterwards.
    try {
        return Wire::percentValue(text);
    } catch (const AppError& e) {
        faults << e.message();
        return std::nullopt;
    }
}

// All skipped lines of an answer become a single message. It is added only when at least one line
// was skipped, so a clean answer adds nothing.
void addLineFaults(const Wire::LineFaults& lines, QStringList& faults)
{
    if (lines.any())
        faults << Wire::faultMessage(lines);
}

AccountOutcome accountOutcome(const QString& body)
{
    Wire::AccountAnswer answer = Wire::parseAccountAnswer(body);
    AccountOutcome outcome;
    outcome.birthday = answer.birthday;
    // A value that is absent leaves compatible empty with no fault. A value that is present but no
    // percentage leaves it empty and adds the grammar's refusal to faults.
    if (answer.compatible)
        outcome.compatible = percentOf(*answer.compatible, outcome.faults);
    // The parsed answer is not used after this, so the journal is moved rather than copied.
    outcome.journal = std::move(answer.journal);
    outcome.hasJournal = answer.hasJournal;
    // Line faults come after the percentage refusal, so a refused percentage is always the first
    // message.
    addLineFaults(answer.faults, outcome.faults);
    return outcome;
}

ForecastOutcome forecastOutcome(const QString& body)
{
    Wire::ForecastAnswer answer = Wire::parseForecastAnswer(body);
    ForecastOutcome outcome;
    outcome.hasResult = answer.hasResult;
    outcome.days = std::move(answer.days);
    addLineFaults(answer.faults, outcome.faults);
    return outcome;
}

} // namespace

// The default proxy source returns a default ProxySettings, which is "no proxy" until
// setProxySource replaces it.
ExchangeSession::ExchangeSession(const QString& serverAddress, const QString& productSiteAddress,
                                 QObject* parent)
    : QObject(parent), m_serverAddress(serverAddress), m_productSiteAddress(productSiteAddress),
      m_proxy([] { return ProxySettings{}; })
{
    // Registered so the outcome structs can travel through queued signal connections and QVariant.
    qRegisterMetaType<AccountOutcome>();
    qRegisterMetaType<MarkingOutcome>();
    qRegisterMetaType<ForecastOutcome>();
}

ExchangeSession::~ExchangeSession() = default;

void ExchangeSession::setProxySource(std::function<ProxySettings()> source)
{
    m_proxy = std::move(source);
}

// Stored values are used by clients built later. Clients that already exist are updated at once,
// so a change also reaches a request that is out.
void ExchangeSession::setTimeouts(std::chrono::milliseconds server,
                                  std::chrono::milliseconds productPage)
{
    m_serverTimeout = server;
    m_productPageTimeout = productPage;
    if (m_server)
        m_server->setTransferTimeout(server);
    if (m_productPage)
        m_productPage->setTransferTimeout(productPage);
}

// Built on first use and parented to the session, so it is deleted with it. Its requestDone always
// lands in serverAnswered.
HttpClient& ExchangeSession::serverClient()
{
    if (!m_server) {
        m_server = new HttpClient(m_serverTimeout, this);
        connectGuarded(m_server, &HttpClient::requestDone, this, &ExchangeSession::serverAnswered);
    }
    return *m_server;
}

HttpClient& ExchangeSession::productPageClient()
{
    if (!m_productPage) {
        m_productPage = new HttpClient(m_productPageTimeout, this);
        connectGuarded(m_productPage, &HttpClient::requestDone, this,
                       &ExchangeSession::productPageAnswered);
    }
    return *m_productPage;
}

// False before the first request, since no client exists yet.
bool ExchangeSession::isBusy() const
{
    return m_server && m_server->isBusy();
}

bool ExchangeSession::isReadingProductPage() const
{
    return m_productPage && m_productPage->isBusy();
}

// The body is only built inside post's try block. An AppError thrown while writing the body or
// making the key is therefore reported as NotSent like any other refusal.
bool ExchangeSession::createAccount(const QDateTime& birthday)
{
    return post(RequestKind::CreateAccount, Wire::kAccountPath, [&] {
        return Wire::createAccountBody(Wire::birthdayText(birthday), MakeAccountKey());
    });
}

bool ExchangeSession::deleteAccount()
{
    return post(RequestKind::DeleteAccount, Wire::kAccountPath,
                [] { return Wire::deleteAccountBody(MakeAccountKey()); });
}

namespace {

// Sized by the entry count. Each entry's date and level are added in the order given, newest
// first.
Wire::JournalTextWriter journalTextOf(const QList<Wire::JournalEntry>& newestFirst)
{
    Wire::JournalTextWriter text(newestFirst.size());
    for (const Wire::JournalEntry& row : newestFirst)
        text.addTexts(row.date, row.level);
    return text;
}

} // namespace

bool ExchangeSession::checkJournal(const QList<Wire::JournalEntry>& newestFirst)
{
    return checkJournal(journalTextOf(newestFirst));
}

bool ExchangeSession::markIncompatible(const QList<Wire::JournalEntry>& newestFirst)
{
    return markIncompatible(journalTextOf(newestFirst));
}

// The journal text is already written; only the wrapping with the account key happens at send
// time.
bool ExchangeSession::checkJournal(const Wire::JournalTextWriter& journal)
{
    return post(RequestKind::CompatibilityCheck, Wire::kCheckPath,
                [&] { return Wire::journalBody(MakeAccountKey(), journal); });
}

bool ExchangeSession::markIncompatible(const Wire::JournalTextWriter& journal)
{
    return post(RequestKind::MarkIncompatible, Wire::kMarkPath,
                [&] { return Wire::journalBody(MakeAccountKey(), journal); });
}

bool ExchangeSession::requestForecast(const QDate& dayOfMonth)
{
    return post(RequestKind::Forecast, Wire::kForecastPath,
                [&] { return Wire::forecastBody(MakeAccountKey(), Wire::monthText(dayOfMonth)); });
}

bool ExchangeSession::post(RequestKind kind, const char* path,
                           const std::function<QByteArray()>& body)
{
    // A refusal leaves the pending request, and the kind its answer is read as, alone.
    try {
        // Address, body and proxy are all produced inside the try, so a refusal from any of them
        // returns false before anything is recorded.
        serverClient().post(QUrl(m_serverAddress + QLatin1String(path)), body(), m_proxy());
    } catch (const AppError& e) {
        emit failed(kind, ExchangeFailure::NotSent, e.message());
        return false;
    }
    // Recorded only after the client took the request. A request refused because another is
    // pending cannot relabel the answer that is still on its way.
    m_lastRequest = kind;
    emit requestSent(kind);
    return true;
}

// Uses its own client and never touches m_lastRequest, so a product-page answer can never be read
// as a server answer.
bool ExchangeSession::readProductPage()
{
    try {
        productPageClient().get(QUrl(m_productSiteAddress + QLatin1String(Wire::kProductPagePath)),
                                m_proxy());
    } catch (const AppError& e) {
        emit failed(RequestKind::ProductPage, ExchangeFailure::NotSent, e.message());
        return false;
    }
    emit requestSent(RequestKind::ProductPage);
    return true;
}

bool ExchangeSession::answerCame(RequestKind kind, const HttpOutcome& outcome)
{
    // A transport error is checked first; only a request that got an answer has a status worth
    // reporting. For example, errorCode 5 gives "Post failed with error #5" followed by the
    // explanation.
    if (outcome.errorCode != 0) {
        emit failed(kind, ExchangeFailure::Transport,
                    QStringLiteral("Post failed with error #") +
                        QString::number(outcome.errorCode) + QLatin1Char('\n') +
                        FailureText::explain(outcome));
        return false;
    }
    if (outcome.status != 200) {
        // The status reason is appended directly after the number, as the outcome holds it.
        emit failed(kind, ExchangeFailure::HttpStatus,
                    QStringLiteral("Error: ") + QString::number(outcome.status) + outcome.reason +
                        QLatin1Char('\n') + FailureText::explain(outcome));
        return false;
    }
    return true;
}

void ExchangeSession::serverAnswered(const HttpOutcome& outcome)
{
    // An answer with no recorded request is read as an account creation. requestEnded goes out
    // before the outcome or failure in every case, as the header promises.
    const RequestKind kind = m_lastRequest.value_or(RequestKind::CreateAccount);
    emit requestEnded(kind);
    if (!answerCame(kind, outcome))
        return;
    // The body is decoded from Windows-1251 before the server's own error page is cut out. Such a
    // page ends as ServerError carrying its text.
    const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(outcome.body));
    if (answer.isError) {
        emit failed(kind, ExchangeFailure::ServerError, answer.text);
        return;
    }
    readAnswer(kind, answer.text);
}

void ExchangeSession::readAnswer(RequestKind kind, const QString& body)
{
    const auto refuse = [&](const QString& text) {
        emit failed(kind, ExchangeFailure::Refused, text);
    };
    // Check and marking answers skip the gate: an answer without a value is refused rather than
    // ignored.
    if (kind == RequestKind::CompatibilityCheck) {
        const std::optional<QString> value = Wire::parseCheckAnswer(body);
        QStringList faults;
        const std::optional<int> percent = value ? percentOf(*value, faults) : std::nullopt;
        if (!value)
            refuse(Wire::noResultMessage());
        else if (!percent)
            refuse(faults.value(0));
        else
            emit checkAnswered(*percent);
        return;
    }
    if (kind == RequestKind::MarkIncompatible) {
        Wire::MarkingAnswer answer = Wire::parseMarkingAnswer(body);
        // Without any percentage text the marking answer is refused. A text that is no percentage
        // still reports the days, with percent empty and a fault.
        if (!answer.percent)
            return refuse(Wire::noResultMessage());
        MarkingOutcome marking;
        marking.percent = percentOf(*answer.percent, marking.faults);
        marking.days = std::move(answer.days);
        addLineFaults(answer.faults, marking.faults);
        emit markingAnswered(marking);
        return;
    }
    // The other answers are read only when they carry a word of the exchange.
    if (!Wire::passesGate(body)) {
        // Ignored carries an empty text; the answer passes without a message.
        emit failed(kind, ExchangeFailure::Ignored, QString());
        return;
    }
    switch (kind) {
    case RequestKind::DeleteAccount:
        emit accountDeleted();
        break;
    case RequestKind::Forecast:
        emit forecastAnswered(forecastOutcome(body));
        break;
    // CreateAccount reaches this branch, as does the kind an unrecorded request falls back to.
    default:
        emit accountCreated(accountOutcome(body));
        break;
    }
}

void ExchangeSession::productPageAnswered(const HttpOutcome& outcome)
{
    emit requestEnded(RequestKind::ProductPage);
    // Only status 200 without a transport error is scanned for a published version.
    if (answerCame(RequestKind::ProductPage, outcome))
        emit productPageRead(Wire::publishedVersion(Cp1251::decode(outcome.body)));
}
