// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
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
// the server works on an answer the connection is left alone.
class ConnectionWatch
{
public:
    struct Connection;
    // A line for the log, called on the watch's thread or the library's.
    using Log = std::function<void(const QByteArray& line)>;

    ConnectionWatch(std::chrono::milliseconds deadline, Log log);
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
    // Whether to cut the connection now; under the lock.
    const char* verdict(Connection& connection, std::chrono::steady_clock::time_point now);

    const std::chrono::milliseconds m_deadline;
    const Log m_log;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::unordered_set<Connection*> m_connections;
    std::thread m_thread;
};
