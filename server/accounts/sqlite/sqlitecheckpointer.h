// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "sqlite/sqlitedatabase.h"

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies the write-ahead log back into the database file on a thread of its
// own. SQLite's automatic checkpoint runs inside the COMMIT that crosses the
// threshold, with its disk sync, while that writer still holds the write
// lock and every other writer waits; here the writers only say that the log
// grew.
class SqliteCheckpointer
{
public:
    // Opens a connection of its own to the file; throws AppError.
    explicit SqliteCheckpointer(const QString& path);
    // Checkpoints once more and stops.
    ~SqliteCheckpointer();
    SqliteCheckpointer(const SqliteCheckpointer&) = delete;
    SqliteCheckpointer& operator=(const SqliteCheckpointer&) = delete;

    // Takes over the connection's automatic checkpoint.
    void watch(sqlite3* db);
    // Checkpoints done so far, for tests.
    int checkpoints() const;

private:
    static int walHook(void* self, sqlite3* db, const char* name, int pages);
    void run();

    SqliteDatabase m_db;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    int m_checkpoints = 0;
    std::thread m_thread;
};
