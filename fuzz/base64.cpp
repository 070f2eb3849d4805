// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Base64: the lenient decoder takes any text; what the encoder wrote comes
// back whole; a strict text decodes exactly as Qt's own strict decoder reads it.
#include "encoding/base64.h"
#include "wire/wireserver.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = bytesOf(data, size);
    const QByteArray decoded = Base64Decode(input);
    FUZZ_EXPECT(decoded.size() <= input.size());

    const QByteArray encoded = Base64Encode(input);
    FUZZ_EXPECT(Wire::isStrictBase64(encoded));
    FUZZ_EXPECT(Base64Decode(encoded) == input);

    if (Wire::isStrictBase64(input)) {
        const QByteArray::FromBase64Result reference =
            QByteArray::fromBase64Encoding(input, QByteArray::AbortOnBase64DecodingErrors);
        FUZZ_EXPECT(reference.decodingStatus == QByteArray::Base64DecodingStatus::Ok);
        FUZZ_EXPECT(decoded == reference.decoded);
        FUZZ_EXPECT(Wire::decodeField(input).has_value());
    } else {
        FUZZ_EXPECT(!Wire::decodeField(input).has_value());
    }
    return 0;
}
