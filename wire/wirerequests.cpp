// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/wirerequests.h"

#include "base/daytext.h"
#include "encoding/base64.h"
#include "encoding/cp1251.h"

namespace Wire {

QString birthdayText(const QDateTime& birthday)
{
    const QTime time = birthday.time();
    return DayText::format(birthday.date()) + QStringLiteral(" %1:%2:%3")
                                                  .arg(time.hour(), 2, 10, QLatin1Char('0'))
                                                  .arg(time.minute(), 2, 10, QLatin1Char('0'))
                                                  .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QString monthText(const QDate& dayOfMonth)
{
    return DayText::format(QDate(dayOfMonth.year(), dayOfMonth.month(), 1));
}

QString journalText(const QList<JournalEntry>& newestFirst)
{
    QString text;
    for (qsizetype i = 0; i < newestFirst.size(); ++i) {
        const JournalEntry& day = newestFirst[i];
        if (i == 0)
            text += day.date + QLatin1Char(';') + day.level + QLatin1Char(';');
        else
            text += QLatin1Char('#') + day.date + QLatin1Char(';') + day.level;
    }
    return trimControls(text).toString();
}

QByteArray encodeValue(const QString& value)
{
    return Base64Encode(Cp1251::encode(value));
}

QByteArray createAccountBody(const QString& birthdayText, const QString& accountKey)
{
    return "user_birthday=" + encodeValue(trimControls(birthdayText).toString()) +
           "&user_gender=&UID=" + encodeValue(accountKey) + "&OK=NEW";
}

QByteArray deleteAccountBody(const QString& accountKey)
{
    return "UID=" + encodeValue(accountKey) + "&OK=DELETE";
}

QByteArray journalBody(const QString& accountKey, const QString& journalText)
{
    return "UID=" + encodeValue(accountKey) + "&DT=" + encodeValue(journalText);
}

QByteArray forecastBody(const QString& accountKey, const QString& monthText)
{
    return "UID=" + encodeValue(accountKey) + "&DT=" + encodeValue(monthText);
}

} // namespace Wire
