// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/http/connectionwatch.h"

#include <algorithm>
#include <sys/socket.h>
#include <vector>

using Clock = std::chrono::steady_clock;

struct ConnectionWatch::Connection
{
    int socket = -1;
    QByteArray peer;
    Clock::time_point started = Clock::now();
    bool answering = false;
    bool cut = false;
    int requests = 0;
    // The client's side was found closed at the last look.
    bool endSeen = false;
};

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds deadline, NoteThrottle& notes)
    : m_deadline(deadline), m_notes(notes), m_thread([this] { watch(); })
{
}

ConnectionWatch::~ConnectionWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    for (Connection* connection : m_connections)
        delete connection;
}

ConnectionWatch::Connection* ConnectionWatch::opened(int socket, QByteArray peer)
{
    auto* connection = new Connection{socket, std::move(peer)};
    std::lock_guard lock(m_mutex);
    m_connections.insert(connection);
    return connection;
}

void ConnectionWatch::closed(Connection* connection)
{
    {
        std::lock_guard lock(m_mutex);
        m_connections.erase(connection);
    }
    // What the library dropped on its own (a line that is no request, say)
    // would otherwise leave no trace.
    if (connection->requests == 0 && !connection->cut)
        m_notes.note(connection->peer,
                     "closed: connection from " + connection->peer + " without a request");
    delete connection;
}

void ConnectionWatch::answering(Connection* connection)
{
    std::lock_guard lock(m_mutex);
    connection->answering = true;
    ++connection->requests;
}

void ConnectionWatch::answered(Connection* connection)
{
    std::lock_guard lock(m_mutex);
    connection->answering = false;
    connection->endSeen = false;
    connection->started = Clock::now();
}

std::optional<QByteArray> ConnectionWatch::verdict(Connection& connection, Clock::time_point now)
{
    if (connection.answering || connection.cut)
        return std::nullopt;
    if (now - connection.started >= m_deadline)
        return QByteArrayLiteral("request not in within its deadline");
    // A peek that finds the end and no byte: the client sends nothing more.
    // Seen twice in a row, so a request the library has just read whole (and
    // not yet handed over) is not taken for one.
    char byte = 0;
    const bool end = ::recv(connection.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    const bool endBefore = connection.endSeen;
    connection.endSeen = end;
    if (!end || !endBefore)
        return std::nullopt;
    if (connection.requests > 0)
        return QByteArray();
    return QByteArrayLiteral("client stopped sending without a whole request");
}

void ConnectionWatch::watch()
{
    // Often enough that a connection outlives its deadline by a tenth at most,
    // and a half-closed one is gone within a second or so.
    const auto tick =
        std::clamp(m_deadline / 10, std::chrono::milliseconds(50), std::chrono::milliseconds(500));
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, tick, [this] { return m_stopping; })) {
        const Clock::time_point now = Clock::now();
        std::vector<std::pair<QByteArray, QByteArray>> lines;
        for (Connection* connection : m_connections) {
            const std::optional<QByteArray> why = verdict(*connection, now);
            if (!why)
                continue;
            // Under the lock: the socket cannot be closed (and its number reused)
            // before closed() has taken the connection out.
            ::shutdown(connection->socket, SHUT_RDWR);
            connection->cut = true;
            if (!why->isEmpty())
                lines.emplace_back(connection->peer,
                                   "closed: connection from " + connection->peer + ": " + *why);
        }
        lock.unlock();
        for (const auto& [peer, line] : lines)
            m_notes.note(peer, line);
        m_notes.flush(now);
        lock.lock();
    }
}
