// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/http/httpdaemon.h"

#include "base/apperror.h"
#include "server/http/connectionwatch.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>

namespace {

// Bodies up to this many times the limit are read to their end and thrown away
// before the refusal; past that the connection is closed.
constexpr std::size_t kDiscardFactor = 4;
// Per connection: the header and MHD's buffers; bodies are kept by us.
constexpr std::size_t kConnectionMemory = 32 * 1024;

// One request on its way in, then on its way out.
struct Pending
{
    explicit Pending(std::atomic<std::size_t>& budget) : budget(budget) {}
    ~Pending() { release(); }
    void release()
    {
        budget -= reserved;
        reserved = 0;
    }

    std::atomic<std::size_t>& budget;
    std::size_t reserved = 0; // bytes of body counted against the budget
    QByteArray body;
    bool tooLarge = false;
    bool overBudget = false;
    std::size_t discarded = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    // Once the handler has the request: its answer, and whether the connection
    // waits for it suspended.
    bool handed = false;
    std::mutex mutex;
    std::optional<HttpResponse> response;
    bool suspended = false;
};

MHD_Result queue(MHD_Connection* connection, const HttpResponse& response)
{
    MHD_Response* r = MHD_create_response_from_buffer(std::size_t(response.body.size()),
                                                      const_cast<char*>(response.body.constData()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r)
        return MHD_NO;
    std::unique_ptr<MHD_Response, decltype(&MHD_destroy_response)> owned(r, MHD_destroy_response);
    if (!response.contentType.isEmpty())
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.constData());
    return MHD_queue_response(connection, unsigned(response.status), r);
}

// The method as sent. The library hands it over as a C string, which would
// read "POST\0XYZ" as POST; it ends where the path begins, one blank before.
QByteArray exactMethod(const char* method, const char* url)
{
    const std::size_t length = std::strlen(method);
    if (url != method + length + 1)
        return QByteArray(method, qsizetype(length)) + '\0';
    return QByteArray(method, qsizetype(length));
}

ConnectionWatch::Connection* watched(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionWatch::Connection*>(info->socket_context) : nullptr;
}

QHostAddress clientOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    return info && info->client_addr ? QHostAddress(info->client_addr) : QHostAddress();
}

QByteArray peerOf(MHD_Connection* connection)
{
    const QHostAddress client = clientOf(connection);
    return client.isNull() ? QByteArray("?") : client.toString().toLatin1();
}

} // namespace

struct HttpDaemonCallbacks
{
    static MHD_Result respond(HttpDaemon& daemon, MHD_Connection* connection, const char* url,
                              const char* method, Pending& pending)
    {
        HttpRequest request;
        request.method = exactMethod(method, url);
        request.path = url;
        request.body = std::move(pending.body);
        request.bodyTooLarge = pending.tooLarge;
        request.bodyOverBudget = pending.overBudget;
        request.started = pending.started;
        request.client = clientOf(connection);
        pending.handed = true;
        ++daemon.m_unanswered;
        if (ConnectionWatch::Connection* watch = watched(connection))
            daemon.m_watch->answering(watch);
        Pending* answerTo = &pending;
        HttpResponder responder = [connection, answerTo](HttpResponse response) {
            std::lock_guard lock(answerTo->mutex);
            if (answerTo->response)
                return;
            answerTo->response = std::move(response);
            if (answerTo->suspended) {
                answerTo->suspended = false;
                MHD_resume_connection(connection);
            }
        };
        try {
            daemon.m_handler(std::move(request), responder);
        } catch (...) {
            // Nothing may unwind into the C library.
            responder({500, QByteArrayLiteral("internal error"), QByteArrayLiteral("text/plain")});
        }
        return answerOrWait(connection, pending);
    }

    // The answer when there is one; otherwise the connection rests until the
    // responder resumes it, and the library calls onAccess again.
    static MHD_Result answerOrWait(MHD_Connection* connection, Pending& pending)
    {
        std::lock_guard lock(pending.mutex);
        if (pending.response)
            return queue(connection, *pending.response);
        MHD_suspend_connection(connection);
        pending.suspended = true;
        return MHD_YES;
    }

    static MHD_Result receive(HttpDaemon& daemon, Pending& pending, const char* upload,
                              std::size_t size)
    {
        const bool fits = std::size_t(pending.body.size()) + size <= daemon.m_bodyLimit;
        bool keep = fits && !pending.tooLarge && !pending.overBudget;
        if (keep) {
            if (daemon.m_bodyBytes.fetch_add(size) + size <= daemon.m_bodyBudget) {
                pending.reserved += size;
            } else {
                daemon.m_bodyBytes -= size;
                pending.overBudget = true;
                keep = false;
            }
        }
        if (keep) {
            pending.body.append(upload, qsizetype(size));
            return MHD_YES;
        }
        pending.tooLarge = pending.tooLarge || !fits;
        pending.discarded += std::size_t(pending.body.size()) + size;
        pending.body = QByteArray();
        pending.release();
        return pending.discarded > kDiscardFactor * daemon.m_bodyLimit ? MHD_NO : MHD_YES;
    }

    static MHD_Result onAccess(void* cls, MHD_Connection* connection, const char* url,
                               const char* method, const char*, const char* upload,
                               std::size_t* uploadSize, void** state)
    {
        HttpDaemon& daemon = *static_cast<HttpDaemon*>(cls);
        auto* pending = static_cast<Pending*>(*state);
        if (!pending) {
            // The header is in. A body declared past the limit is read and thrown
            // away, so the client, done sending, finds its answer; one declared
            // far past it is answered at once, and the library drops the rest
            // and closes the connection.
            auto fresh = std::make_unique<Pending>(daemon.m_bodyBytes);
            const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                             MHD_HTTP_HEADER_CONTENT_LENGTH);
            const unsigned long long declared = length ? std::strtoull(length, nullptr, 10) : 0;
            fresh->tooLarge = declared > daemon.m_bodyLimit;
            const bool answerNow = declared > kDiscardFactor * daemon.m_bodyLimit;
            pending = fresh.release();
            *state = pending; // owned by the connection until onCompleted
            if (answerNow)
                return respond(daemon, connection, url, method, *pending);
            return MHD_YES;
        }
        if (pending->handed)
            return answerOrWait(connection, *pending);
        if (*uploadSize > 0) {
            const MHD_Result result = receive(daemon, *pending, upload, *uploadSize);
            *uploadSize = 0;
            return result;
        }
        return respond(daemon, connection, url, method, *pending);
    }

    static void onCompleted(void* cls, MHD_Connection* connection, void** state,
                            MHD_RequestTerminationCode)
    {
        std::unique_ptr<Pending> done(static_cast<Pending*>(*state));
        *state = nullptr;
        if (done && done->handed)
            --static_cast<HttpDaemon*>(cls)->m_unanswered;
        if (ConnectionWatch::Connection* watch = watched(connection))
            static_cast<HttpDaemon*>(cls)->m_watch->answered(watch);
    }

    static void onConnection(void* cls, MHD_Connection* connection, void** context,
                             MHD_ConnectionNotificationCode code)
    {
        ConnectionWatch& watch = *static_cast<HttpDaemon*>(cls)->m_watch;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            *context = info ? watch.opened(info->connect_fd, peerOf(connection)) : nullptr;
        } else if (*context) {
            watch.closed(static_cast<ConnectionWatch::Connection*>(*context));
            *context = nullptr;
        }
    }

    // The library's own messages, among them the requests it refuses by itself
    // (400, 413, 414, 431, 505), which never reach onAccess.
    static void onLibraryMessage(void* cls, const char* format, va_list arguments)
    {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        QByteArray message(text);
        // Its refusals carry their status and a whole error page: the status will do.
        static const QByteArray kStatus = "HTTP response code is ";
        const qsizetype at = message.indexOf(kStatus);
        if (at >= 0)
            message =
                "refused with " + message.mid(at + kStatus.size(), 3) + " by the HTTP library";
        static_cast<HttpDaemon*>(cls)->m_log("http: " + message.trimmed());
    }
};

HttpDaemon::HttpDaemon(const HttpDaemonSettings& settings, HttpHandler handler, HttpLog log)
    : m_handler(std::move(handler)), m_log(std::move(log)), m_bodyLimit(settings.bodyLimit),
      m_bodyBudget(settings.bodyBudget), m_watch(std::make_unique<ConnectionWatch>(
                                             std::chrono::seconds(settings.requestDeadlineSeconds),
                                             [this](const QByteArray& line) { m_log(line); }))
{
    sockaddr_storage address{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG |
                     MHD_ALLOW_SUSPEND_RESUME;
    if (settings.address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(settings.port);
        const Q_IPV6ADDR bytes = settings.address.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        flags |= MHD_USE_IPv6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(settings.port);
        in4->sin_addr.s_addr = htonl(settings.address.toIPv4Address());
    }
    using C = HttpDaemonCallbacks;
    m_daemon = MHD_start_daemon(
        // The logger first, or the library logs what comes before it on its own.
        flags, settings.port, nullptr, nullptr, &C::onAccess, this, MHD_OPTION_EXTERNAL_LOGGER,
        &C::onLibraryMessage, this, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_THREAD_POOL_SIZE, std::max(1u, settings.threads), MHD_OPTION_CONNECTION_TIMEOUT,
        settings.timeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_CONNECTION_LIMIT, settings.connectionLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        settings.connectionsPerAddress, MHD_OPTION_NOTIFY_COMPLETED, &C::onCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &C::onConnection, this, MHD_OPTION_END);
    if (!m_daemon) {
        const int error = errno;
        throw AppError(QStringLiteral("cannot listen on %1 port %2: %3")
                           .arg(settings.address.toString())
                           .arg(settings.port)
                           .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
}

HttpDaemon::~HttpDaemon()
{
    MHD_stop_daemon(m_daemon);
}

bool HttpDaemon::finishAnswers(std::chrono::steady_clock::time_point deadline) const
{
    while (m_unanswered > 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

quint16 HttpDaemon::port() const
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}
