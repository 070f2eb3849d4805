/*
 * Runs an HTTP server on libmicrohttpd that gathers each request's body in memory and hands the
 * whole request to one handler. The library calls onAccess several times per request: first when
 * the header is in, which creates a Pending state, then once per arriving body chunk, and finally
 * with no data, when the handler runs and its answer is queued. onCompleted deletes the Pending
 * state when the library ends the request. The limit on body size is applied twice: against the
 * declared Content-Length, and again as the chunks arrive.
 */
#include "server/httpdaemon.h"

#include "base/apperror.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// Bodies up to this many times the limit are read to their end and thrown away
// before the refusal; past that the connection is closed.
constexpr std::size_t kDiscardFactor = 4;
// Per connection: the header and MHD's buffers; bodies are kept by us.
constexpr std::size_t kConnectionMemory = 32 * 1024;

// One request on its way in.
struct Pending
{
    // Holds the chunks received so far, never more than the daemon's body limit.
    QByteArray body;
    // Set from the declared Content-Length, or as soon as the arriving bytes would pass the limit;
    // from then on, chunks are counted and dropped.
    bool tooLarge = false;
    // Counts the bytes dropped so far, and decides when reading on gives way to closing the
    // connection.
    std::size_t discarded = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

MHD_Result queue(MHD_Connection* connection, const HttpResponse& response)
{
    // MUST_COPY makes the library keep its own copy, since response.body goes out of scope when
    // this function returns.
    MHD_Response* r = MHD_create_response_from_buffer(std::size_t(response.body.size()),
                                                      const_cast<char*>(response.body.constData()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r)
        return MHD_NO;
    // Drops this function's reference to the response on every return path; a response already
    // queued is kept by the library until it has been sent.
    std::unique_ptr<MHD_Response, decltype(&MHD_destroy_response)> owned(r, MHD_destroy_response);
    if (!response.contentType.isEmpty())
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.constData());
    return MHD_queue_response(connection, unsigned(response.status), r);
}

} // namespace

struct HttpDaemonCallbacks
{
    static MHD_Result respond(HttpDaemon& daemon, MHD_Connection* connection, const char* url,
                              const char* method, Pending& pending)
    {
        HttpRequest request;
        request.method = method;
        request.path = url;
        // Moved rather than copied, so a body of up to the full limit is not held twice while the
        // handler runs.
        request.body = std::move(pending.body);
        request.bodyTooLarge = pending.tooLarge;
        request.started = pending.started;
        HttpResponse response;
        try {
            response = daemon.m_handler(request);
        } catch (...) {
            // Nothing may unwind into the C library.
            response = {500, QByteArrayLiteral("internal error"), QByteArrayLiteral("text/plain")};
        }
        return queue(connection, response);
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
            auto fresh = std::make_unique<Pending>();
            const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                             MHD_HTTP_HEADER_CONTENT_LENGTH);
            // strtoull reads a non-number as 0, so such a header counts as declaring no body here.
            const unsigned long long declared = length ? std::strtoull(length, nullptr, 10) : 0;
            fresh->tooLarge = declared > daemon.m_bodyLimit;
            // With the default limit of 4 MiB, a declared length above 16 MiB is answered at once;
            // between 4 and 16 MiB the body is read and dropped.
            const bool answerNow = declared > kDiscardFactor * daemon.m_bodyLimit;
            // From here on the connection's state pointer owns the Pending, and onCompleted
            // deletes it.
            pending = fresh.release();
            *state = pending; // owned by the connection until onCompleted
            if (answerNow)
                return respond(daemon, connection, url, method, *pending);
            // The first call only sets up the state; the body, if any, comes in later calls.
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (!pending->tooLarge &&
                std::size_t(pending->body.size()) + *uploadSize <= daemon.m_bodyLimit) {
                pending->body.append(upload, qsizetype(*uploadSize));
            } else {
                pending->tooLarge = true;
                // The kept body is counted once, at the moment it is cleared; after that the body
                // stays empty, so each later call adds only its new chunk.
                pending->discarded += std::size_t(pending->body.size()) + *uploadSize;
                pending->body = QByteArray();
                // Returning MHD_NO makes the library close the connection without an answer.
                if (pending->discarded > kDiscardFactor * daemon.m_bodyLimit)
                    return MHD_NO;
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        // A call with no data after the header means the body is complete.
        return respond(daemon, connection, url, method, *pending);
    }

    static void onCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
    {
        // Takes ownership even when the request never reached respond; a null state is deleted
        // harmlessly.
        std::unique_ptr<Pending> done(static_cast<Pending*>(*state));
        *state = nullptr;
    }
};

HttpDaemon::HttpDaemon(const HttpDaemonSettings& settings, HttpHandler handler)
    : m_handler(std::move(handler)), m_bodyLimit(settings.bodyLimit)
{
    sockaddr_storage address{};
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (settings.address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(settings.port);
        const Q_IPV6ADDR bytes = settings.address.toIPv6Address();
        // Q_IPV6ADDR is already in network byte order, so the 16 bytes are copied as they are.
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof bytes.c);
        flags |= MHD_USE_IPv6;
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(settings.port);
        // toIPv4Address returns host byte order, hence htonl.
        in4->sin_addr.s_addr = htonl(settings.address.toIPv4Address());
    }
    // The socket address carries the same port as the port argument, so both agree on the port to
    // bind.
    m_daemon = MHD_start_daemon(
        flags, settings.port, nullptr, nullptr, &HttpDaemonCallbacks::onAccess, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_THREAD_POOL_SIZE,
        std::max(1u, settings.threads), MHD_OPTION_CONNECTION_TIMEOUT, settings.timeoutSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_CONNECTION_LIMIT,
        settings.connectionLimit, MHD_OPTION_NOTIFY_COMPLETED, &HttpDaemonCallbacks::onCompleted,
        this, MHD_OPTION_END);
    if (!m_daemon) {
        // errno is saved before building the message, since the calls below may change it.
        const int error = errno;
        throw AppError(QStringLiteral("cannot listen on %1 port %2: %3")
                           .arg(settings.address.toString())
                           .arg(settings.port)
                           .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
}

HttpDaemon::~HttpDaemon()
{
    // Blocks until the library's threads have ended, so no callback can still reach this object
    // afterwards.
    MHD_stop_daemon(m_daemon);
}

quint16 HttpDaemon::port() const
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    // Port 0 when the library gives no answer.
    return info ? info->port : 0;
}
