// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The account page: creating the account on the exchange server from the
// birth date, removing it with every local day, and the server's answer.
#include "app/tfmmain.h"
#include "base/apperror.h"
#include "base/datetimetext.h"
#include "base/daytext.h"
#include "exchange/exchangesession.h"
#include "store/backup.h"
#include "store/localstore.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"
#include "widgets/messages.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr qint64 HundredYearsInDays = 36500;

} // namespace

void TfmMain::btCreateAccClick()
{
    const QDateTime birth = ui->edBD->dateTime();
    // Both on the calendar, with no zone: a birth at a midnight the zone skipped
    // is a date like any other.
    const QDateTime today = DateTimeText::calendarDateTime(QDate::currentDate());
    if (birth.isValid() && birth > today) {
        Messages::warning(QStringLiteral("Дата рождения не может быть больше текущей даты!"));
        return;
    }
    // A cleared date counts as one hundreds of years back. The days are counted
    // on the calendar: elapsed time would shift the limit by the hour where the
    // zone's offset a hundred years ago differs from today's.
    if (!birth.isValid() || birth < today.addDays(-HundredYearsInDays)) {
        Messages::warning(QStringLiteral("Не может быть, чтобы Вам было больше 100 лет!"));
        return;
    }
    Messages::WaitCursor busy;
    // The local row is written first and stays whatever the server answers.
    Messages::attempt([&] { m_local.replaceAccount(DateTimeText::formatDateTime(birth)); });
    reopenAccount();
    m_session->createAccount(birth);
}

void TfmMain::btDelAccClick()
{
    // Removal empties the journal: an automatic copy keeps it restorable.
    const QString copy = Backup::automaticName(m_paths.database(), QDateTime::currentDateTime());
    if (!Messages::confirm(
            QStringLiteral(
                "Вместе с учетной записью будет удалена и вся статистика необычных дней.\n"
                "Перед удалением она будет сохранена в резервную копию:\n%1\n"
                "Вы действительно хотите удалить учетную запись?")
                .arg(QDir::toNativeSeparators(copy))))
        return;
    const bool kept = Messages::attempt([&] {
        if (!QFileInfo::exists(m_paths.database()))
            return; // no store, no journal to keep
        try {
            Backup::saveAutomatic(m_paths.database(), copy);
        } catch (const AppError& e) {
            throw AppError(e.message() + QStringLiteral("\nУчетная запись не удалена."),
                           e.details());
        }
    });
    if (!kept)
        return;
    // The local data goes first, whatever the server will answer.
    Messages::attempt([&] { m_local.deleteEverything(); });
    Messages::WaitCursor busy;
    RefreshJournal();
    reopenAccount();
    ReloadForecast();
    m_session->deleteAccount();
}

void TfmMain::deleteAccountAnswer()
{
    setAccountPresent(false);
}

void TfmMain::createAccountAnswer(const AccountOutcome& outcome)
{
    if (outcome.birthday) {
        // The server's birth date wins: kept in the row too, the next start
        // and the day check follow the same date as the server.
        ui->edBD->setDateTime(*outcome.birthday);
        if (Messages::attempt(
                [&] { m_local.setBirthday(DateTimeText::formatDateTime(*outcome.birthday)); }))
            reopenAccount();
    }
    if (outcome.compatible) {
        // The server's percentage is shown even when the local row cannot take it.
        ui->prCompatible->setValue(*outcome.compatible);
        Messages::attempt([&] { m_local.setCompatible(*outcome.compatible); });
    }
    // A restored journal can be a whole life's: one transaction for all of it.
    QList<JournalRecord> days;
    days.reserve(outcome.journal.size());
    for (const Wire::DayLevel& day : outcome.journal)
        days.append({DayText::format(day.day), QString::number(day.level), false});
    if (!days.isEmpty())
        Messages::attempt([&] { m_local.storeDays(days); });
    if (outcome.hasJournal)
        RefreshJournal();
    for (const QString& fault : outcome.faults)
        Messages::error(fault);
    setAccountPresent(true);
}
