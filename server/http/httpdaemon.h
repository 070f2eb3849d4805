// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

struct MHD_Daemon;
struct MHD_Connection;
class ConnectionWatch;
class NoteThrottle;
class PeerLimits;

struct HttpRequest
{
    // Exactly the bytes the client sent, a NUL among them if there was one.
    QByteArray method;
    QByteArray path;
    QByteArray body;
    // The body went past the limit; what came was read and thrown away.
    bool bodyTooLarge = false;
    // The bodies in flight had used up their memory budget (in all, or the
    // share of the client's address); this one was thrown away.
    bool bodyOverBudget = false;
    // When the request began: its connection's accept for the first request
    // on it, the request line's arrival for a later one.
    std::chrono::steady_clock::time_point started;
    // Who asked: the connection's peer, or behind a trusted balancer the
    // address it put last in X-Forwarded-For.
    QHostAddress client;
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType;
};

// Gives the answer, exactly once, on any thread, at once or later.
using HttpResponder = std::function<void(HttpResponse)>;
// Called on the daemon's threads, several at once; must not throw. Slow work
// belongs on threads of its own, answering through the responder when done:
// meanwhile the daemon's thread serves its other connections.
using HttpHandler = std::function<void(HttpRequest, HttpResponder)>;
// A line for the log about what the daemon did on its own (a request the
// library refused, a connection cut at its deadline), without the line end.
using HttpLog = std::function<void(const QByteArray& line)>;

struct HttpDaemonSettings
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    unsigned threads = 4;
    // A connection that sends or reads nothing for this long is closed.
    unsigned timeoutSeconds = 30;
    // A request's header and body must be in within this long, however they trickle.
    unsigned requestDeadlineSeconds = 30;
    std::size_t bodyLimit = 4 * 1024 * 1024;
    // All bodies being received at once; past it, new bodies are thrown away.
    // One client address may hold an eighth of it.
    std::size_t bodyBudget = 64 * 1024 * 1024;
    unsigned connectionLimit = 1024;
    unsigned connectionsPerAddress = 128;
    // Balancers that speak for many clients: exempt from the per-address
    // limits, and their X-Forwarded-For names the client.
    QList<QHostAddress> trustedProxies;
};

// An HTTP/1.0 and 1.1 server on libmicrohttpd: a pool of worker threads, each
// with its own epoll loop, so a slow client costs a socket, not a thread.
// Every response carries a Content-Length. Stops and joins its threads on
// destruction; every responder must have been called by then.
class HttpDaemon
{
public:
    // Throws AppError when the address cannot be bound.
    HttpDaemon(const HttpDaemonSettings& settings, HttpHandler handler, HttpLog log);
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // The port actually bound (the one chosen when 0 was asked for).
    quint16 port() const;
    // Waits until every request handed over has had its answer sent (or its
    // connection closed), at most until the deadline: before the destructor,
    // answers given just now would otherwise be cut off. False at the deadline.
    bool finishAnswers(std::chrono::steady_clock::time_point deadline) const;
    // Bytes of request bodies received and not yet answered, at the moment.
    std::size_t bodyBytes() const;

private:
    friend struct HttpDaemonCallbacks;

    HttpHandler m_handler;
    HttpLog m_log;
    std::size_t m_bodyLimit;
    QList<QHostAddress> m_trusted;
    std::unique_ptr<NoteThrottle> m_notes;
    std::unique_ptr<PeerLimits> m_limits;
    // Requests handed to the handler whose answer has not gone out yet.
    std::atomic<int> m_unanswered{0};
    std::unique_ptr<ConnectionWatch> m_watch;
    struct Peers;
    std::unique_ptr<Peers> m_peers;
    MHD_Daemon* m_daemon = nullptr;
};
