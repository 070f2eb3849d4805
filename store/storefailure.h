// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "base/apperror.h"

#include <QString>

struct sqlite3;

// What the user is told when SQLite refuses something on bl.db or a copy:
// what happened and what to do, in Russian. The statement and SQLite's own
// words go to the error's details, never into the message.
namespace StoreFailure {

// The text for an SQLite result code (primary or extended).
QString text(int code);
// The failure of a statement on the connection: the text for its last
// error, with the lead ("Error executing SQL statement"), the statement and
// SQLite's reason as details.
AppError of(sqlite3* db, const QString& lead, const QString& statement);
// A store used after it failed to open.
AppError notOpen();
// A file that could not be opened as a database.
AppError opening(const QString& path, int code, const QString& reason);

} // namespace StoreFailure
