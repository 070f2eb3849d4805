// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/schema.h"

#include "store/storeexecutor.h"

#include <array>

namespace Schema {

// Checks the three tables by name and creates only the absent ones, so a table that already exists
// keeps its own columns even when they differ from the texts here.
void createMissingTables(StoreExecutor& store)
{
    struct Table
    {
        const char* name;
        const char* create;
    };
    static constexpr std::array<Table, 3> tables{{
        {"user", "CREATE TABLE user (birthday VARCHAR, gender INTEGER, compatible INTEGER);"},
        {"stat", "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC);"},
        {"forecast", "CREATE TABLE forecast (date VARCHAR primary key, level NUMERIC);"},
    }};
    // tableExists compares lowercased names, so a table called "Stat" counts as present and no
    // second stat is created; the first failing create throws and the later tables are not
    // attempted.
    for (const Table& table : tables)
        if (!store.tableExists(QString::fromLatin1(table.name)))
            store.execute(QString::fromLatin1(table.create));
}

} // namespace Schema
