// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "base/apperror.h"

struct pg_conn;

// The PostgreSQL store's tables and their version. Only the database's owner
// creates or changes them (selvane-server --migrate); the instances run as a
// role that may read and write rows, nothing more, and only check.
namespace PgSchema {

// The tables are missing, older or newer than this server's, or out of the
// role's reach: no request can be served until an operator acts.
class Unusable : public AppError
{
public:
    using AppError::AppError;
};

// Creates the tables or brings them to this server's version, one caller at a
// time; throws AppError when it cannot.
void migrate(pg_conn* connection);
// Throws Unusable, saying what to do, unless the tables are there at this
// server's version.
void check(pg_conn* connection);
// The version the tables are at after migrate or check.
int version();

} // namespace PgSchema
