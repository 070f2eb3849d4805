// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/wireserver.h"

#include "base/daytext.h"
#include "wire/wirerequests.h"
#include "encoding/cp1251.h"

namespace Wire {

// The whole page is encoded as CP1251; the reading side's cutAnswer cuts at the "<body>" and
// "</body>" written here.
QByteArray page(const QString& title, const QString& body)
{
    return Cp1251::encode(QStringLiteral("<html><head><title>") + title +
                          QStringLiteral("</title></head><body>") + body +
                          QStringLiteral("</body></html>"));
}

QByteArray answerPage(const QString& body)
{
    // The client takes any page holding "Error" for a refusal.
    Q_ASSERT(!body.contains(QLatin1StringView("Error")));
    return page(QStringLiteral("Selvane"), body);
}

QByteArray errorPage(const QString& reason)
{
    // The body starts with "Error", which makes cutAnswer mark the page as an error and keep the
    // reason text.
    return page(QStringLiteral("Selvane"), QStringLiteral("Error: ") + reason);
}

QString successAnswerText()
{
    return QStringLiteral("Successful");
}

QString knownAccountAnswerText(const QDateTime& birthday, int compatible,
                               const QList<DayLevel>& journal)
{
    // Each journal day is written with a midnight time, "TS=2024-01-05 00:00:00;40", the form
    // journalLine expects: date before the first blank, level after the semicolon.
    QString text = QStringLiteral("Exist\nBD=") + birthdayText(birthday) + QStringLiteral("\nCO=") +
                   QString::number(compatible);
    for (const DayLevel& day : journal)
        text += QStringLiteral("\nTS=") + DayText::format(day.day) + QStringLiteral(" 00:00:00;") +
                QString::number(day.level);
    return text;
}

QString resultAnswerText(int percent)
{
    return QStringLiteral("RESULT=") + QString::number(percent);
}

QString markingAnswerText(int percent, const QList<MarkedDay>& days)
{
    QString text = resultAnswerText(percent);
    // Each date line has its first blank at index 10, just after the date, which passes
    // parseMarkingAnswer's check for a blank at index 9 or later.
    for (const MarkedDay& day : days)
        text += QLatin1Char('\n') + DayText::format(day.day) + QStringLiteral(" theory=") +
                QString::number(day.theory) + QStringLiteral(" journal=") +
                QString::number(day.journal);
    return text;
}

QString forecastAnswerText(const QList<DayLevel>& days)
{
    QString text = QStringLiteral("RESULT=");
    // The first entry follows "RESULT=" directly and there is no trailing line feed; an empty list
    // gives "RESULT=" alone, which parseForecastAnswer reads as a result with no days.
    for (qsizetype i = 0; i < days.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += DayText::format(days[i].day) + QLatin1Char(';') + QString::number(days[i].level);
    }
    return text;
}

} // namespace Wire
