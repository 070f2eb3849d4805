// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "wire/wiretypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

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

// The journal text written straight into its wire value, row by row, for
// journals too long to build a string per day: value() is exactly
// encodeValue(journalText(the same rows, newest first)).
class JournalTextWriter
{
public:
    explicit JournalTextWriter(qsizetype rows = 0);
    // A day as the journal keeps it: its "YYYY-MM-DD" text and its level's
    // number, or an empty level text when it has none.
    void addDay(const QDate& day, std::optional<int> level);
    // Any other row, its texts as they stand.
    void addTexts(QStringView date, QStringView level);
    // Base64 of the Windows-1251 bytes of the trimmed text.
    QByteArray value() const;

private:
    void beginRow();
    void endRow();

    QByteArray m_text;
    qsizetype m_rows = 0;
};

// Base64 of the text's Windows-1251 bytes: how every value goes on the wire.
QByteArray encodeValue(const QString& value);

// "user_birthday=<b64>&user_gender=&UID=<b64>&OK=NEW"
QByteArray createAccountBody(const QString& birthdayText, const QString& accountKey);
// "UID=<b64>&OK=DELETE"
QByteArray deleteAccountBody(const QString& accountKey);
// "UID=<b64>&DT=<b64>" for the check and the marking.
QByteArray journalBody(const QString& accountKey, const QString& journalText);
QByteArray journalBody(const QString& accountKey, const JournalTextWriter& journal);
// "UID=<b64>&DT=<b64>" with the month text.
QByteArray forecastBody(const QString& accountKey, const QString& monthText);

} // namespace Wire
