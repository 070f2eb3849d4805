// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <optional>

// The version mark of the product page and the comparison of versions.
namespace Wire {

// The version mark as the product page carries it: "(ver. X.Y.Z.W):".
QString versionMark(const QString& version);

// The published version: after the first "ver" of the page one character is
// skipped, and the text up to the first "):" of the page, trimmed, is the
// version. Absent when the page has no "ver" or no "):". A "):" that stands
// before the mark gives an empty text.
std::optional<QString> publishedVersion(const QString& page);

// True when the published version is greater, compared part by part, major
// first. Each text is split at its first three dots into four whole numbers; a
// text that is not four whole numbers is never newer (nor is anything newer
// than it), so a build without version information announces nothing.
bool IsNewerVersion(const QString& running, const QString& published);

} // namespace Wire
