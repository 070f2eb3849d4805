// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// A stored whole number: any text is a number or the conversion error, and
// exactly the texts of an optional sign and decimal digits within int are numbers.
#include "store/dataset.h"
#include "base/apperror.h"
#include "fuzzinput.h"

#include <limits>

namespace {

// The reference reading: blanks around, an optional sign, ASCII digits.
std::optional<int> reference(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+')))
        i = 1;
    if (i == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(bytesOf(data, size));
    const std::optional<int> expected = reference(text);
    try {
        const int value = textToInt(text, QStringLiteral("table Days, column Level"));
        FUZZ_EXPECT(expected == value);
    } catch (const AppError& error) {
        FUZZ_EXPECT(!expected);
        FUZZ_EXPECT(error.message().startsWith(QStringLiteral("'") + text + QStringLiteral("'")));
    }
    return 0;
}
