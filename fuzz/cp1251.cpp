// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Windows-1251: every byte decodes to one character and encodes back to
// itself; a text encodes to one byte a code point, and each character the set
// has comes back as it was, the others as '?'.
#include "encoding/cp1251.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    const QString decoded = Cp1251::decode(bytes);
    FUZZ_EXPECT(decoded.size() == bytes.size());
    FUZZ_EXPECT(Cp1251::encode(decoded) == bytes);

    // The same bytes as UTF-16 text, surrogates unpaired or not.
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | data[i + 1] << 8));
    const QByteArray encoded = Cp1251::encode(text);
    FUZZ_EXPECT(encoded.size() == text.toUcs4().size());
    const QString back = Cp1251::decode(encoded);
    qsizetype at = 0;
    for (qsizetype i = 0; i < back.size(); ++i) {
        const bool pair =
            text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
        FUZZ_EXPECT(back[i] == QLatin1Char('?') || (!pair && back[i] == text[at]));
        at += pair ? 2 : 1;
    }
    return 0;
}
