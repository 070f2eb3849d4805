// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/http/httpdaemoncallbacks.h"

#include "server/http/notethrottle.h"
#include "server/http/peerlimits.h"
#include "server/http/requestheaders.h"

#include <algorithm>
#include <cstdio>
#include <sys/socket.h>

namespace HttpRoom {

// The record onConnection stored when the connection started; null when opened made none.
Peer* peerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Peer*>(info->socket_context) : nullptr;
}

QHostAddress addressOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    // A null address when the library gives none.
    return info && info->client_addr ? QHostAddress(info->client_addr) : QHostAddress();
}

} // namespace HttpRoom

using HttpRoom::addressOf;
using HttpRoom::Clock;
using HttpRoom::Peer;
using HttpRoom::peerOf;

// The request line is in: a later request on the connection starts here.
void* HttpDaemonCallbacks::onRequestLine(void*, const char*, MHD_Connection* connection)
{
    // The request line marks the connection as in its header, for answerBadLength. The first
    // request keeps the time its Peer was made at the accept; each later one starts now.
    if (Peer* peer = peerOf(connection)) {
        peer->inHeader = true;
        if (!peer->firstRequest)
            peer->requestStarted = Clock::now();
        peer->firstRequest = false;
    }
    // Null as the request's first state, so onAccess's first call for it goes to begin.
    return nullptr;
}

void HttpDaemonCallbacks::onConnection(void* cls, MHD_Connection* connection, void** context,
                                       MHD_ConnectionNotificationCode code)
{
    HttpDaemon& daemon = *static_cast<HttpDaemon*>(cls);
    // Any code other than started closes the record, and the context is cleared either way.
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        *context = opened(daemon, connection);
    else if (*context)
        closed(daemon, std::unique_ptr<Peer>(static_cast<Peer*>(*context)));
    if (code != MHD_CONNECTION_NOTIFY_STARTED)
        *context = nullptr;
}

Peer* HttpDaemonCallbacks::opened(HttpDaemon& daemon, MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    // Without the socket there is no record, and later calls fall back to addressOf.
    if (!info)
        return nullptr;
    auto peer = std::make_unique<Peer>();
    peer->address = addressOf(connection);
    peer->shown = peer->address.isNull() ? QByteArray("?") : peer->address.toString().toLatin1();
    peer->trusted = std::any_of(
        daemon.m_trusted.cbegin(), daemon.m_trusted.cend(), [&](const QHostAddress& trusted) {
            // Tolerant comparison lets an IPv4 address match its IPv6-mapped form.
            return trusted.isEqual(peer->address, QHostAddress::TolerantConversion);
        });
    // Trusted balancers are not counted against the per-address connection limit.
    if (!peer->trusted && !daemon.m_limits->connect(peer->shown)) {
        // The library closes the connection when it finds nothing to read.
        peer->refused = true;
        ::shutdown(info->connect_fd, SHUT_RDWR);
        daemon.m_notes->note(peer->shown,
                             "refused: connection from " + peer->shown +
                                 ": the address already holds the " +
                                 QByteArray::number(daemon.m_limits->connectionsPerAddress()) +
                                 " connections one address may have");
        // A refused record is not watched and not in the open set, and, never counted, is not
        // uncounted by closed.
        return peer.release();
    }
    peer->watch = daemon.m_watch->opened(info->connect_fd, peer->shown);
    peer->socket = info->connect_fd;
    std::lock_guard lock(daemon.m_peers->mutex);
    daemon.m_peers->open.insert(peer.get());
    return peer.release();
}

void HttpDaemonCallbacks::closed(HttpDaemon& daemon, std::unique_ptr<Peer> peer)
{
    {
        std::lock_guard lock(daemon.m_peers->mutex);
        daemon.m_peers->open.erase(peer.get());
    }
    if (peer->watch)
        daemon.m_watch->closed(peer->watch);
    // Uncounts only what opened counted.
    if (!peer->trusted && !peer->refused)
        daemon.m_limits->disconnect(peer->shown);
}

void HttpDaemonCallbacks::onLibraryMessage(void* cls, const char* format, va_list arguments)
{
    // Messages longer than the buffer are cut short by vsnprintf.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    QByteArray message(text);
    // Its refusals carry their status and a whole error page: the status will do.
    static const QByteArray kStatus = "HTTP response code is ";
    // A message holding "HTTP response code is 413" becomes "refused with 413 by the HTTP
    // library": only the three characters after the marker are kept.
    const qsizetype at = message.indexOf(kStatus);
    if (at >= 0)
        message = "refused with " + message.mid(at + kStatus.size(), 3) + " by the HTTP library";
    HttpDaemon& daemon = *static_cast<HttpDaemon*>(cls);
    if (message.contains("Content-Length' header"))
        answerBadLength(daemon, message.startsWith("Too large"));
    daemon.m_notes->note(QByteArray(), "http: " + message.trimmed());
}

void HttpDaemonCallbacks::answerBadLength(HttpDaemon& daemon, bool tooLarge)
{
    // The lock is held for the whole search. Only a connection on this thread with its request
    // line in may be the one; two such connections leave it unknown, and nothing is sent.
    std::lock_guard lock(daemon.m_peers->mutex);
    Peer* found = nullptr;
    for (Peer* peer : daemon.m_peers->open) {
        if (peer->thread != std::this_thread::get_id() || !peer->inHeader)
            continue;
        if (found)
            return;
        found = peer;
    }
    if (!found)
        return;
    const QByteArray answer = RequestHeaders::badLengthAnswer(tooLarge);
    // Sent without blocking and without SIGPIPE; the sending side is shut only when the whole
    // answer went out in one call. Either way the connection is not taken again.
    if (::send(found->socket, answer.constData(), std::size_t(answer.size()),
               MSG_NOSIGNAL | MSG_DONTWAIT) == answer.size())
        ::shutdown(found->socket, SHUT_WR);
    found->inHeader = false;
}
