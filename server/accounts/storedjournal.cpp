// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/storedjournal.h"

#include "base/apperror.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <vector>

namespace StoredJournal {

namespace {

// Hand-made digits: QString formatting per day cost more than the rest of
// the encoding together.
char* putDigits(char* out, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

AppError damaged(qsizetype at)
{
    return AppError(QStringLiteral("stored journal is damaged at byte %1").arg(at));
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A reader of the JSON text the database hands back: the writer's own
// compact form, or the same object as the database renders it (PostgreSQL's
// jsonb puts spaces after ':' and ',', and may order keys its own way), or
// edited by hand. Whitespace, escapes in the keys and any JSON spelling of a
// whole number are read; what is not a JSON object of day texts to whole
// levels 0 to 100 is damaged.
class Reader
{
public:
    explicit Reader(QByteArrayView text) : m_text(text) {}

    qsizetype at() const { return m_at; }
    // Where the next token starts.
    qsizetype next()
    {
        skipSpace();
        return m_at;
    }
    bool atEnd()
    {
        skipSpace();
        return m_at == m_text.size();
    }
    void expect(char c)
    {
        if (!skip(c))
            throw damaged(m_at);
    }
    bool skip(char c)
    {
        skipSpace();
        if (m_at == m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }

    // A string key that names a day, YYYY-MM-DD.
    QDate day()
    {
        const qsizetype start = m_at;
        expect('"');
        char text[10];
        int length = 0;
        for (;;) {
            if (m_at == m_text.size())
                throw damaged(m_at);
            char c = m_text[m_at++];
            if (c == '"')
                break;
            if (static_cast<unsigned char>(c) < 0x20)
                throw damaged(m_at - 1);
            if (c == '\\')
                c = escaped();
            if (length == 10)
                throw damaged(start);
            text[length++] = c;
        }
        const auto digits = [&](int from, int count) {
            int value = 0;
            for (int i = from; i < from + count; ++i) {
                if (!isDigit(text[i]))
                    throw damaged(start);
                value = value * 10 + (text[i] - '0');
            }
            return value;
        };
        if (length != 10 || text[4] != '-' || text[7] != '-')
            throw damaged(start);
        const QDate day(digits(0, 4), digits(5, 2), digits(8, 2));
        if (!day.isValid())
            throw damaged(start);
        return day;
    }

    // A JSON number whose value is a whole level, 0 to 100: 90, 90.0, 9e1.
    int level()
    {
        skipSpace();
        const qsizetype start = m_at;
        skipNumber();
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_at;
        // The writer's own digits, read without the general conversion.
        if (last - first <= 3 && std::all_of(first, last, isDigit)) {
            int value = 0;
            for (const char* c = first; c != last; ++c)
                value = value * 10 + (*c - '0');
            if (value > 100)
                throw damaged(start);
            return value;
        }
        double value = 0;
        const std::from_chars_result read = std::from_chars(first, last, value);
        if (read.ec != std::errc() || read.ptr != last || !(value >= 0 && value <= 100) ||
            value != std::floor(value))
            throw damaged(start);
        return int(value);
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }
    bool digitHere() const { return m_at < m_text.size() && isDigit(m_text[m_at]); }
    void digits()
    {
        if (!digitHere())
            throw damaged(m_at);
        while (digitHere())
            ++m_at;
    }
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    void skipNumber()
    {
        const auto here = [this](char c) { return m_at < m_text.size() && m_text[m_at] == c; };
        if (here('-'))
            ++m_at;
        if (here('0'))
            ++m_at;
        else
            digits();
        if (here('.')) {
            ++m_at;
            digits();
        }
        if (here('e') || here('E')) {
            ++m_at;
            if (here('+') || here('-'))
                ++m_at;
            digits();
        }
    }
    // The character after a backslash; a day has only ASCII, so a \u
    // escape past it is damage too.
    char escaped()
    {
        if (m_at == m_text.size())
            throw damaged(m_at);
        const char c = m_text[m_at++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'u':
            break;
        default:
            throw damaged(m_at - 1);
        }
        int code = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            const char h = m_at < m_text.size() ? m_text[m_at] : '\0';
            const int nibble = isDigit(h)               ? h - '0'
                               : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                               : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                        : -1;
            if (nibble < 0)
                throw damaged(m_at);
            code = code * 16 + nibble;
        }
        if (code >= 0x80)
            throw damaged(m_at - 6);
        return char(code);
    }

    QByteArrayView m_text;
    qsizetype m_at = 0;
};

} // namespace

QByteArray encode(QList<Wire::DayLevel> journal)
{
    std::sort(journal.begin(), journal.end(),
              [](const Wire::DayLevel& a, const Wire::DayLevel& b) { return a.day < b.day; });
    // {"YYYY-MM-DD":100, per day, and the braces.
    QByteArray text(journal.size() * 18 + 2, Qt::Uninitialized);
    char* out = text.data();
    *out++ = '{';
    for (const Wire::DayLevel& day : journal) {
        int year = 0;
        int month = 0;
        int dayOfMonth = 0;
        day.day.getDate(&year, &month, &dayOfMonth);
        if (out - text.data() > 1)
            *out++ = ',';
        *out++ = '"';
        out = putDigits(out, year, 4);
        *out++ = '-';
        out = putDigits(out, month, 2);
        *out++ = '-';
        out = putDigits(out, dayOfMonth, 2);
        *out++ = '"';
        *out++ = ':';
        const int level = std::clamp(day.level, 0, 100);
        out = putDigits(out, level, level >= 100 ? 3 : level >= 10 ? 2 : 1);
    }
    *out++ = '}';
    text.truncate(out - text.data());
    return text;
}

QList<Wire::DayLevel> decode(QByteArrayView stored)
{
    QList<Wire::DayLevel> journal;
    Reader in(stored);
    in.expect('{');
    std::vector<qsizetype> keyStarts;
    bool ordered = true;
    if (!in.skip('}')) {
        journal.reserve(stored.size() / 16);
        do {
            keyStarts.push_back(in.next());
            const QDate day = in.day();
            in.expect(':');
            ordered = ordered && (journal.isEmpty() || journal.constLast().day < day);
            journal.append({day, in.level()});
        } while (in.skip(','));
        in.expect('}');
    }
    if (!in.atEnd())
        throw damaged(in.at());
    if (ordered)
        return journal;
    // Another renderer's key order: sorted here, and a day given twice is
    // damage whichever value was meant.
    std::vector<qsizetype> order(journal.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return journal[a].day < journal[b].day; });
    QList<Wire::DayLevel> sorted;
    sorted.reserve(journal.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && journal[order[i]].day == journal[order[i - 1]].day)
            throw damaged(std::max(keyStarts[order[i]], keyStarts[order[i - 1]]));
        sorted.append(journal[order[i]]);
    }
    return sorted;
}

} // namespace StoredJournal
