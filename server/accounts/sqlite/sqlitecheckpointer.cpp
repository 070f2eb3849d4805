// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/sqlite/sqlitecheckpointer.h"

#include "base/apperror.h"

#include <QFile>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// SQLite's own automatic threshold, in pages of the log.
constexpr int kDuePages = 1000;
// A small log is copied back after a quiet second all the same, so that
// readers do not search a log that only grows.
constexpr auto kIdleInterval = std::chrono::seconds(1);
// Under steady writes the log stays past the threshold (readers keep it from
// starting over), and each commit would ask for another round with its two
// disk syncs; a pause between rounds keeps the disk for the requests.
constexpr auto kPause = std::chrono::milliseconds(100);
// How long emptying the log may wait for the readers and the writer of the
// moment; writers meanwhile wait for it, so it is short.
constexpr int kEmptyingWaitMs = 200;

qint64 fileSize(const QString& path)
{
    struct stat file = {};
    return ::stat(QFile::encodeName(path).constData(), &file) == 0 ? qint64(file.st_size) : 0;
}

} // namespace

SqliteCheckpointer::SqliteCheckpointer(const QString& path)
    : m_walPath(path + QStringLiteral("-wal"))
{
    const auto refuse = [&] {
        return AppError(
            QStringLiteral("cannot open database %1: %2").arg(path, m_db.errorMessage()));
    };
    if (!m_db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX))
        throw refuse();
    sqlite3_wal_autocheckpoint(m_db.get(), 0);
    m_db.setBusyTimeout(kEmptyingWaitMs);
    // A connection opens the log with its first read; until then a
    // checkpoint finds no log and does nothing.
    if (!m_db.exec("PRAGMA journal_mode=WAL"))
        throw refuse();
    m_thread = std::thread([this] { run(); });
}

SqliteCheckpointer::~SqliteCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SqliteCheckpointer::watch(sqlite3* db)
{
    // Replaces the automatic checkpoint, which is a hook of the same kind.
    sqlite3_wal_hook(db, &SqliteCheckpointer::walHook, this);
}

int SqliteCheckpointer::checkpoints() const
{
    std::lock_guard lock(m_mutex);
    return m_checkpoints;
}

int SqliteCheckpointer::walHook(void* self, sqlite3*, const char*, int pages)
{
    auto* checkpointer = static_cast<SqliteCheckpointer*>(self);
    ++checkpointer->m_commits;
    if (pages >= kDuePages) {
        {
            std::lock_guard lock(checkpointer->m_mutex);
            checkpointer->m_due = true;
        }
        checkpointer->m_wake.notify_one();
    }
    return SQLITE_OK;
}

void SqliteCheckpointer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        m_wake.wait_for(lock, kIdleInterval, [this] { return m_due || m_stop; });
        m_due = false;
        lock.unlock();
        checkpoint(m_commits.exchange(0) == 0);
        lock.lock();
        ++m_checkpoints;
        m_wake.wait_for(lock, kPause, [this] { return m_stop; });
    }
}

void SqliteCheckpointer::checkpoint(bool quiet)
{
    // Passive: copies what no reader still needs and never blocks a
    // writer; whatever it could not copy, the next round takes.
    sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    const qint64 size = fileSize(m_walPath);
    if (size == 0 || (!quiet && size <= kWalSizeLimit))
        return;
    // Waits a moment for the readers to leave the log, then empties it; when
    // they do not, the next round tries again.
    sqlite3_wal_checkpoint_v2(m_db.get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}
