// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "programfolder.h"

#include "base/datetimetext.h"
#include "store/schema.h"
#include "store/storeexecutor.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

ProgramFolder::ProgramFolder()
{
    // Fails the current test when the temporary folder could not be made.
    QVERIFY(m_dir.isValid());
}

ProgramFolder::~ProgramFolder() = default;

ProgramPaths ProgramFolder::paths() const
{
    // The trailing slash is part of the folder that forFolder receives.
    return ProgramPaths::forFolder(m_dir.path() + QLatin1Char('/'));
}

void ProgramFolder::writeSettings(const QByteArray& lines) const
{
    QFile file(paths().settingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file is replaced, with the [Settings] section header written before the given lines.
    file.write("[Settings]\r\n" + lines);
}

QString ProgramFolder::settingsText() const
{
    QFile file(paths().settingsFile);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

TestDb& ProgramFolder::db()
{
    // Opened on first use and then kept for the folder's life.
    if (!m_db)
        m_db = std::make_unique<TestDb>(database());
    return *m_db;
}

void ProgramFolder::seed(const QStringList& statements)
{
    {
        // The tables exactly as the program creates them.
        StoreExecutor store;
        store.open(database());
        Schema::createMissingTables(store);
    }
    for (const QString& sql : statements)
        db().exec(sql);
}

void ProgramFolder::seedAccount(QString birthday, int compatible)
{
    // Without a birthday, 15 May 1980 at midnight is used, written in the program's own format.
    if (birthday.isEmpty())
        birthday = DateTimeText::formatDateTime(QDateTime(QDate(1980, 5, 15), QTime(0, 0)));
    // Single quotes are doubled for the SQL literal, so O'x becomes O''x.
    birthday.replace(QLatin1Char('\''), QStringLiteral("''"));
    seed({QStringLiteral("INSERT INTO user (birthday, gender, compatible) VALUES ('%1', 0, %2);")
              .arg(birthday)
              .arg(compatible)});
}
