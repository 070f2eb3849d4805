// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The server's stored journal: whatever reads is whole days, oldest first,
// each once, with levels 0 to 100, and reads again the same once the writer
// has written it; anything else is refused with an AppError. The days the
// writer stores read back the same, and so do they when another renderer
// spells the same JSON its own way (whitespace, key order, escapes, numbers).
#include "server/accounts/storedjournal.h"
#include "base/apperror.h"
#include "fuzzinput.h"

#include <QSet>
#include <algorithm>

namespace {

QByteArray space(FuzzInput& input)
{
    static const char* const kSpaces[] = {"", " ", "\n", "\t", "\r\n", "  "};
    return kSpaces[input.byte() % 6];
}

QByteArray key(const QDate& day, FuzzInput& input)
{
    QByteArray out = "\"";
    for (const char c : day.toString(Qt::ISODate).toLatin1()) {
        if (input.byte() % 8 == 1)
            out += "\\u00" + QByteArray::number(int(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

QByteArray number(int level, FuzzInput& input)
{
    const QByteArray digits = QByteArray::number(level);
    switch (input.byte() % 5) {
    case 1:
        return digits + ".0";
    case 2:
        return digits + "e0";
    case 3:
        return QByteArray::number(level * 100) + "E-2";
    case 4:
        return level == 0 ? QByteArray("-0.0") : digits + ".000e+0";
    default:
        return digits;
    }
}

// The days, oldest first, as some other JSON writer might render them.
QByteArray rendered(const QList<Wire::DayLevel>& days, FuzzInput& input)
{
    QList<Wire::DayLevel> order = days;
    if (input.byte() % 2)
        std::reverse(order.begin(), order.end());
    else if (!order.isEmpty())
        std::rotate(order.begin(), order.begin() + input.number(int(order.size())), order.end());
    QByteArray out = space(input) + '{';
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (i > 0)
            out += space(input) + ',';
        out += space(input) + key(order[i].day, input) + space(input) + ':' + space(input) +
               number(order[i].level, input);
    }
    return out + space(input) + '}' + space(input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray stored = bytesOf(data, size);
    try {
        const QList<Wire::DayLevel> days = StoredJournal::decode(stored);
        for (qsizetype i = 0; i < days.size(); ++i) {
            FUZZ_EXPECT(days[i].day.isValid());
            FUZZ_EXPECT(days[i].level >= 0 && days[i].level <= 100);
            FUZZ_EXPECT(i == 0 || days[i - 1].day < days[i].day);
        }
        FUZZ_EXPECT(StoredJournal::decode(StoredJournal::encode(days)) == days);
    } catch (const AppError& error) {
        FUZZ_EXPECT(error.message().startsWith(QLatin1String("stored journal is damaged")));
    }

    FuzzInput input(data, size);
    QList<Wire::DayLevel> days;
    QSet<QDate> seen;
    for (int n = input.byte() * 4; n > 0; --n) {
        const QDate day = input.day();
        if (seen.contains(day))
            continue;
        seen.insert(day);
        days.append({day, input.number(101)});
    }
    const QByteArray written = StoredJournal::encode(days);
    std::sort(days.begin(), days.end(),
              [](const Wire::DayLevel& a, const Wire::DayLevel& b) { return a.day < b.day; });
    try {
        FUZZ_EXPECT(StoredJournal::decode(written) == days);
        FUZZ_EXPECT(StoredJournal::decode(rendered(days, input)) == days);
    } catch (const AppError&) {
        FUZZ_EXPECT(false); // the days as a writer wrote them
    }
    return 0;
}
