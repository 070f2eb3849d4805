// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "base/datetimetext.h"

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
    sqlite3* db = nullptr;
    const QByteArray path = (folder + QStringLiteral("/bl.db")).toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const auto exec = [db](const QByteArray& sql) {
        return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    const QString birthday =
        DateTimeText::formatDateTime(QDateTime(QDate(1930, 1, 1), QTime(0, 0)));
    bool ok = exec("CREATE TABLE user (birthday VARCHAR, gender INTEGER, compatible INTEGER);"
                   "CREATE TABLE stat (date VARCHAR primary key, level NUMERIC, chkBox NUMERIC);"
                   "CREATE TABLE forecast (date VARCHAR primary key, level NUMERIC);"
                   "INSERT INTO user VALUES ('" +
                   birthday.toUtf8() + "', 0, 80);BEGIN;");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO stat VALUES (?, ?, 0);", -1, &insert, nullptr) ==
                   SQLITE_OK;
    for (int i = 0; ok && i < days; ++i) {
        const QByteArray date =
            newestDay().addDays(-i).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        sqlite3_bind_text(insert, 1, date.constData(), int(date.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, (i % 5) * 25);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (ok && withForecast) {
        for (int d = 1; d <= 31; ++d)
            ok = ok && exec(QStringLiteral("INSERT INTO forecast VALUES ('2030-01-%1', %2);")
                                .arg(d, 2, 10, QLatin1Char('0'))
                                .arg(d * 3)
                                .toLatin1());
    }
    ok = ok && exec("COMMIT;");
    sqlite3_close(db);
    return ok;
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
