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
// The days of a stored value; throws AppError when it is not one that
// encode() writes (damaged or edited by hand).
QList<Wire::DayLevel> decode(QByteArrayView stored);

} // namespace StoredJournal
