// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "exchange/proxysettings.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <chrono>

class QNetworkReply;

// Where a request went, as the user would name it.
struct RequestRoute
{
    QString server;         // "host:port" of the server asked
    QString proxy;          // "host:port" of the proxy it went through; empty when direct
    int timeoutSeconds = 0; // how long it was allowed to take
};

// What was wrong with the server's certificate when the secure connection
// was refused for it; the user is told which, since each has its own remedy.
enum class CertificateFault
{
    None,
    OtherName, // issued for a name other than the one in the address
    Expired,
    NotYetValid, // mostly a clock set wrong on this computer
    Untrusted,   // self-signed, or by an authority the system does not trust
    Other,
};

// How one request ended. A transport failure (refused, reset, cut short,
// timed out, too large) has no status line and a non-zero error code; any
// answer with a status line has errorCode 0, whatever the status.
struct HttpOutcome
{
    quint16 errorCode = 0;
    int status = 0;
    QString reason;
    QByteArray body;
    RequestRoute route;
    // Set when the failure is a refused secure connection.
    CertificateFault certificate = CertificateFault::None;
};

// One asynchronous HTTP client: at most one request outstanding, the proxy
// of the moment on every request, the browser-like headers the exchange
// server has always seen, and a transfer time-out so a server that never
// answers cannot keep the client busy for the rest of the run. An https
// address is checked against the system's certificates, and a certificate
// that does not pass ends the request: there is no way around it.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    // Answers larger than this end as a transport failure.
    static constexpr qint64 MaxAnswerBytes = 4 * 1024 * 1024;
    // The error code of an answer cut off at MaxAnswerBytes.
    static constexpr quint16 AnswerTooLargeCode = 0xFFFF;

    explicit HttpClient(std::chrono::milliseconds transferTimeout, QObject* parent = nullptr);
    ~HttpClient() override;

    bool isBusy() const { return !m_reply.isNull(); }
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Both throw AppError "HTTP component is busy" (and a line of what to do)
    // while a request is outstanding, leaving it undisturbed, and AppError for
    // a proxy port that is not a port number.
    void post(const QUrl& url, const QByteArray& body, const ProxySettings& proxy);
    void get(const QUrl& url, const ProxySettings& proxy);

signals:
    // Always delivered later through the event loop, never from post()/get().
    void requestDone(const HttpOutcome& outcome);

private:
    QNetworkRequest prepare(const QUrl& url, const ProxySettings& proxy);
    void watch(QNetworkReply* reply);
    void readSome();
    void finish();

    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    RequestRoute m_route;
    bool m_tooLarge = false;
    CertificateFault m_certificate = CertificateFault::None;
    std::chrono::milliseconds m_timeout;
    QTimer m_deadline; // the whole request, however slowly the bytes come
};
