// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "wire/wiretypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// An account's journal as the stores keep it: one value per account, a JSON
// object of day texts to levels, oldest day first, such as
// {"2020-03-01":90,"2020-03-02":15}. One value is written in one step under
// the write lock where a row per day was not, and the database's own JSON
// functions still show it as rows.
namespace StoredJournal {

// Sorts the days; the caller has already refused a day given twice.
QByteArray encode(QList<Wire::DayLevel> journal);
// The days of a stored value, oldest first, as encode() writes it or as a
// database or a hand re-renders the same JSON (spaces, another key order,
// 90.0 for 90); throws AppError when it is not a JSON object of days to
// whole levels 0 to 100, each day once.
QList<Wire::DayLevel> decode(QByteArrayView stored);

} // namespace StoredJournal
