// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

// The main window's pages, as indices of its page control in tab order. The
// window suites bring the names into their own scope with `using enum`.
struct MainWindowPage
{
    enum Page
    {
        Info,
        Account,
        Statistics,
        Forecast,
        About
    };
};
