// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "wire/wiretypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What the client sends: the text forms of its values and the request bodies.
// Bodies are form fields joined by "&"; values are Base64 of the Windows-1251
// bytes and stand raw in the body, with no percent-encoding.
namespace Wire {

// "YYYY-MM-DD HH:NN:SS" on a 24-hour clock.
QString birthdayText(const QDateTime& birthday);
// "YYYY-MM-01": the month of the day, always its first.
QString monthText(const QDate& dayOfMonth);

// One journal row as the journal list holds it (texts, newest first).
struct JournalEntry
{
    QString date;
    QString level;
};
// "d1;l1;#d2;l2#d3;l3": only the first entry carries the closing ";"; the
// finished text is trimmed of blanks.
QString journalText(const QList<JournalEntry>& newestFirst);

// Base64 of the text's Windows-1251 bytes: how every value goes on the wire.
QByteArray encodeValue(const QString& value);

// "user_birthday=<b64>&user_gender=&UID=<b64>&OK=NEW"
QByteArray createAccountBody(const QString& birthdayText, const QString& accountKey);
// "UID=<b64>&OK=DELETE"
QByteArray deleteAccountBody(const QString& accountKey);
// "UID=<b64>&DT=<b64>" for the check and the marking.
QByteArray journalBody(const QString& accountKey, const QString& journalText);
// "UID=<b64>&DT=<b64>" with the month text.
QByteArray forecastBody(const QString& accountKey, const QString& monthText);

} // namespace Wire
