// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// What --database (or SELVANE_DATABASE_URL) names: a PostgreSQL database as a
// postgresql:// or postgres:// URI or in libpq's key=value form
// ("host=db port=5432 ..."), else a SQLite file path. Nothing here ever
// returns the password.
namespace DatabaseAddress {

bool isPostgres(const QString& database);
// Why the address cannot be used; empty when it can. An address with "://"
// that is no PostgreSQL URI is a mistake, not a file name.
QString problem(const QString& database);
// The address as the start line and the log show it: the URI without its
// password, the absolute path of a file.
QString shown(const QString& database);

} // namespace DatabaseAddress
