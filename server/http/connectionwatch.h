// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/http/notethrottle.h"

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

// Watches the open connections for two kinds of client the HTTP library's
// time-out does not catch, since it counts only silence:
// - one that sends a byte now and then: every request (header and body) must
//   be in within the deadline of its connection's start or of the previous
//   answer;
// - one that has closed its sending side without a whole request (blank
//   lines, a TLS hello, a body announced and never sent): nothing more can
//   come, so it is not held to the time-out.
// Such a connection's socket is shut down and the library closes it. While
// the server works on an answer the connection is left alone. A client that
// closes its side after its answers is done: its connection goes quietly.
class ConnectionWatch
{
public:
    struct Connection;

    // Lines go to the notes, which the watch also flushes as it ticks.
    ConnectionWatch(std::chrono::milliseconds deadline, NoteThrottle& notes);
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // A connection on the socket; watched until closed() (before its socket is closed).
    Connection* opened(int socket, QByteArray peer);
    void closed(Connection* connection);
    // The request is in and the server works on the answer: the clock stops.
    void answering(Connection* connection);
    // The answer went out: the next request on the connection starts afresh.
    void answered(Connection* connection);

private:
    void watch();
    // Whether to cut the connection now, and why (empty: without a line);
    // under the lock.
    std::optional<QByteArray> verdict(Connection& connection,
                                      std::chrono::steady_clock::time_point now);

    const std::chrono::milliseconds m_deadline;
    NoteThrottle& m_notes;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::unordered_set<Connection*> m_connections;
    std::thread m_thread;
};
