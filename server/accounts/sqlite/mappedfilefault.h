// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// SQLite maps the database's shared-memory index (the "-shm" file) into
// memory. When that file stops taking writes (made immutable, its disk gone)
// the next write to the mapping raises SIGBUS, which would end the server
// without a word. Nothing can be saved at that point, so the server says why
// and stops with its own status.
namespace MappedFileFault {

constexpr int kExitStatus = 3;

// Installs the handler for the process; the message names the database's
// index file.
void reportAndExit(const QString& databasePath);

} // namespace MappedFileFault
