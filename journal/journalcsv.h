// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "store/localstore.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

// The journal as a CSV file: a header "date,level,mark", one day a line,
// dates "YYYY-MM-DD", quoted as RFC 4180 quotes. Reading also takes what a
// spreadsheet writes, in this locale or in the C locale: ';' between fields,
// Windows-1251 text, dates "YYYY/MM/DD", "DD.MM.YYYY" or "D.M.YYYY", each
// maybe with a time after it, a byte order mark, a header in Russian or
// English, and columns after the third (a note), which are ignored.
namespace JournalCsv {

QByteArray write(const QList<JournalRecord>& days);
// A journal of a whole life is well under a megabyte; a file larger than
// this is no journal and is refused before it is read.
constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;
// The refused lines a reading keeps; beyond them it only counts.
constexpr int KeptRefusals = 100;

// The whole file, or the whole new file in place of the old one; failures
// are AppError with a message naming the file.
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// A line the import refuses: its number in the file (from 1) and why.
struct Refusal
{
    int line = 0;
    QString reason;
    bool operator==(const Refusal&) const = default;
};

struct Reading
{
    QList<JournalRecord> days; // the accepted days, in the file's order
    QList<Refusal> refused;    // the first KeptRefusals refused lines
    int moreRefused = 0;       // the refused lines after those
    bool extraColumns = false; // some line had columns after the third
    bool cancelled = false;    // the reader was stopped; nothing else is set then
    QString failure;           // why the file as a whole cannot be read; empty when it can

    int refusedCount() const { return int(refused.size()) + moreRefused; }
};

// Told how far the reading is (done of total) now and then; returning false
// stops it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Reads the file's bytes; every day must pass the day-entry dialog's rules
// (not after today, after the birth date) and carry one of its levels.
Reading read(const QByteArray& bytes, const QDateTime& birth,
             const QDate& today = QDate::currentDate(), const Progress& progress = {});

// What storing the days would do to the journal.
struct Plan
{
    int added = 0;
    int replaced = 0;
    int unchanged = 0; // already in the journal with the same level and mark
    int skipped = 0;
    bool extraColumns = false;
};
Plan plan(const Reading& reading, const QList<JournalRecord>& journal);
// «добавить N дней, заменить M, без изменений U, пропустить K строк с
// ошибками; столбцы после третьего не учтены» (the last two parts only when
// there is something to say).
QString summary(const Plan& plan);
// The first refused lines, one a line: «строка 3: ...», then how many more.
QString firstRefusals(const Reading& reading, int count = 5);

} // namespace JournalCsv
