// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "messagerecorder.h"
#include "programfolder.h"

#include <memory>

class TfmMain;
namespace Ui {
class TfmMain;
}

// The real main window on a program folder of its own, with every message it
// shows recorded instead of shown. Arrange the folder, then open the window.
class MainWindowFixture
{
public:
    MainWindowFixture();
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    // Opens the window on the folder (or on other paths), shown and active as
    // the user meets it; a window still open is closed first.
    TfmMain& open();
    TfmMain& open(const ProgramPaths& paths);
    void close();

    TfmMain& window() const { return *m_window; }
    Ui::TfmMain* ui() const;

    ProgramFolder folder;
    MessageRecorder messages;

private:
    std::unique_ptr<TfmMain> m_window;
};
