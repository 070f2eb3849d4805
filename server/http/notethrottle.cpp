// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/http/notethrottle.h"

NoteThrottle::NoteThrottle(Log log, int perAddress, int inAll)
    : m_log(std::move(log)), m_perAddress(perAddress), m_inAll(inAll)
{
}

NoteThrottle::~NoteThrottle()
{
    // The count of a second not yet closed still goes to the log.
    QByteArray last;
    {
        std::lock_guard lock(m_mutex);
        last = closeSecond();
    }
    if (!last.isEmpty())
        m_log(last);
}

void NoteThrottle::note(const QByteArray& address, const QByteArray& line)
{
    const Clock::time_point now = Clock::now();
    QByteArray summary;
    bool write = false;
    {
        std::lock_guard lock(m_mutex);
        // A line that comes 1.2 s after the second began first closes that second: its summary
        // goes out before this line and the counts start from zero.
        if (now - m_secondStarted >= std::chrono::seconds(1)) {
            summary = closeSecond();
            m_secondStarted = now;
        }
        // An empty address is one key shared by every line about no address.
        int& fromAddress = m_perAddressWritten[address];
        write = m_written < m_inAll && fromAddress < m_perAddress;
        if (write) {
            ++m_written;
            ++fromAddress;
        } else {
            ++m_leftOut[address];
        }
    }
    // The log is written outside the lock, so a slow writer holds up no other caller.
    if (!summary.isEmpty())
        m_log(summary);
    if (write)
        m_log(line);
}

void NoteThrottle::flush(Clock::time_point now)
{
    QByteArray summary;
    {
        std::lock_guard lock(m_mutex);
        if (now - m_secondStarted < std::chrono::seconds(1))
            return;
        summary = closeSecond();
        m_secondStarted = now;
    }
    if (!summary.isEmpty())
        m_log(summary);
}

QByteArray NoteThrottle::closeSecond()
{
    // Sums what was left out and finds the address with most; on a tie the first one met in the
    // hash wins. Every count is reset even when nothing was left out.
    qint64 total = 0;
    QByteArray most;
    int mostCount = 0;
    for (auto it = m_leftOut.cbegin(); it != m_leftOut.cend(); ++it) {
        total += it.value();
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    m_written = 0;
    m_perAddressWritten.clear();
    m_leftOut.clear();
    if (total == 0)
        return {};
    QByteArray line = "notes: " + QByteArray::number(total) +
                      " more lines like these left out in the last second";
    // No address is named when the most left out came from lines about none.
    if (!most.isEmpty())
        line += ", " + QByteArray::number(mostCount) + " of them about " + most;
    return line;
}
