// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A broken promise of the code under test: say which, and stop the run so the
// fuzzer keeps the input (and the replay test fails on it).
#define FUZZ_EXPECT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "difference: %s (%s:%d)\n", #condition, __FILE__, __LINE__);      \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The fuzzer's bytes read as a series of choices and pieces; once they run out
// every read gives zero or an empty piece, so any input is a whole one.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    std::uint8_t byte() { return atEnd() ? 0 : m_data[m_pos++]; }
    int number(int below) { return below <= 1 ? 0 : int((byte() << 8 | byte()) % below); }
    // A piece whose length a byte gives first.
    QByteArray piece()
    {
        const std::size_t length = std::min<std::size_t>(byte(), m_size - std::min(m_pos, m_size));
        const QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(length));
        m_pos += length;
        return out;
    }
    QByteArray rest()
    {
        const std::size_t from = std::min(m_pos, m_size);
        m_pos = m_size;
        return QByteArray(reinterpret_cast<const char*>(m_data + from), qsizetype(m_size - from));
    }
    // A real day of the years 1900 to 2099.
    QDate day() { return QDate(1900, 1, 1).addDays(number(73049)); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// The whole input as bytes.
inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}
