// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "server/service/refused.h"
#include "wire/wireserver.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// The fields of a request body, read and checked; every reader throws Refused.
namespace RequestInput {

// The longest journal the server judges.
inline constexpr int kMaxJournalDays = 40000;
// What a form may hold. The program sends at most four fields with short
// names; only a journal's value is long, and the body limit bounds it.
inline constexpr qsizetype kMaxFormFields = 16;
inline constexpr qsizetype kMaxFieldNameBytes = 64;

// The body split into its fields, once it is known to be no larger than a
// form of the wire may be: counting costs a scan, splitting a million empty
// fields costs far more.
QList<Wire::FormField> form(const QByteArray& body);

// "UID": Base64 of 32 hexadecimal digits; given back in upper case.
QString accountKey(const QList<Wire::FormField>& fields);
// "user_birthday": a date (and time) from 1900 on and no later than tomorrow.
QDateTime birthday(const QList<Wire::FormField>& fields, const QDate& today);
// "DT" as a journal: at least one day, at most kMaxJournalDays, none before the
// birth date or after tomorrow.
QList<Wire::DayLevel> journal(const QList<Wire::FormField>& fields, const QDate& birthDate,
                              const QDate& today);
// "DT" as a forecast month: the first day of a month of the years 1900 to 2100.
QDate forecastMonth(const QList<Wire::FormField>& fields);

} // namespace RequestInput
