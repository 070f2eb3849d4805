// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/http/httpdaemon.h"

#include "base/apperror.h"
#include "server/http/connectionwatch.h"
#include "server/http/httpdaemoncallbacks.h"
#include "server/http/notethrottle.h"
#include "server/http/peerlimits.h"
#include "server/http/requestheaders.h"

#include <algorithm>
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
#include <unordered_set>

namespace {

using HttpRoom::addressOf;
using HttpRoom::Clock;
using HttpRoom::Peer;
using HttpRoom::peerOf;
using HttpRoom::Pending;

// Bodies up to this many times the limit are read to their end and thrown away
// before the refusal; past that the connection is closed.
constexpr std::size_t kDiscardFactor = 4;
// Per connection: the header and MHD's buffers; bodies are kept by us.
constexpr std::size_t kConnectionMemory = 32 * 1024;
// One client address may hold this share of the body budget.
constexpr std::size_t kAddressShare = 8;

// Builds a response from the answer and queues it with its status. MHD_NO, when the response
// cannot be made, makes the library close the connection.
MHD_Result queue(MHD_Connection* connection, const HttpResponse& response)
{
    // MHD_RESPMEM_MUST_COPY makes the library copy the bytes, so the answer's body may go away
    // once this returns; the const_cast only fits the signature.
    MHD_Response* r = MHD_create_response_from_buffer(std::size_t(response.body.size()),
                                                      const_cast<char*>(response.body.constData()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r)
        return MHD_NO;
    // Drops our reference on every way out, also after queueing, since the library keeps its own
    // once the response is queued.
    std::unique_ptr<MHD_Response, decltype(&MHD_destroy_response)> owned(r, MHD_destroy_response);
    if (!response.contentType.isEmpty())
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.constData());
    return MHD_queue_response(connection, unsigned(response.status), r);
}

// The path is compared as sent: the library's own unescaping would turn
// "%00" into the end of the string.
std::size_t keepEscapes(void*, MHD_Connection*, char* text)
{
    // Reports the text's length unchanged, so no escape is decoded: "%00" stays three characters
    // and reaches the handler as sent.
    return std::strlen(text);
}

} // namespace

// Gives the reserved bytes back to the budgets. Zeroing makes a second call do nothing, as when
// receive has released and the destructor runs later.
void HttpRoom::Pending::release()
{
    if (reserved > 0)
        limits.giveBody(address, exempt, reserved);
    reserved = 0;
}

// Hands a complete request to the handler. The body is moved out, so the Pending keeps none after
// this, and the count of unanswered requests grows by one, which onCompleted takes back.
MHD_Result HttpDaemonCallbacks::respond(HttpDaemon& daemon, MHD_Connection* connection,
                                        const char* url, const char* method, const char* version,
                                        Pending& pending)
{
    HttpRequest request;
    request.method = RequestHeaders::exactMethod(method, url);
    request.path = RequestHeaders::exactPath(url, version);
    request.body = std::move(pending.body);
    request.bodyTooLarge = pending.tooLarge;
    request.bodyOverBudget = pending.overBudget;
    request.started = pending.started;
    request.client = pending.client;
    // Set before the handler runs, so every later onAccess for this request goes to answerOrWait
    // and never to receive or respond again.
    pending.handed = true;
    ++daemon.m_unanswered;
    // The deadline no longer runs while the server works; onCompleted's answered() starts it
    // afresh.
    if (Peer* peer = peerOf(connection); peer && peer->watch)
        daemon.m_watch->answering(peer->watch);
    Pending* answerTo = &pending;
    // The first answer wins and later calls return at once. An answer that finds the connection
    // suspended resumes it, so the library calls onAccess again and answerOrWait queues what was
    // stored.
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
    // A handler that answered on this thread has already stored the response, and it is queued
    // now; otherwise the connection waits.
    return answerOrWait(connection, pending);
}

MHD_Result HttpDaemonCallbacks::answerOrWait(MHD_Connection* connection, Pending& pending)
{
    // The same lock as the responder's: without it an answer given between the check and the
    // suspend would find suspended false, resume nothing, and leave the connection waiting
    // forever.
    std::lock_guard lock(pending.mutex);
    if (pending.response)
        return queue(connection, *pending.response);
    // Suspended in the pass that read the request, the library would read
    // once more on resume, and take a client that has closed its sending
    // side meanwhile for gone: the answer would be dropped. One pass later
    // it no longer reads, and the resume only writes.
    if (!pending.passedOnce) {
        // The first empty pass only returns; the library calls again, and that call suspends.
        pending.passedOnce = true;
        return MHD_YES;
    }
    MHD_suspend_connection(connection);
    pending.suspended = true;
    return MHD_YES;
}

// Keeps a body chunk while the body stays within the limit and within the budgets, else throws the
// body away. With a 4 MiB limit, 3 MiB held and a 2 MiB chunk, fits is false: 5 MiB counts as
// discarded, the reservation goes back, and reading goes on until more than 16 MiB has been thrown
// away.
MHD_Result HttpDaemonCallbacks::receive(HttpDaemon& daemon, Pending& pending, const char* upload,
                                        std::size_t size)
{
    const bool fits = std::size_t(pending.body.size()) + size <= daemon.m_bodyLimit;
    bool keep = fits && !pending.tooLarge && !pending.overBudget;
    if (keep) {
        // The budgets must grant every byte kept, both the whole daemon's and the client address's
        // share; a refusal marks the body over budget for good.
        if (daemon.m_limits->takeBody(pending.address, pending.exempt, size)) {
            pending.reserved += size;
        } else {
            pending.overBudget = true;
            keep = false;
        }
    }
    if (keep) {
        pending.body.append(upload, qsizetype(size));
        return MHD_YES;
    }
    // Both flags stay set once set, so every later chunk of this body is thrown away; with the
    // body already emptied, each later chunk adds only its own size to discarded.
    pending.tooLarge = pending.tooLarge || !fits;
    pending.discarded += std::size_t(pending.body.size()) + size;
    pending.body = QByteArray();
    pending.release();
    // MHD_NO makes the library close the connection.
    return pending.discarded > kDiscardFactor * daemon.m_bodyLimit ? MHD_NO : MHD_YES;
}

// The first call for a request, with its header in: sets up the Pending and decides whether to
// answer before any body comes.
MHD_Result HttpDaemonCallbacks::begin(HttpDaemon& daemon, MHD_Connection* connection,
                                      const char* url, const char* method, const char* version,
                                      void** state)
{
    Peer* peer = peerOf(connection);
    // The header is handed over, so answerBadLength no longer takes this connection as the one in
    // its header.
    if (peer)
        peer->inHeader = false;
    const QHostAddress address = peer ? peer->address : addressOf(connection);
    const bool trusted = peer && peer->trusted;
    auto fresh =
        std::make_unique<Pending>(*daemon.m_limits, peer ? peer->shown : QByteArray("?"), trusted);
    if (peer)
        fresh->started = peer->requestStarted;
    // Only a trusted balancer may name the client through X-Forwarded-For; everyone else is their
    // own address.
    fresh->client = trusted ? RequestHeaders::forwardedClient(connection, address) : address;
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    // A missing header counts as 0 declared bytes.
    const unsigned long long declared = length ? std::strtoull(length, nullptr, 10) : 0;
    fresh->tooLarge = declared > daemon.m_bodyLimit;
    // The reference is taken before ownership passes to the library's state, which onCompleted
    // deletes.
    Pending& pending = *fresh;
    *state = fresh.release(); // owned by the connection until onCompleted
    const QString problem = RequestHeaders::framingProblem(connection, version);
    if (!problem.isEmpty()) {
        // Marked handed and counted like a handler's request, so onCompleted's decrement balances
        // and finishAnswers waits for this 400 too.
        pending.handed = true;
        ++daemon.m_unanswered;
        if (peer && peer->watch)
            daemon.m_watch->answering(peer->watch);
        daemon.m_notes->note(pending.address, "http: refused with 400 from " + pending.address +
                                                  ": a body that cannot be framed safely");
        return queue(connection, {400, (QStringLiteral("Ошибка: ") + problem).toUtf8(),
                                  QByteArrayLiteral("text/plain; charset=utf-8")});
    }
    // With a 4 MiB limit, a declared 17 MiB passes the 16 MiB bound and goes to the handler at
    // once, empty and marked too large; a declared 10 MiB is read and thrown away by receive.
    if (declared > kDiscardFactor * daemon.m_bodyLimit)
        return respond(daemon, connection, url, method, version, pending);
    return MHD_YES;
}

// Routes each call of the library for a request: the first (no state yet) to begin, calls after
// the hand-over to answerOrWait, chunks of body to receive, and the last call, with no data, to
// respond.
MHD_Result HttpDaemonCallbacks::onAccess(void* cls, MHD_Connection* connection, const char* url,
                                         const char* method, const char* version,
                                         const char* upload, std::size_t* uploadSize, void** state)
{
    HttpDaemon& daemon = *static_cast<HttpDaemon*>(cls);
    auto* pending = static_cast<Pending*>(*state);
    if (!pending)
        return begin(daemon, connection, url, method, version, state);
    if (pending->handed)
        return answerOrWait(connection, *pending);
    if (*uploadSize > 0) {
        const MHD_Result result = receive(daemon, *pending, upload, *uploadSize);
        *uploadSize = 0;
        return result;
    }
    return respond(daemon, connection, url, method, version, *pending);
}

void HttpDaemonCallbacks::onCompleted(void* cls, MHD_Connection* connection, void** state,
                                      MHD_RequestTerminationCode)
{
    // Takes the Pending back from the library and deletes it at return; its destructor gives back
    // any body bytes still reserved.
    std::unique_ptr<Pending> done(static_cast<Pending*>(*state));
    *state = nullptr;
    if (!done)
        return;
    // Only handed requests were counted in m_unanswered.
    if (done->handed)
        --static_cast<HttpDaemon*>(cls)->m_unanswered;
    if (Peer* peer = peerOf(connection); peer && peer->watch)
        static_cast<HttpDaemon*>(cls)->m_watch->answered(peer->watch);
}

// Members are built in their declared order, so the notes exist before the watch that writes to
// them. Each address's body share is an eighth of the budget: 8 MiB of the default 64 MiB.
HttpDaemon::HttpDaemon(const HttpDaemonSettings& settings, HttpHandler handler, HttpLog log)
    : m_handler(std::move(handler)), m_log(std::move(log)), m_bodyLimit(settings.bodyLimit),
      m_trusted(settings.trustedProxies),
      m_notes(std::make_unique<NoteThrottle>([this](const QByteArray& line) { m_log(line); })),
      m_limits(std::make_unique<PeerLimits>(settings.connectionsPerAddress, settings.bodyBudget,
                                            settings.bodyBudget / kAddressShare)),
      m_watch(std::make_unique<ConnectionWatch>(
          std::chrono::seconds(settings.requestDeadlineSeconds), *m_notes)),
      m_peers(std::make_unique<Peers>())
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
        // toIPv4Address gives host byte order; the socket address needs network order.
        in4->sin_addr.s_addr = htonl(settings.address.toIPv4Address());
    }
    using C = HttpDaemonCallbacks;
    // This object is the context of every callback. The pool has at least one thread even when 0
    // are asked for.
    m_daemon = MHD_start_daemon(
        // The logger first, or the library logs what comes before it on its own.
        flags, settings.port, nullptr, nullptr, &C::onAccess, this, MHD_OPTION_EXTERNAL_LOGGER,
        &C::onLibraryMessage, this, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_THREAD_POOL_SIZE, std::max(1u, settings.threads), MHD_OPTION_CONNECTION_TIMEOUT,
        settings.timeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_CONNECTION_LIMIT, settings.connectionLimit, MHD_OPTION_NOTIFY_COMPLETED,
        &C::onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION, &C::onConnection, this,
        MHD_OPTION_URI_LOG_CALLBACK, &C::onRequestLine, this, MHD_OPTION_UNESCAPE_CALLBACK,
        &keepEscapes, nullptr, MHD_OPTION_END);
    if (!m_daemon) {
        // errno is saved before building the message, since the calls that build it may change it.
        const int error = errno;
        throw AppError(QStringLiteral("cannot listen on %1 port %2: %3")
                           .arg(settings.address.toString())
                           .arg(settings.port)
                           .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
}

HttpDaemon::~HttpDaemon()
{
    // Stops and joins the library's threads while every member the callbacks use still exists;
    // members are destroyed only after this body.
    MHD_stop_daemon(m_daemon);
}

bool HttpDaemon::finishAnswers(std::chrono::steady_clock::time_point deadline) const
{
    // Polls every 10 ms. With nothing unanswered it returns true at once, even when the deadline
    // is past.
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
    // 0 when the library gives no answer.
    return info ? info->port : 0;
}

std::size_t HttpDaemon::bodyBytes() const
{
    return m_limits->bodyBytes();
}
