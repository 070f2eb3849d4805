// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/backup.h"

#include "base/apperror.h"
#include "base/daytext.h"
#include "sqlite/sqlitedatabase.h"
#include "sqlite/sqlitestatement.h"
#include "store/localstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <sqlite3.h>

namespace {

SqliteDatabase openDb(const QString& path, int flags)
{
    SqliteDatabase db;
    if (!db.open(path, flags))
        throw AppError(QStringLiteral("Не удалось открыть файл «%1»: %2")
                           .arg(QDir::toNativeSeparators(path), db.errorMessage()));
    // Another connection writing at this moment makes the copy wait, not fail.
    db.setBusyTimeout(5000);
    return db;
}

// Every row of a query as texts (NULL as a null text).
QList<QStringList> rowsOf(sqlite3* db, const QString& sql)
{
    SqliteStatement stmt;
    if (stmt.prepare(db, sql) != SQLITE_OK || !stmt)
        throw AppError(QStringLiteral("Error executing SQL") + sqliteErrorDetail(db, sql));
    QList<QStringList> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
            row.append(text ? QString::fromUtf8(text) : QString());
        }
        rows.append(row);
    }
    if (rc != SQLITE_DONE)
        throw AppError(QStringLiteral("Could not retrieve data") + sqliteErrorDetail(db, sql));
    return rows;
}

bool isLevel(const QString& text)
{
    bool ok = false;
    const int level = text.toInt(&ok);
    return ok && level >= 0 && level <= 100;
}

const QString kAutomaticPattern = QStringLiteral("'auto-'yyyyMMdd-HHmmss'.db'");
const QString kListName = QStringLiteral("automatic.txt");
constexpr int kKeepNewest = 5;
constexpr int kKeepDays = 7;

struct Copy
{
    QString name;
    QDateTime moment;
};

void sortNewestFirst(QList<Copy>& copies)
{
    std::sort(copies.begin(), copies.end(),
              [](const Copy& a, const Copy& b) { return a.moment > b.moment; });
}

// The copies the list names, newest first. A line that is not one of our
// names (the list edited by hand) names nothing: it could be anyone's file.
QList<Copy> listedCopies(const QDir& folder)
{
    QFile list(folder.filePath(kListName));
    QList<Copy> copies;
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        return copies;
    static const QRegularExpression ours(QStringLiteral("^auto-\\d{8}-\\d{6}\\.db$"));
    while (!list.atEnd()) {
        const QString name = QString::fromUtf8(list.readLine()).trimmed();
        const QDateTime moment = QDateTime::fromString(name, kAutomaticPattern);
        if (ours.match(name).hasMatch() && moment.isValid())
            copies.append({name, moment});
    }
    sortNewestFirst(copies);
    return copies;
}

void writeList(const QDir& folder, const QList<Copy>& copies)
{
    QSaveFile list(folder.filePath(kListName));
    QByteArray text;
    for (const Copy& copy : copies)
        text += copy.name.toUtf8() + '\n';
    if (!list.open(QIODevice::WriteOnly) || list.write(text) != text.size() || !list.commit())
        throw AppError(QStringLiteral("Не удалось записать файл «%1»")
                           .arg(QDir::toNativeSeparators(list.fileName())));
}

// The copies that stay: the newest five, and the newest of each of the last
// seven days.
QList<Copy> kept(const QList<Copy>& newestFirst, const QDate& today)
{
    QList<Copy> keep;
    QSet<QDate> daysKept;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const Copy& copy = newestFirst[i];
        const QDate day = copy.moment.date();
        const bool recentDay = day <= today && day > today.addDays(-kKeepDays);
        const bool newestOfDay = recentDay && !daysKept.contains(day);
        if (newestOfDay)
            daysKept.insert(day);
        if (i < kKeepNewest || newestOfDay)
            keep.append(copy);
    }
    return keep;
}

} // namespace

namespace Backup {

void save(const QString& databasePath, const QString& target)
{
    if (!QFileInfo::exists(databasePath))
        throw AppError(
            QStringLiteral("Файл «%1» не найден").arg(QDir::toNativeSeparators(databasePath)));
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    {
        const SqliteDatabase source = openDb(databasePath, SQLITE_OPEN_READONLY);
        SqliteDatabase copy = openDb(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
        if (!backup)
            throw AppError(copy.errorMessage());
        // All pages in one step: the source stays read-locked for the copy, so
        // a writer on another connection waits and the copy is one state.
        int rc = SQLITE_OK;
        for (int tries = 0; tries < 100; ++tries) {
            rc = sqlite3_backup_step(backup, -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            QThread::msleep(50);
        }
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            const QString reason = QString::fromUtf8(sqlite3_errstr(rc));
            copy.close();
            QFile::remove(partial);
            throw AppError(QStringLiteral("Не удалось сохранить резервную копию: %1").arg(reason));
        }
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw AppError(
            QStringLiteral("Не удалось записать файл «%1»").arg(QDir::toNativeSeparators(target)));
    }
}

QString automaticFolder(const QString& databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("backups"));
}

QString automaticName(const QString& databasePath, const QDateTime& now)
{
    const QDir folder(automaticFolder(databasePath));
    // After every listed copy, even when the clock went back, so the newest
    // name is the newest copy; never the name of a file already there.
    QDateTime moment = now;
    const QList<Copy> copies = listedCopies(folder);
    if (!copies.isEmpty() && moment <= copies.first().moment)
        moment = copies.first().moment.addSecs(1);
    while (folder.exists(moment.toString(kAutomaticPattern)))
        moment = moment.addSecs(1);
    return folder.filePath(moment.toString(kAutomaticPattern));
}

void saveAutomatic(const QString& databasePath, const QString& target, const QDateTime& now)
{
    QDir folder(automaticFolder(databasePath));
    if (!folder.mkpath(QStringLiteral(".")))
        throw AppError(QStringLiteral("Не удалось создать папку «%1»")
                           .arg(QDir::toNativeSeparators(folder.path())));
    save(databasePath, target);
    QList<Copy> copies = listedCopies(folder);
    const QFileInfo written(target);
    const QDateTime moment = QDateTime::fromString(written.fileName(), kAutomaticPattern);
    // Only a copy of ours in our folder joins the list: the list is what
    // may be removed.
    if (written.absoluteDir() == QDir(folder.absolutePath()) && moment.isValid()) {
        copies.append({written.fileName(), moment});
        sortNewestFirst(copies);
    }
    // A listed copy removed by hand is no longer ours to count.
    copies.removeIf([&](const Copy& copy) { return !folder.exists(copy.name); });
    const QList<Copy> keep = kept(copies, now.date());
    QList<Copy> left = keep;
    for (const Copy& copy : copies) {
        const bool stays = std::any_of(keep.begin(), keep.end(),
                                       [&](const Copy& k) { return k.name == copy.name; });
        // One that cannot be removed stays listed, to be removed next time.
        if (!stays && !folder.remove(copy.name))
            left.append(copy);
    }
    writeList(folder, left);
}

StoreContents read(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Файл «%1» не найден").arg(QDir::toNativeSeparators(path)));
    const SqliteDatabase db = openDb(path, SQLITE_OPEN_READONLY);
    const auto refuse = [&](const QString& why) {
        return AppError(QStringLiteral("Файл «%1» не годится как резервная копия: %2")
                            .arg(QDir::toNativeSeparators(path), why));
    };
    QList<QStringList> check;
    try {
        check = rowsOf(db.get(), QStringLiteral("PRAGMA integrity_check;"));
    } catch (const AppError&) {
        throw refuse(
            QStringLiteral("файл поврежден или это не база данных (%1)").arg(db.errorMessage()));
    }
    if (check.size() != 1 || check[0].value(0) != QLatin1String("ok"))
        throw refuse(QStringLiteral("файл поврежден (%1)").arg(check.value(0).value(0)));

    QList<QStringList> journal;
    StoreContents contents;
    try {
        journal =
            rowsOf(db.get(), QStringLiteral("SELECT date, level, chkbox FROM stat ORDER BY date;"));
        contents.forecast = rowsOf(db.get(), QStringLiteral("SELECT date, level FROM forecast;"));
        contents.user =
            rowsOf(db.get(), QStringLiteral("SELECT birthday, gender, compatible FROM user;"));
    } catch (const AppError&) {
        throw refuse(QStringLiteral("нет таблиц журнала, прогноза и учетной записи (%1)")
                         .arg(db.errorMessage()));
    }
    for (const QStringList& row : journal) {
        if (!DayText::parse(row[0]).isValid() || !isLevel(row[1]))
            throw refuse(QStringLiteral("в журнале неверная строка «%1;%2»").arg(row[0], row[1]));
        contents.journal.append(
            {row[0], row[1], !row[2].isEmpty() && row[2] != QLatin1String("0")});
    }
    for (const QStringList& row : contents.forecast)
        if (!DayText::parse(row[0]).isValid() || !isLevel(row[1]))
            throw refuse(QStringLiteral("в прогнозе неверная строка «%1;%2»").arg(row[0], row[1]));
    if (contents.user.size() > 1)
        throw refuse(QStringLiteral("в ней несколько учетных записей"));
    return contents;
}

} // namespace Backup
