// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "exchange/httpclient.h"

#include "base/apperror.h"
#include "exchange/failuretext.h"
#include "widgets/guardedslot.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#if QT_CONFIG(ssl)
#include <QSslError>
#endif

namespace {

QNetworkProxy proxyFor(const ProxySettings& settings)
{
    // An explicit "no proxy" keeps an http_proxy of the environment from
    // rerouting a request the user sent direct.
    if (!settings.useProxy || settings.host.trimmed().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    bool ok = false;
    const ushort port = settings.port.trimmed().toUShort(&ok);
    if (!ok || port == 0)
        throw AppError(QStringLiteral("Неверный порт прокси-сервера: «%1»").arg(settings.port));
    return QNetworkProxy(QNetworkProxy::HttpProxy, settings.host.trimmed(), port, settings.login,
                         settings.password);
}

// Qt reports errors of two kinds on a reply that has a status line: the
// status itself (404, 500, a proxy's 407) and a failure of the connection
// after the status line came (cut short, timed out). Only the latter is a
// transport failure; the answer it leaves behind is incomplete.
bool failedBelowHttp(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return false;
    return (error >= QNetworkReply::ConnectionRefusedError &&
            error <= QNetworkReply::UnknownNetworkError) ||
           (error >= QNetworkReply::ProxyConnectionRefusedError &&
            error <= QNetworkReply::UnknownProxyError);
}

#if QT_CONFIG(ssl)
CertificateFault faultOf(const QSslError& error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return CertificateFault::Untrusted;
    case QSslError::CertificateExpired:
        return CertificateFault::Expired;
    case QSslError::CertificateNotYetValid:
        return CertificateFault::NotYetValid;
    case QSslError::HostNameMismatch:
        return CertificateFault::OtherName;
    default:
        return CertificateFault::Other;
    }
}

// The one fault the user is told of when there are several. A certificate
// nobody vouches for says nothing trustworthy about its dates or names, so
// that comes first; a name fits only a certificate still valid.
CertificateFault certificateFault(const QList<QSslError>& errors)
{
    constexpr CertificateFault order[] = {CertificateFault::Untrusted, CertificateFault::Expired,
                                          CertificateFault::NotYetValid,
                                          CertificateFault::OtherName, CertificateFault::Other};
    for (const CertificateFault fault : order)
        for (const QSslError& error : errors)
            if (faultOf(error) == fault)
                return fault;
    return CertificateFault::None;
}
#endif

} // namespace

HttpClient::HttpClient(std::chrono::milliseconds transferTimeout, QObject* parent)
    : QObject(parent), m_timeout(transferTimeout)
{
    // Qt's transfer time-out only counts silence; a server that trickles a
    // byte now and then would keep the client busy for good without a deadline.
    m_deadline.setSingleShot(true);
    connectGuarded(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_reply)
            m_reply->abort();
    });
}

HttpClient::~HttpClient()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QNetworkRequest HttpClient::prepare(const QUrl& url, const ProxySettings& proxy)
{
    if (isBusy())
        throw AppError(QStringLiteral("HTTP component is busy\n") + FailureText::busy());
    const QNetworkProxy route = proxyFor(proxy);
    m_manager.setProxy(route);
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    m_route.server = url.host() + QLatin1Char(':') + QString::number(url.port(defaultPort));
    m_route.proxy = route.type() == QNetworkProxy::NoProxy
                        ? QString()
                        : route.hostName() + QLatin1Char(':') + QString::number(route.port());
    // Whole seconds, as the user is told of them.
    m_route.timeoutSeconds = int((m_timeout.count() + 999) / 1000);
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; ICS)");
    request.setRawHeader("Accept", "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(m_timeout.count()));
    return request;
}

void HttpClient::post(const QUrl& url, const QByteArray& body, const ProxySettings& proxy)
{
    QNetworkRequest request = prepare(url, proxy);
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
    watch(m_manager.post(request, body));
}

void HttpClient::get(const QUrl& url, const ProxySettings& proxy)
{
    watch(m_manager.get(prepare(url, proxy)));
}

void HttpClient::watch(QNetworkReply* reply)
{
    m_reply = reply;
    m_body.clear();
    m_tooLarge = false;
    m_certificate = CertificateFault::None;
    m_deadline.start(m_timeout);
    connectGuarded(reply, &QNetworkReply::readyRead, this, &HttpClient::readSome);
#if QT_CONFIG(ssl)
    // Only noted: nothing here ignores the errors, so the request then fails.
    connectGuarded(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
        m_certificate = certificateFault(errors);
    });
#endif
    // Queued, so a reply that fails at once still reports through the event loop.
    connectGuarded(reply, &QNetworkReply::finished, this, &HttpClient::finish,
                   Qt::QueuedConnection);
}

void HttpClient::readSome()
{
    if (!m_reply || m_tooLarge || !m_reply->isOpen())
        return;
    m_body += m_reply->read(MaxAnswerBytes + 1 - m_body.size());
    if (m_body.size() > MaxAnswerBytes) {
        m_tooLarge = true;
        m_reply->abort();
    }
}

void HttpClient::finish()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    m_deadline.stop();
    readSome();
    HttpOutcome outcome;
    outcome.route = m_route;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_tooLarge) {
        outcome.errorCode = AnswerTooLargeCode;
    } else if (!status.isValid() || failedBelowHttp(reply->error())) {
        // No status line came back, or the answer broke off after it.
        outcome.errorCode = reply->error() == QNetworkReply::NoError
                                ? quint16(QNetworkReply::UnknownNetworkError)
                                : quint16(reply->error());
        if (reply->error() == QNetworkReply::SslHandshakeFailedError)
            outcome.certificate = m_certificate;
    } else {
        outcome.status = status.toInt();
        outcome.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        outcome.body = std::move(m_body);
    }
    m_body.clear();
    m_reply = nullptr;
    reply->deleteLater();
    emit requestDone(outcome);
}
