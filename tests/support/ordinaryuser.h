// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// File permissions do not bind root. A check that needs them to bind runs as
// an ordinary user: in this process when the suite is not root, in a child
// that drops to "nobody" when it is.
namespace OrdinaryUser {

constexpr uid_t Id = 65534;

inline bool isRoot()
{
    return ::geteuid() == 0;
}

// Gives a file or folder to the user the check runs as; nothing to do when
// the suite is that user already.
inline bool handOver(const QString& path)
{
    return !isRoot() || ::chown(path.toLocal8Bit().constData(), Id, Id) == 0;
}

// The check's result; it must not use QVERIFY and friends, which cannot
// report from a child. What it prints reaches the test's output.
inline bool run(const std::function<bool()>& check)
{
    if (!isRoot())
        return check();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const bool ok =
            ::setgroups(0, nullptr) == 0 && ::setgid(Id) == 0 && ::setuid(Id) == 0 && check();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace OrdinaryUser
