// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "app/settings/programpaths.h"
#include "testdb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A program folder of the test's own: the settings file and bl.db in a
// temporary folder that is removed with it.
class ProgramFolder
{
public:
    ProgramFolder();
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    ProgramPaths paths() const;
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString database() const { return paths().database(); }

    // Writes the settings file: the section line, then the lines as given.
    void writeSettings(const QByteArray& lines) const;
    // The settings file as it stands; empty when it cannot be read.
    QString settingsText() const;

    // A connection of the test's own to bl.db, kept open while the folder lives.
    TestDb& db();
    // Creates the program's missing tables in bl.db, then runs the statements.
    void seed(const QStringList& statements = {});
    // Stores the account row; the birthday in the store's form under the
    // current locale unless given.
    void seedAccount(QString birthday = {}, int compatible = 40);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb> m_db;
};
