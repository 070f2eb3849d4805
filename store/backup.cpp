// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/backup.h"

#include "base/apperror.h"
#include "base/daytext.h"
#include "sqlite/sqlitedatabase.h"
#include "sqlite/sqlitestatement.h"
#include "store/localstore.h"
#include "store/storefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <array>
#include <sqlite3.h>

namespace {

SqliteDatabase openDb(const QString& path, int flags)
{
    SqliteDatabase db;
    if (!db.open(path, flags))
        throw StoreFailure::opening(path, db.errorCode(), db.errorMessage());
    // Another connection writing at this moment makes the copy wait, not fail.
    db.setBusyTimeout(5000);
    return db;
}

// Every row of a query as texts (NULL as a null text).
QList<QStringList> rowsOf(sqlite3* db, const QString& sql)
{
    SqliteStatement stmt;
    if (stmt.prepare(db, sql) != SQLITE_OK || !stmt)
        throw StoreFailure::of(db, QStringLiteral("Error executing SQL"), sql);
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
        throw StoreFailure::of(db, QStringLiteral("Could not retrieve data"), sql);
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

// The tables of a database, each with its columns, all in lower case.
using Layout = QHash<QString, QSet<QString>>;

Layout layoutOf(sqlite3* db)
{
    Layout layout;
    for (const QStringList& table :
         rowsOf(db, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type='table';"))) {
        QSet<QString>& columns = layout[table.value(0)];
        // The names are the file's; a pragma takes no bound value, but the
        // table-valued form does.
        SqliteStatement stmt;
        const QString sql = QStringLiteral("SELECT lower(name) FROM pragma_table_info(?);");
        if (stmt.prepare(db, sql) != SQLITE_OK || !stmt)
            throw StoreFailure::of(db, QStringLiteral("Error executing SQL"), sql);
        stmt.bind({table.value(0)});
        while (sqlite3_step(stmt.get()) == SQLITE_ROW)
            columns.insert(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0))));
    }
    return layout;
}

// The columns the program reads from each table; a column it can do
// without is not listed.
struct TableColumns
{
    const char* table;
    const char* what;
    std::array<const char*, 2> required;
};
constexpr std::array<TableColumns, 3> kColumns{{
    {"stat", "журнала", {"date", "level"}},
    {"forecast", "прогноза", {"date", "level"}},
    {"user", "учетной записи", {"birthday", "compatible"}},
}};

// The column's name for a query when the table has it, else the value it
// stands for when missing.
QString columnOr(const Layout& layout, const char* table, const char* column, const char* missing)
{
    return QLatin1String(
        layout.value(QString::fromLatin1(table)).contains(QString::fromLatin1(column)) ? column
                                                                                       : missing);
}

} // namespace

namespace Backup {

void save(const QString& databasePath, const QString& target)
{
    if (!QFileInfo::exists(databasePath))
        throw AppError(
            QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(databasePath)));
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    {
        const SqliteDatabase source = openDb(databasePath, SQLITE_OPEN_READONLY);
        SqliteDatabase copy;
        if (!copy.open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
            throw AppError(QStringLiteral("Не удалось записать файл «%1». Проверьте, что его "
                                          "папка есть и доступна для записи.")
                               .arg(QDir::toNativeSeparators(target)),
                           copy.errorMessage());
        sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.get(), "main");
        if (!backup)
            throw AppError(StoreFailure::text(copy.errorCode()), copy.errorMessage());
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
            throw AppError(QStringLiteral("Не удалось сохранить резервную копию в «%1». %2")
                               .arg(QDir::toNativeSeparators(target), StoreFailure::text(rc)),
                           reason);
        }
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw AppError(QStringLiteral("Не удалось записать файл «%1». Проверьте, что его папка "
                                      "доступна для записи.")
                           .arg(QDir::toNativeSeparators(target)));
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

QString accountChange(const QString& birthday, const StoreContents& contents)
{
    const QString restored = contents.user.isEmpty() ? QString() : contents.user.first().value(0);
    if (birthday.isNull() && restored.isNull())
        return {};
    if (restored.isNull())
        return QStringLiteral("В копии нет учетной записи: текущая учетная запись (дата рождения "
                              "%1) будет удалена, проверка и прогноз станут доступны после "
                              "создания новой.")
            .arg(birthday);
    if (birthday.isNull())
        return QStringLiteral("Будет восстановлена учетная запись с датой рождения %1.")
            .arg(restored);
    if (birthday != restored)
        return QStringLiteral("Дата рождения изменится: %1 вместо %2.").arg(restored, birthday);
    return {};
}

StoreContents read(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(path)));
    const SqliteDatabase db = openDb(path, SQLITE_OPEN_READONLY);
    const auto refuse = [&](const QString& why, const QString& details = {}) {
        return AppError(QStringLiteral("Файл «%1» не годится как резервная копия: %2")
                            .arg(QDir::toNativeSeparators(path), why),
                        details);
    };
    QList<QStringList> check;
    try {
        check = rowsOf(db.get(), QStringLiteral("PRAGMA integrity_check;"));
    } catch (const AppError& e) {
        throw refuse(QStringLiteral("файл поврежден или это не база данных"), e.details());
    }
    if (check.size() != 1 || check[0].value(0) != QLatin1String("ok"))
        throw refuse(QStringLiteral("файл поврежден"), check.value(0).value(0));

    // What start-up accepts, a restore accepts: a copy of an older layout
    // lacks tables the program creates empty at start-up, so they count as
    // empty here. The journal itself must be there, and every table the
    // columns the program reads.
    const Layout layout = layoutOf(db.get());
    if (!layout.contains(QStringLiteral("stat")))
        throw refuse(QStringLiteral("в ней нет таблицы журнала (stat)"));
    for (const TableColumns& table : kColumns) {
        const QString name = QString::fromLatin1(table.table);
        if (!layout.contains(name))
            continue;
        QStringList missing;
        for (const char* column : table.required)
            if (column && !layout[name].contains(QString::fromLatin1(column)))
                missing.append(QStringLiteral("«%1»").arg(QLatin1String(column)));
        if (!missing.isEmpty())
            throw refuse(QStringLiteral("в таблице %1 (%2) нет %3 %4")
                             .arg(QString::fromUtf8(table.what), name,
                                  missing.size() == 1 ? QStringLiteral("столбца")
                                                      : QStringLiteral("столбцов"),
                                  missing.join(QStringLiteral(", "))));
    }

    QList<QStringList> journal;
    StoreContents contents;
    try {
        journal = rowsOf(db.get(), QStringLiteral("SELECT date, level, %1 FROM stat ORDER BY date;")
                                       .arg(columnOr(layout, "stat", "chkbox", "0")));
        if (layout.contains(QStringLiteral("forecast")))
            contents.forecast =
                rowsOf(db.get(), QStringLiteral("SELECT date, level FROM forecast;"));
        if (layout.contains(QStringLiteral("user")))
            contents.user =
                rowsOf(db.get(), QStringLiteral("SELECT birthday, %1, compatible FROM user;")
                                     .arg(columnOr(layout, "user", "gender", "0")));
    } catch (const AppError& e) {
        throw refuse(QStringLiteral("ее таблицы не читаются"), e.details());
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
