// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/versionmark.h"

#include "wire/wiretypes.h"

#include <array>

namespace Wire {

namespace {

using Version = std::array<quint64, 4>;

std::optional<Version> versionParts(QStringView text)
{
    Version parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The first three dots split; whatever follows the third is the last part.
        const qsizetype dot = i + 1 < parts.size() ? text.indexOf(QLatin1Char('.')) : -1;
        const QStringView part = dot < 0 ? text : text.left(dot);
        if (i + 1 < parts.size() && dot < 0)
            return std::nullopt;
        const std::optional<quint64> number = digitsValue(part, 18);
        if (!number)
            return std::nullopt;
        parts[i] = *number;
        text = dot < 0 ? QStringView() : text.sliced(dot + 1);
    }
    return parts;
}

} // namespace

QString versionMark(const QString& version)
{
    return QStringLiteral("(ver. ") + version + QStringLiteral("):");
}

std::optional<QString> publishedVersion(const QString& page)
{
    const qsizetype mark = page.indexOf(QLatin1StringView("ver"));
    const qsizetype close = page.indexOf(QLatin1StringView("):"));
    if (mark < 0 || close < 0)
        return std::nullopt;
    // The one character after "ver" ("." or a blank) is not part of the version.
    const qsizetype start = mark + 4;
    if (close <= start)
        return QString();
    return trimControls(QStringView(page).sliced(start, close - start)).toString();
}

bool IsNewerVersion(const QString& running, const QString& published)
{
    const std::optional<Version> mine = versionParts(running);
    const std::optional<Version> theirs = versionParts(published);
    if (!mine || !theirs)
        return false;
    return *theirs > *mine;
}

} // namespace Wire
