// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/wiretypes.h"

#include "base/datetimetext.h"
#include "base/daytext.h"

#include <algorithm>

namespace Wire {

std::optional<quint64> digitsValue(QStringView text, int maxDigits)
{
    // The cap of 18 digits keeps every accepted value below 10^18, well inside quint64. An empty
    // text, a sign or a space is rejected, and "007" with maxDigits 3 gives 7.
    if (text.isEmpty() || text.size() > std::min(maxDigits, 18))
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

std::optional<int> levelValue(QStringView text)
{
    const std::optional<quint64> value = digitsValue(text, 3);
    // "100" passes, "101" fails by value and "0100" fails by length.
    if (!value || *value > 100)
        return std::nullopt;
    return int(*value);
}

QDateTime dateTimeValue(QStringView text)
{
    const QDate day = DayText::parse(text.left(10));
    if (!day.isValid())
        return {};
    // Exactly ten characters means a date with no time, read as midnight. Otherwise only the
    // 19-character form with ' ', ':' and ':' in its places is accepted.
    if (text.size() == 10)
        return DateTimeText::calendarDateTime(day);
    if (text.size() != 19 || text[10] != QLatin1Char(' ') || text[13] != QLatin1Char(':') ||
        text[16] != QLatin1Char(':'))
        return {};
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QChar high = text[11 + 3 * i];
        const QChar low = text[12 + 3 * i];
        if (high < u'0' || high > u'9' || low < u'0' || low > u'9')
            return {};
        // "23:59:07" gives 23, 59 and 7. QTime then rejects an hour of 24 or a minute or second of
        // 60.
        parts[i] = (high.unicode() - '0') * 10 + (low.unicode() - '0');
    }
    const QTime time(parts[0], parts[1], parts[2]);
    if (!time.isValid())
        return {};
    return DateTimeText::calendarDateTime(day, time);
}

QStringView trimControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    // The result is a view into the caller's text, and an all-blank text gives an empty view.
    return text.sliced(begin, end - begin);
}

} // namespace Wire
