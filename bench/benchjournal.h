// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "base/datetimetext.h"
#include "sqlite/sqlitedatabase.h"
#include "sqlite/sqlitestatement.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

// A program folder's bl.db with an account, a journal of the given number of
// days (every day back from 1 January 2030, levels 0, 25, 50, 75, 100 in turn,
// so two days in five are unusual) and, when asked, a stored forecast month.
namespace BenchJournal {

inline QDate newestDay()
{
    return QDate(2030, 1, 1);
}

inline bool seed(const QString& folder, int days, bool withForecast)
{
    SqliteDatabase db;
    if (!db.open(folder + QStringLiteral("/bl.db"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
        return false;
    const auto exec = [&db](const QByteArray& sql) { return db.exec(sql.constData()); };
    const QString birthday =
        DateTimeText::formatDateTime(QDateTime(QDate(1930, 1, 1), QTime(0, 0)));
    bool ok = exec("CREATE TABLE user (birthday VARCHAR, gender INTEGER, compatible INTEGER);"
                   "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC);"
                   "CREATE TABLE forecast (date VARCHAR primary key, level NUMERIC);"
                   "INSERT INTO user VALUES ('" +
                   birthday.toUtf8() + "', 0, 80);BEGIN;");
    SqliteStatement insert;
    ok = ok && insert.prepare(db.get(), QStringLiteral("INSERT INTO stat VALUES (?, ?, 0);")) ==
                   SQLITE_OK;
    for (int i = 0; ok && i < days; ++i) {
        const SqliteStatementUse use(insert);
        insert.bind({newestDay().addDays(-i).toString(QStringLiteral("yyyy-MM-dd")), (i % 5) * 25});
        ok = sqlite3_step(use.get()) == SQLITE_DONE;
    }
    if (ok && withForecast) {
        for (int d = 1; d <= 31; ++d)
            ok = ok && exec(QStringLiteral("INSERT INTO forecast VALUES ('2030-01-%1', %2);")
                                .arg(d, 2, 10, QLatin1Char('0'))
                                .arg(d * 3)
                                .toLatin1());
    }
    return ok && exec("COMMIT;");
}

// The newest n journal dates.
inline QStringList newestDates(int n)
{
    QStringList dates;
    for (int i = 0; i < n; ++i)
        dates << newestDay().addDays(-i).toString(QStringLiteral("yyyy-MM-dd"));
    return dates;
}

} // namespace BenchJournal
