// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/storedjournal.h"

#include "base/apperror.h"

#include <algorithm>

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

class Reader
{
public:
    explicit Reader(QByteArrayView text) : m_text(text) {}

    bool atEnd() const { return m_at == m_text.size(); }
    void expect(char c)
    {
        if (atEnd() || m_text[m_at] != c)
            throw damaged(m_at);
        ++m_at;
    }
    bool skip(char c)
    {
        if (atEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    int number(int digits)
    {
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            if (atEnd() || m_text[m_at] < '0' || m_text[m_at] > '9')
                throw damaged(m_at);
            value = value * 10 + (m_text[m_at++] - '0');
        }
        return value;
    }
    // One to three digits, 0 to 100.
    int level()
    {
        const qsizetype start = m_at;
        int value = number(1);
        while (m_at - start < 3 && !atEnd() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            value = value * 10 + (m_text[m_at++] - '0');
        if (value > 100 || (m_at - start > 1 && m_text[start] == '0'))
            throw damaged(start);
        return value;
    }
    qsizetype at() const { return m_at; }

private:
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
    if (in.skip('}') && in.atEnd())
        return journal;
    journal.reserve(stored.size() / 16);
    do {
        in.expect('"');
        const qsizetype start = in.at();
        const int year = in.number(4);
        in.expect('-');
        const int month = in.number(2);
        in.expect('-');
        const int dayOfMonth = in.number(2);
        in.expect('"');
        in.expect(':');
        const QDate day(year, month, dayOfMonth);
        if (!day.isValid() || (!journal.isEmpty() && day <= journal.constLast().day))
            throw damaged(start);
        journal.append({day, in.level()});
    } while (in.skip(','));
    in.expect('}');
    if (!in.atEnd())
        throw damaged(in.at());
    return journal;
}

} // namespace StoredJournal
