// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The product page and versions: any page gives a version or none; the
// server's page gives back the version it publishes; the comparison is a strict
// order on four whole numbers and nothing is newer than a text that is not one.
#include "wire/versionmark.h"
#include "wire/wiretypes.h"
#include "fuzzinput.h"
#include "encoding/cp1251.h"
#include "server/service/productpage.h"

#include <array>

namespace {

std::optional<std::array<quint64, 4>> partsOf(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    std::array<quint64, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const std::optional<quint64> value = Wire::digitsValue(parts[i], 18);
        if (!value)
            return std::nullopt;
        out[i] = *value;
    }
    return out;
}

QString versionOf(FuzzInput& input)
{
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << QString::number(input.number(1000));
    return parts.join(QLatin1Char('.'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString published = versionOf(input);
    const QString running = versionOf(input);
    FUZZ_EXPECT(Wire::publishedVersion(Cp1251::decode(productPage(published))) == published);
    FUZZ_EXPECT(Wire::IsNewerVersion(running, published) ==
                (partsOf(published) > partsOf(running)));

    const QString a = Cp1251::decode(input.piece());
    const QString b = Cp1251::decode(input.piece());
    FUZZ_EXPECT(!Wire::IsNewerVersion(a, a));
    FUZZ_EXPECT(!(Wire::IsNewerVersion(a, b) && Wire::IsNewerVersion(b, a)));
    if (Wire::IsNewerVersion(a, b))
        FUZZ_EXPECT(partsOf(a) && partsOf(b));

    const QString page = Cp1251::decode(input.rest());
    if (const std::optional<QString> version = Wire::publishedVersion(page))
        FUZZ_EXPECT(version->isEmpty() ||
                    (version->front() > QLatin1Char(' ') && version->back() > QLatin1Char(' ')));
    return 0;
}
