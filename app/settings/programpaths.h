// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// Where the program keeps its files: the settings file and bl.db.
struct ProgramPaths
{
    QString folder;       // with its trailing separator
    QString settingsFile; // the executable's name with ".ini" in place of its extension
    QString database() const { return folder + QStringLiteral("bl.db"); }

    // Beside the executable, as the program always kept them, when files are
    // already there or the folder can be written; otherwise (installed under
    // a system folder) in the user's data folder, created when missing.
    static ProgramPaths forExecutable();
    static ProgramPaths choose(const QString& executablePath, const QString& userDataFolder);
    static ProgramPaths forFolder(const QString& folder,
                                  const QString& programName = QStringLiteral("selvane"));
};
