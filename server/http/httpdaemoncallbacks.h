// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

// The daemon's callbacks and what they keep per connection and per request:
// shared by httpdaemon.cpp (requests) and httppeers.cpp (connections) alone.
#include "server/http/connectionwatch.h"
#include "server/http/httpdaemon.h"

#include <QByteArray>
#include <QHostAddress>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <microhttpd.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

class PeerLimits;

namespace HttpRoom {

using Clock = std::chrono::steady_clock;

// What the daemon knows of one connection, from its accept to its close.
struct Peer
{
    QHostAddress address;
    QByteArray shown; // the address as the log and the limits name it
    bool trusted = false;
    // Over its address's connection limit: shut at once, never counted.
    bool refused = false;
    ConnectionWatch::Connection* watch = nullptr;
    Clock::time_point requestStarted = Clock::now();
    bool firstRequest = true;
    // The library's thread that serves the connection, its socket, and
    // whether its request line is in but its header not yet handed over.
    std::thread::id thread = std::this_thread::get_id();
    int socket = -1;
    bool inHeader = false;
};

// One request on its way in, then on its way out.
struct Pending
{
    Pending(PeerLimits& limits, QByteArray address, bool exempt)
        : limits(limits), address(std::move(address)), exempt(exempt)
    {
    }
    ~Pending() { release(); }
    void release();

    PeerLimits& limits;
    const QByteArray address;
    const bool exempt;
    std::size_t reserved = 0; // bytes of body counted against the budgets
    QByteArray body;
    bool tooLarge = false;
    bool overBudget = false;
    std::size_t discarded = 0;
    Clock::time_point started = Clock::now();
    QHostAddress client;
    // Once the handler has the request: its answer, and whether the connection
    // waits for it suspended.
    bool handed = false;
    bool passedOnce = false;
    std::mutex mutex;
    std::optional<HttpResponse> response;
    bool suspended = false;
};

// The connection's own record, or null before it has one.
Peer* peerOf(MHD_Connection* connection);
QHostAddress addressOf(MHD_Connection* connection);

} // namespace HttpRoom

// Every connection open, for finding the one a message of the library is about.
struct HttpDaemon::Peers
{
    std::mutex mutex;
    std::unordered_set<HttpRoom::Peer*> open;
};

struct HttpDaemonCallbacks
{
    using Peer = HttpRoom::Peer;
    using Pending = HttpRoom::Pending;

    static MHD_Result respond(HttpDaemon& daemon, MHD_Connection* connection, const char* url,
                              const char* method, const char* version, Pending& pending);
    // The answer when there is one; otherwise the connection rests until the
    // responder resumes it, and the library calls onAccess again.
    static MHD_Result answerOrWait(MHD_Connection* connection, Pending& pending);
    static MHD_Result receive(HttpDaemon& daemon, Pending& pending, const char* upload,
                              std::size_t size);
    // The header is in. A body declared past the limit is read and thrown
    // away, so the client, done sending, finds its answer; one declared far
    // past it is answered at once, and the library drops the rest and closes
    // the connection, as it does after a body it cannot frame.
    static MHD_Result begin(HttpDaemon& daemon, MHD_Connection* connection, const char* url,
                            const char* method, const char* version, void** state);
    static MHD_Result onAccess(void* cls, MHD_Connection* connection, const char* url,
                               const char* method, const char* version, const char* upload,
                               std::size_t* uploadSize, void** state);
    static void onCompleted(void* cls, MHD_Connection* connection, void** state,
                            MHD_RequestTerminationCode);

    // Connections, each on the thread that serves it.
    // The request line is in: a later request on the connection starts here.
    static void* onRequestLine(void*, const char*, MHD_Connection* connection);
    static void onConnection(void* cls, MHD_Connection* connection, void** context,
                             MHD_ConnectionNotificationCode code);
    static Peer* opened(HttpDaemon& daemon, MHD_Connection* connection);
    static void closed(HttpDaemon& daemon, std::unique_ptr<Peer> peer);
    // The library's own messages, among them the requests it refuses by itself
    // (400, 413, 414, 431, 505), which never reach onAccess.
    static void onLibraryMessage(void* cls, const char* format, va_list arguments);
    // The library refuses a Content-Length that is no number with a page
    // whose header it writes twice. It says so on the thread that serves the
    // connection, between its request line and the handing over of its
    // header: when that is one connection alone, it gets a right answer
    // first, and the library's finds the socket shut.
    static void answerBadLength(HttpDaemon& daemon, bool tooLarge);
};
