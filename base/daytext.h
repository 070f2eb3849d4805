// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QDate>
#include <QString>

// The day text "YYYY-MM-DD" that the journal, the stored forecast and the
// wire all use: four-digit year, two-digit month and day.
namespace DayText {

QString format(const QDate& day);
// The day of a text that is exactly "YYYY-MM-DD" and names a real day;
// an invalid date for anything else.
QDate parse(QStringView text);
// The same for the text's UTF-8 bytes, as a database hands them over, with
// no string built on the way.
QDate parseUtf8(QByteArrayView text);

} // namespace DayText
