// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <optional>

class QTextStream;
struct ProgramPaths;

// The program's command line: the journal written to or read from a CSV file,
// and backups of bl.db made or restored, without opening the window, for
// scripts, scheduled copies and people who keep their days elsewhere.
namespace CommandLine {

// Runs what the arguments ask for and returns the exit code, or nothing when
// they ask for the window.
std::optional<int> run(int argc, char** argv);

// The journal of the program's bl.db into the file; 0, or 1 with the reason on err.
int exportJournal(const ProgramPaths& paths, const QString& file, QTextStream& err);
// The file's days into the journal, all or none: any refused line stores
// nothing, names every refused line on err and gives 1.
int importJournal(const ProgramPaths& paths, const QString& file, QTextStream& out,
                  QTextStream& err);
// A copy of the program's bl.db into the file, as the window's menu item makes it.
int backup(const ProgramPaths& paths, const QString& file, QTextStream& out, QTextStream& err);
// The copy's contents in place of bl.db's, after the same checks and the same
// automatic copy of what is replaced as the window's restore; no question is asked.
int restore(const ProgramPaths& paths, const QString& file, QTextStream& out, QTextStream& err);

} // namespace CommandLine
