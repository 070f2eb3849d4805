// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "exchange/proxysettings.h"
#include "wire/wirerequests.h"
#include "wire/wiretypes.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class HttpClient;
struct HttpOutcome;

// The requests of the exchange, the four scripts of the server and the
// product page.
enum class RequestKind
{
    CreateAccount,
    DeleteAccount,
    CompatibilityCheck,
    MarkIncompatible,
    Forecast,
    ProductPage
};

// Why a request came to nothing.
enum class ExchangeFailure
{
    NotSent,     // refused before it went out: one is pending, the proxy port is no port
    Transport,   // no answer came: refused, cut short, timed out, too large
    HttpStatus,  // an answer with a status other than 200
    ServerError, // the server's own error page
    Refused,     // the answer's grammar refused it, so nothing of it is used
    Ignored      // no answer of the exchange at all; it has always passed in silence
};

// What the answers bring, read with the wire's grammars. `faults` holds what
// an answer carried that could not be used (skipped lines, a percentage that
// is no percentage), one message each, to be shown once the rest is kept.
struct AccountOutcome
{
    std::optional<QDateTime> birthday; // the birth date the server keeps
    std::optional<int> compatible;     // the percentage it keeps
    QList<Wire::DayLevel> journal;     // the journal it keeps, in its order
    bool hasJournal = false;           // the answer named a journal, perhaps an empty one
    QStringList faults;
};

struct MarkingOutcome
{
    std::optional<int> percent; // absent when the answer's value is no percentage
    QList<QDate> days;          // the journal days that fit worst
    QStringList faults;
};

struct ForecastOutcome
{
    bool hasResult = false; // an answer without "RESULT=" brings no days
    QList<Wire::DayLevel> days;
    QStringList faults;
};

// The program's exchange with the server: sends the requests with their wire
// bodies, keeps the one pending request of the server and its kind, reads
// each answer with its grammar and reports it. Every request either fails at
// once (failed with NotSent, said in the call) or is sent, then ends with
// requestEnded followed by exactly one outcome or failure signal.
class ExchangeSession : public QObject
{
    Q_OBJECT
public:
    // Every request waits this long at most; the product page less, it is a courtesy.
    static constexpr std::chrono::milliseconds ServerTimeout{30000};
    static constexpr std::chrono::milliseconds ProductPageTimeout{15000};

    ExchangeSession(const QString& serverAddress, const QString& productSiteAddress,
                    QObject* parent = nullptr);
    ~ExchangeSession() override;

    // The proxy of the moment, asked for before every request; none by default.
    void setProxySource(std::function<ProxySettings()> source);
    void setTimeouts(std::chrono::milliseconds server, std::chrono::milliseconds productPage);

    // Each returns false, having reported failed(kind, NotSent, text), when
    // the request could not go out; the pending request then stays as it was.
    bool createAccount(const QDateTime& birthday);
    bool deleteAccount();
    bool checkJournal(const QList<Wire::JournalEntry>& newestFirst);
    bool markIncompatible(const QList<Wire::JournalEntry>& newestFirst);
    // The same with the journal's text written already, as a long journal is.
    bool checkJournal(const Wire::JournalTextWriter& journal);
    bool markIncompatible(const Wire::JournalTextWriter& journal);
    bool requestForecast(const QDate& dayOfMonth);
    // The product page runs beside the server's request, never two at a time.
    bool readProductPage();

    // A request to the server is out and its answer not yet reported.
    bool isBusy() const;
    bool isReadingProductPage() const;
    // The request to the server that is out, or that went out last.
    std::optional<RequestKind> lastRequest() const { return m_lastRequest; }

signals:
    // A request went out; its end comes later through the event loop.
    void requestSent(RequestKind kind);
    // Its answer came (or it failed), before the outcome is reported.
    void requestEnded(RequestKind kind);

    void accountCreated(const AccountOutcome& outcome);
    void accountDeleted();
    void checkAnswered(int percent);
    void markingAnswered(const MarkingOutcome& outcome);
    void forecastAnswered(const ForecastOutcome& outcome);
    // The product page came; the version it publishes, if it names one.
    void productPageRead(const std::optional<QString>& publishedVersion);
    // The text says what happened (and, for the network, what to do) as the user reads it.
    void failed(RequestKind kind, ExchangeFailure failure, const QString& text);

private:
    bool post(RequestKind kind, const char* path, const std::function<QByteArray()>& body);
    HttpClient& serverClient();
    HttpClient& productPageClient();
    void serverAnswered(const HttpOutcome& outcome);
    void productPageAnswered(const HttpOutcome& outcome);
    // Whether the outcome is an answer to read; otherwise its failure is reported.
    bool answerCame(RequestKind kind, const HttpOutcome& outcome);
    void readAnswer(RequestKind kind, const QString& body);

    QString m_serverAddress;
    QString m_productSiteAddress;
    std::function<ProxySettings()> m_proxy;
    std::chrono::milliseconds m_serverTimeout = ServerTimeout;
    std::chrono::milliseconds m_productPageTimeout = ProductPageTimeout;
    // Built on their first request: the network stack they bring up is not
    // needed before that.
    HttpClient* m_server = nullptr;
    HttpClient* m_productPage = nullptr;
    std::optional<RequestKind> m_lastRequest;
};

Q_DECLARE_METATYPE(AccountOutcome)
Q_DECLARE_METATYPE(MarkingOutcome)
Q_DECLARE_METATYPE(ForecastOutcome)
