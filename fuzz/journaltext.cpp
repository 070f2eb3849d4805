// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The journal text: any text reads as days or as a Russian error naming the
// first entry, never both; the journal the program writes, the server reads
// back to the same days in the order sent.
#include "base/daytext.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"
#include "fuzzinput.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(bytesOf(data, size));
    const Wire::ParsedJournal parsed = Wire::parseJournalText(text);
    FUZZ_EXPECT(parsed.ok() || parsed.days.isEmpty());
    FUZZ_EXPECT(parsed.ok() || parsed.error.startsWith(QStringLiteral("Журнал не читается")));
    if (parsed.ok() && !parsed.days.isEmpty()) {
        // Written again from what was read, it reads the same.
        QList<Wire::JournalEntry> rows;
        for (const Wire::DayLevel& day : parsed.days)
            rows.append({DayText::format(day.day), QString::number(day.level)});
        FUZZ_EXPECT(Wire::parseJournalText(Wire::journalText(rows)).days == parsed.days);
    }

    // The writer that builds the wire value row by row gives the bytes of the
    // text, for rows of any texts and for typed days alike.
    {
        const QStringList parts = text.split(QLatin1Char('|'));
        QList<Wire::JournalEntry> rows;
        Wire::JournalTextWriter asTexts, asDays;
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            rows.append({parts[i], parts[i + 1]});
            asTexts.addTexts(parts[i], parts[i + 1]);
            const QDate day = DayText::parse(parts[i]);
            bool number = false;
            const int level = parts[i + 1].toInt(&number);
            if (day.isValid() && number && QString::number(level) == parts[i + 1])
                asDays.addDay(day, level);
            else
                asDays.addTexts(parts[i], parts[i + 1]);
        }
        const QByteArray expected = Wire::encodeValue(Wire::journalText(rows));
        FUZZ_EXPECT(asTexts.value() == expected);
        FUZZ_EXPECT(asDays.value() == expected);
    }

    FuzzInput input(data, size);
    QList<Wire::JournalEntry> rows;
    QList<Wire::DayLevel> days;
    QSet<QDate> seen;
    for (int n = input.byte(); n > 0; --n) {
        const QDate day = input.day();
        if (seen.contains(day))
            continue;
        seen.insert(day);
        const int level = input.number(101);
        rows.append({DayText::format(day), QString::number(level)});
        days.append({day, level});
    }
    const Wire::ParsedJournal sent = Wire::parseJournalText(Wire::journalText(rows));
    FUZZ_EXPECT(sent.ok());
    FUZZ_EXPECT(sent.days == days);
    return 0;
}
