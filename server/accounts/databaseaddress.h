// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// What --database (or SELVANE_DATABASE_URL) names: a SQLite file path, or a
// PostgreSQL database as a postgresql:// or postgres:// URI.
namespace DatabaseAddress {

bool isPostgres(const QString& database);
// Why libpq cannot use the URI; empty when it can.
QString postgresProblem(const QString& database);
// The address as the start line and the log show it: the URI without its
// password, the absolute path of a file.
QString shown(const QString& database);

} // namespace DatabaseAddress
