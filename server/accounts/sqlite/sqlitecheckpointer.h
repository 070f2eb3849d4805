// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "sqlite/sqlitedatabase.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

// Copies the write-ahead log back into the database file on a thread of its
// own. SQLite's automatic checkpoint runs inside the COMMIT that crosses the
// threshold, with its disk sync, while that writer still holds the write
// lock and every other writer waits; here the writers only say that the log
// grew. It also keeps the log file small: SQLite reuses the file after a
// checkpoint but never shrinks it, and readers that never all pause at once
// keep it from starting over, so under steady load it only grows.
class SqliteCheckpointer
{
public:
    // The log is emptied after a second without writes, and whenever a
    // checkpoint finds it larger than this; a writer that starts it over
    // cuts it back to this.
    static constexpr qint64 kWalSizeLimit = 4 * 1024 * 1024;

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
    void checkpoint(bool quiet);

    SqliteDatabase m_db;
    QString m_walPath;
    std::atomic<unsigned> m_commits = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stop = false;
    int m_checkpoints = 0;
    std::thread m_thread;
};
