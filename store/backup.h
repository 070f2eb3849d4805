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

// The automatic copy before the journal is emptied: "bl-YYYYMMDD-HHMMSS.db"
// beside the database, at the given moment (a later second when that name
// is taken or older than a copy there).
QString automaticName(const QString& databasePath, const QDateTime& now);
// Writes the automatic copy there and keeps only the newest `keep` of them.
void saveAutomatic(const QString& databasePath, const QString& target, int keep = 3);

// The tables of a copy, after checking that it is a sound database with the
// three tables; fails with a message saying what is wrong with the file.
StoreContents read(const QString& path);

} // namespace Backup
