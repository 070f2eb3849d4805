// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "store/journaldays.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

class Dataset;
class ForecastMap;
class SqliteConnection;
class StoreExecutor;

// One journal row as the file exchange and the backups carry it.
struct JournalRecord
{
    QString date;  // "YYYY-MM-DD"
    QString level; // as stored: a whole number 0..100
    bool marked = false;
    bool operator==(const JournalRecord&) const = default;
};

// The three tables of bl.db as rows, for a restore.
struct StoreContents
{
    QList<JournalRecord> journal;
    QList<QStringList> forecast; // date, level
    QList<QStringList> user;     // birthday, gender, compatible
};

// Every statement the program runs on bl.db. Each write is one transaction on
// the executor and fails with AppError after rolling back; values from
// outside (the user, the server) are bound, never spliced into the text.
// Reads go through the window's datasets on the second connection.
class LocalStore
{
public:
    explicit LocalStore(StoreExecutor& executor) : m_executor(executor) {}

    // The journal.
    void storeDay(const QString& date, const QVariant& level);
    void setMark(const QString& date, bool marked);
    void deleteMarkedDays();
    // Stores each day (replacing a day of the same date, keeping the day's
    // own mark) in one transaction: all of them or none.
    void storeDays(const QList<JournalRecord>& days);
    // Replaces the journal, the forecast and the account row with the given
    // ones in one transaction.
    void replaceContents(const StoreContents& contents);
    // Marks the days of the dates, all in one transaction; a date that is not
    // in the journal marks nothing.
    void markDays(const QStringList& dates);

    // The account.
    void replaceAccount(const QString& birthday);
    void setCompatible(const QVariant& percent);
    // The birth date the server keeps for the account, in the stored text form.
    void setBirthday(const QString& birthday);
    // A new percentage invalidates every stored forecast.
    void setCompatibleDroppingForecast(const QVariant& percent);
    // A marking answer whole, in one transaction: the new percentage, when it
    // brings one, with every stored forecast dropped, and the marks of the
    // days that fit worst. All of it is stored, or none of it.
    void storeMarking(std::optional<int> percent, const QStringList& dates);
    void deleteEverything();

    // The forecast.
    void storeForecastDay(const QString& date, const QVariant& level);
    // A whole answer's days in one transaction: all of them, or none on failure.
    void storeForecastDays(const QList<std::pair<QString, int>>& days);

    // The datasets the window shows, (re)opened in one step each.
    // The whole journal, newest first.
    static JournalDays readJournal(SqliteConnection& connection);
    // A number that changes whenever any other connection, of this program or
    // another, has committed a change to bl.db since this one last asked.
    static qint64 changeCounter(SqliteConnection& connection);
    static void openAccount(Dataset& dataset);
    static void openForecast(Dataset& dataset);
    // The whole journal, oldest day first.
    static QList<JournalRecord> journalDays(SqliteConnection& connection);
    // The birth date text of the account row; a null text without an account.
    static QString birthday(SqliteConnection& connection);
    // Reopens the dataset over table forecast and refills the map from it.
    static void loadForecast(Dataset& dataset, ForecastMap& map);

private:
    StoreExecutor& m_executor;
};
