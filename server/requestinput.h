#pragma once

#include "exchange/wireserver.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>

// A request the server turns down: the Russian reason goes on the error page
// after "Error: ", the short note into the request log.
class Refused : public std::exception
{
public:
    Refused(QString reason, const char* note) : m_reason(std::move(reason)), m_note(note) {}
    const QString& reason() const { return m_reason; }
    const char* note() const { return m_note; }
    const char* what() const noexcept override { return m_note; }

private:
    QString m_reason;
    const char* m_note;
};

// The fields of a request body, read and checked; every reader throws Refused.
namespace RequestInput {

// The longest journal the server judges.
inline constexpr int kMaxJournalDays = 40000;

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
