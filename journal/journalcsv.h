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

// The journal as a CSV file: a header "date,level,mark", one day a line,
// dates "YYYY-MM-DD", quoted as RFC 4180 quotes. Reading also takes what a
// spreadsheet of this locale writes: ';' between fields, Windows-1251 text,
// dates "DD.MM.YYYY", a byte order mark.
namespace JournalCsv {

QByteArray write(const QList<JournalRecord>& days);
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
    QList<Refusal> refused;
    QString failure; // why the file as a whole cannot be read; empty when it can
};

// Reads the file's bytes; every day must pass the day-entry dialog's rules
// (not after today, after the birth date) and carry one of its levels.
Reading read(const QByteArray& bytes, const QDateTime& birth,
             const QDate& today = QDate::currentDate());

// What storing the days would do to a journal holding the given dates.
struct Plan
{
    int added = 0;
    int replaced = 0;
    int skipped = 0;
};
Plan plan(const Reading& reading, const QSet<QString>& journalDates);
// «добавить N дней, заменить M, пропустить K строк с ошибками».
QString summary(const Plan& plan);
// The first refused lines, one a line: «строка 3: ...».
QString firstRefusals(const QList<Refusal>& refused, int count = 5);

} // namespace JournalCsv
