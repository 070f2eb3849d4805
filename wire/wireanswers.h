// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "wire/wiretypes.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What the client reads: the answer text cut out of a page, and the grammars
// of the four answers. Every parser takes any text and returns plain values;
// lines it cannot use are skipped and counted, never guessed at.
namespace Wire {

// The page cut to what the answer handling needs. An error answer (the page
// holds "Error" anywhere, head included) keeps its text untrimmed for the
// message; any other answer is trimmed of blanks and control characters.
// A page without "<body>" is read from its start.
struct Answer
{
    bool isError = false;
    QString text;
};
Answer cutAnswer(const QString& page);

// An account, removal or forecast answer is handled only when its body holds
// "Successful", "RESULT=" or "Exist".
bool passesGate(const QString& body);

// The percentage a value text stands for; an empty text counts as 0. Throws
// AppError "'<text>' is not a valid integer value" for anything but a whole
// number 0 to 100.
int percentValue(const QString& text);

// Lines of an answer that were skipped because their date is not a real day,
// their level not a whole number 0 to 100, or their form not the expected one.
struct LineFaults
{
    QString firstBadLine;
    int skipped = 0;
    bool any() const { return skipped > 0; }
    // Counts the line; the first one is kept as tag + line.
    void add(QStringView line, QStringView tag = {});
};
// One message naming the first bad line and how many were skipped; empty when
// nothing was skipped.
QString faultMessage(const LineFaults& faults);

// The account answer ("Successful", or "Exist" with what the server keeps).
struct AccountAnswer
{
    // "BD=": the birth date and time, a date alone meaning midnight. Absent when
    // there is no "BD=" or its value is not a real date-time (then counted in faults).
    std::optional<QDateTime> birthday;
    // "CO=": the raw value (at most 4 characters, cut at a line feed, trimmed);
    // give it to percentValue. Absent when there is no "CO=".
    std::optional<QString> compatible;
    // "TS=" lines that are good, in the order of the answer.
    QList<DayLevel> journal;
    // Whether the answer had any "TS=" at all (the journal view is refreshed then).
    bool hasJournal = false;
    LineFaults faults;
};
AccountAnswer parseAccountAnswer(const QString& body);

// The check answer: the text after the first "RESULT=", trimmed; absent
// without "RESULT=". Give it to percentValue.
std::optional<QString> parseCheckAnswer(const QString& body);

// The marking answer: the percentage of the first line, then the journal days
// named by the date lines. A second line with no blank from its tenth character
// on means no date lines at all.
struct MarkingAnswer
{
    std::optional<QString> percent; // absent without "RESULT="
    QList<QDate> days;
    LineFaults faults;
};
MarkingAnswer parseMarkingAnswer(const QString& body);

// The forecast answer: "RESULT=" and one "YYYY-MM-DD;level" entry per line,
// the last one without a line feed included.
struct ForecastAnswer
{
    bool hasResult = false;
    QList<DayLevel> days;
    LineFaults faults;
};
ForecastAnswer parseForecastAnswer(const QString& body);

// Shown when a check or marking answer carries no "RESULT=".
QString noResultMessage();

} // namespace Wire
