// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QTest>

// For a real part the test starts (PostgreSQL, HAProxy, tinyproxy, the
// server) that is missing or would not start. On a developer's machine
// without it the test is skipped; under CI (CI set, as CI services do and
// .ci/run does) everything is installed, so it fails: a suite that never ran
// must not pass as green. A return from the test function, like QSKIP.
#define SKIP_OR_FAIL(reason)                                                                       \
    do {                                                                                           \
        if (qEnvironmentVariableIsEmpty("CI"))                                                     \
            QSKIP(reason);                                                                         \
        QFAIL(reason);                                                                             \
    } while (false)
