// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/settings/programpaths.h"

#include "app/settings/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Whether a file can be created in the folder: what the store and the
// settings need, asked of the file system itself rather than of mode bits.
bool canCreateFilesIn(const QString& folder)
{
    // The pattern is joined straight onto the folder, which must end with a separator as choose()
    // gives it. The probe file is removed when the object goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral(".selvane-probe-XXXXXX"));
    return probe.open();
}

} // namespace

ProgramPaths ProgramPaths::forExecutable()
{
    return choose(QCoreApplication::applicationFilePath(),
                  QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

ProgramPaths ProgramPaths::choose(const QString& executablePath, const QString& userDataFolder)
{
    const QFileInfo exe(executablePath);
    ProgramPaths beside;
    beside.folder = QDir::toNativeSeparators(exe.absolutePath() + QLatin1Char('/'));
    beside.settingsFile =
        QDir::toNativeSeparators(SettingsFile::pathForExecutable(exe.absoluteFilePath()));
    // The executable's folder is kept when it already holds the settings or bl.db, when it takes
    // new files, or when no user folder is known; only otherwise does the user's data folder
    // serve.
    if (QFileInfo::exists(beside.settingsFile) || QFileInfo::exists(beside.database()) ||
        canCreateFilesIn(beside.folder) || userDataFolder.isEmpty())
        return beside;

    // Whether mkpath succeeds is not checked.
    QDir().mkpath(userDataFolder);
    ProgramPaths own;
    own.folder = QDir::toNativeSeparators(QDir(userDataFolder).absolutePath() + QLatin1Char('/'));
    // The settings file keeps the same file name it would have beside the executable.
    own.settingsFile = own.folder + QFileInfo(beside.settingsFile).fileName();
    return own;
}

ProgramPaths ProgramPaths::forFolder(const QString& folder, const QString& programName)
{
    ProgramPaths paths;
    // A trailing separator is ensured, so file names can be appended directly.
    paths.folder = folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())
                       ? folder
                       : folder + QLatin1Char('/');
    paths.settingsFile = paths.folder + programName + QStringLiteral(".ini");
    return paths;
}
