// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHash>
#include <chrono>
#include <functional>
#include <mutex>

// Keeps the daemon's own notes (connections closed or refused, requests the
// library turned down) from flooding the log: a client that opens thousands
// of empty connections a second would otherwise write a line for each. In
// each second a few lines per client address and some more in all go out;
// the rest are counted, and one line says how many were left out.
class NoteThrottle
{
public:
    using Log = std::function<void(const QByteArray& line)>;
    using Clock = std::chrono::steady_clock;

    NoteThrottle(Log log, int perAddress = 10, int inAll = 100);
    ~NoteThrottle();
    NoteThrottle(const NoteThrottle&) = delete;
    NoteThrottle& operator=(const NoteThrottle&) = delete;

    // A line about a client address (empty when it is about none).
    void note(const QByteArray& address, const QByteArray& line);
    // Writes the count of what was left out once its second is over; called
    // now and then so that the count comes even when nothing follows.
    void flush(Clock::time_point now = Clock::now());

private:
    // Under the lock: the line that closes the second, if anything was left out.
    QByteArray closeSecond();

    const Log m_log;
    const int m_perAddress;
    const int m_inAll;
    std::mutex m_mutex;
    Clock::time_point m_secondStarted = Clock::now();
    int m_written = 0;
    QHash<QByteArray, int> m_perAddressWritten;
    QHash<QByteArray, int> m_leftOut;
};
