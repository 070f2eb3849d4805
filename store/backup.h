// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QDateTime>
#include <QString>

struct StoreContents;

// Copies of bl.db, made with SQLite's online backup, so a copy taken while
// the program writes is still one consistent state of the file.
namespace Backup {

// Copies the database file to the target, replacing it. The copy is written
// beside the target under a temporary name first, so a failed copy leaves
// no half file behind.
void save(const QString& databasePath, const QString& target);

// The automatic copies, made before the journal is emptied or replaced, live
// in "backups" beside the database, apart from anything the user names. Only
// the copies listed in that folder's list, which each one joins when written,
// are ever removed: a file the user put there, or named like ours, stays.
QString automaticFolder(const QString& databasePath);
// "backups/auto-YYYYMMDD-HHMMSS.db" at the given moment (a later second when
// that name is taken or older than a listed copy).
QString automaticName(const QString& databasePath, const QDateTime& now);
// Writes the automatic copy there, lists it, then removes the listed copies
// older than the newest five that are not the newest of one of the last seven
// days before `now`.
void saveAutomatic(const QString& databasePath, const QString& target,
                   const QDateTime& now = QDateTime::currentDateTime());

// What restoring the contents does to the account whose birth date (as
// stored; null without an account) is given, in a sentence for the user;
// empty when the birth date stays.
QString accountChange(const QString& birthday, const StoreContents& contents);

// The tables of a copy, after checking that it is a sound database with the
// three tables; fails with a message saying what is wrong with the file.
StoreContents read(const QString& path);

} // namespace Backup
