// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "wire/wiretypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The server's end of the wire: reading a request body and its journal text,
// writing the answer pages the client reads.
namespace Wire {

// One form field as it stood in the body: name and raw value.
struct FormField
{
    QByteArray name;
    QByteArray value;
};
// The body split on "&", each piece at its first "=" (a piece without "=" is a
// name with an empty value; empty pieces are dropped). No percent-decoding:
// "+", "/" and "=" of Base64 stand raw.
QList<FormField> splitForm(const QByteArray& body);
// The raw value of the first field of that name.
std::optional<QByteArray> formValue(const QList<FormField>& fields, QByteArrayView name);

// Strict Base64: length a multiple of 4, only the alphabet, "=" only as the
// last one or two characters. (The shared decoder is lenient and never fails.)
bool isStrictBase64(QByteArrayView text);
// The text a field value carries (Base64 of Windows-1251); absent when the
// value is not strict Base64.
std::optional<QString> decodeField(const QByteArray& raw);

// The journal text "d1;l1;#d2;l2#..." read back into days. Either days (in
// the order sent) or a Russian error text naming the first entry that does not
// parse; a day sent twice is an error too. Linear in the text.
struct ParsedJournal
{
    QList<DayLevel> days;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
ParsedJournal parseJournalText(const QString& journalText);

// The day of a forecast request's month text "YYYY-MM-01"; an invalid date
// for a text that is not a real "YYYY-MM-DD" day (the caller takes its month).
QDate parseMonthText(const QString& monthText);
// The birth date-time of an account request, "YYYY-MM-DD HH:NN:SS" or a date
// alone (midnight); an invalid date-time otherwise.
QDateTime parseBirthdayText(const QString& birthdayText);

// The page around an answer: <html><head><title>T</title></head><body>B</body></html>,
// Windows-1251, bare line feeds.
QByteArray page(const QString& title, const QString& body);
// A good answer's page; its title never holds "Error".
QByteArray answerPage(const QString& body);
// A refused request: the body starts with "Error: " and the reason.
QByteArray errorPage(const QString& reason);

// Answer texts, to go into answerPage.
QString successAnswerText(); // "Successful"
// "Exist\nBD=YYYY-MM-DD HH:NN:SS\nCO=NN\nTS=YYYY-MM-DD 00:00:00;L\n..."
QString knownAccountAnswerText(const QDateTime& birthday, int compatible,
                               const QList<DayLevel>& journal);
QString resultAnswerText(int percent); // "RESULT=NN"
// "RESULT=NN\nYYYY-MM-DD theory=NN journal=MM\n..."
QString markingAnswerText(int percent, const QList<MarkedDay>& days);
// "RESULT=d;l\nd;l..."
QString forecastAnswerText(const QList<DayLevel>& days);

} // namespace Wire
