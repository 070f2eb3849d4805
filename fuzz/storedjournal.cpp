// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The server's stored journal: a value reads only when it is exactly what the
// writer writes for the days it holds, anything else is refused with an
// AppError; the days the writer stores read back the same, oldest first.
#include "server/accounts/storedjournal.h"
#include "base/apperror.h"
#include "fuzzinput.h"

#include <QSet>
#include <algorithm>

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
        FUZZ_EXPECT(StoredJournal::encode(days) == stored);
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
    } catch (const AppError&) {
        FUZZ_EXPECT(false); // the writer's own value
    }
    return 0;
}
