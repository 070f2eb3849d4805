// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QDate>
#include <QString>

// A day as the journal stores it, written here by hand rather than by the
// program's own DayText so that the tests do not take its word for the form.
inline QString iso(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}
