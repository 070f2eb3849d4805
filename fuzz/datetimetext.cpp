// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The regional date-time text: any text reads as a date-time or as none, in
// locales of different digits, orders and day periods (of unequal lengths too); what the formatters
// write reads back to the same value, and so does what a read found.
#include "base/datetimetext.h"
#include "base/apperror.h"
#include "fuzzinput.h"

#include <iterator>

namespace {

const char* const kLocales[] = {"C",     "ru_RU", "en_US", "de_DE", "fr_FR", "ja_JP",
                                "ar_EG", "fa_IR", "hi_IN", "ko_KR", "zh_CN", "he_IL",
                                "th_TH", "bn_BD", "ee_GH", "ms_MY", "as_IN", "sq_AL"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const QLocale locale(QString::fromLatin1(kLocales[input.byte() % std::size(kLocales)]));

    // A value the program stores: written, it must read back whole.
    const QDate day = input.day();
    const QTime time(input.number(24), input.number(60), input.number(60), input.number(1000));
    FUZZ_EXPECT(DateTimeText::parseDate(DateTimeText::formatDate(day, locale), locale) == day);
    const QDateTime value(day, time);
    if (value.isValid()) { // a local time that a clock change skipped is none
        const QDateTime exact(day, QTime(time.hour(), time.minute(), time.second()));
        const QString text = DateTimeText::formatDateTime(value, locale);
        FUZZ_EXPECT(DateTimeText::parseDateTime(text, locale) == exact);
    }

    // Any text: read, and what was read written and read again.
    const QString text = QString::fromUtf8(input.rest());
    const QDate date = DateTimeText::parseDate(text, locale);
    if (date.isValid())
        FUZZ_EXPECT(DateTimeText::parseDate(DateTimeText::formatDate(date, locale), locale) ==
                    date);
    const QDateTime read = DateTimeText::parseDateTime(text, locale);
    if (read.isValid()) {
        const QString again = DateTimeText::formatDateTime(read, locale);
        FUZZ_EXPECT(DateTimeText::parseDateTime(again, locale) == read);
    }
    try {
        FUZZ_EXPECT(DateTimeText::toDateTime(text, locale) == read);
    } catch (const AppError&) {
        FUZZ_EXPECT(!read.isValid());
    }
    return 0;
}
