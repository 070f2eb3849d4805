#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <chrono>
#include <cstddef>
#include <functional>

struct MHD_Daemon;
struct MHD_Connection;

struct HttpRequest
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
    // The body went past the limit; what came was read and thrown away.
    bool bodyTooLarge = false;
    // When the request's header had arrived.
    std::chrono::steady_clock::time_point started;
};

struct HttpResponse
{
    int status = 200;
    QByteArray body;
    QByteArray contentType;
};

// Called on the daemon's worker threads, several at once; must not throw.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpDaemonSettings
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    unsigned threads = 4;
    // A connection that sends or reads nothing for this long is closed.
    unsigned timeoutSeconds = 30;
    std::size_t bodyLimit = 4 * 1024 * 1024;
    unsigned connectionLimit = 1024;
};

// An HTTP/1.0 and 1.1 server on libmicrohttpd: a pool of worker threads, each
// with its own epoll loop, so a slow client costs a socket, not a thread.
// Every response carries a Content-Length. Stops and joins its threads on
// destruction.
class HttpDaemon
{
public:
    // Throws AppError when the address cannot be bound.
    HttpDaemon(const HttpDaemonSettings& settings, HttpHandler handler);
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    // The port actually bound (the one chosen when 0 was asked for).
    quint16 port() const;

private:
    friend struct HttpDaemonCallbacks;

    HttpHandler m_handler;
    std::size_t m_bodyLimit;
    MHD_Daemon* m_daemon = nullptr;
};
