// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/sqlite/mappedfilefault.h"

#include <QFile>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace MappedFileFault {

namespace {

// Written in full before the handler can run: a signal handler may neither
// allocate nor format.
char g_message[2048];
std::size_t g_length = 0;

void onBusError(int)
{
    const ssize_t written = ::write(STDERR_FILENO, g_message, g_length);
    (void)written;
    ::_exit(kExitStatus);
}

} // namespace

void reportAndExit(const QString& databasePath)
{
    const QByteArray message =
        "selvane-server: a file mapped into memory could no longer be written (SIGBUS), "
        "most likely the database's index " +
        QFile::encodeName(databasePath) +
        "-shm (made immutable or read-only, or its disk failed); stopping: start the server "
        "again once the files beside the database can be written\n";
    g_length = std::min(std::size_t(message.size()), sizeof g_message);
    std::memcpy(g_message, message.constData(), g_length);
    struct sigaction action = {};
    action.sa_handler = onBusError;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
}

} // namespace MappedFileFault
