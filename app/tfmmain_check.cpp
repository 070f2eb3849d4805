// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The statistics page's server checks: how well the journal fits the theory,
// and which of its days fit worst.
#include "app/tfmmain.h"
#include "base/apperror.h"
#include "base/daytext.h"
#include "exchange/exchangesession.h"
#include "journal/journalmodel.h"
#include "ui_tfmmain.h"
#include "widgets/messages.h"

namespace {

constexpr int ExcellentFit = 90;

} // namespace

QList<Wire::JournalEntry> TfmMain::journalEntries()
{
    // Every row as the journal list holds it, newest first; the user's current
    // row stays where it is.
    ensureJournalRead();
    QList<Wire::JournalEntry> days;
    days.reserve(m_journalModel->rowCount());
    for (int row = 0; row < m_journalModel->rowCount(); ++row)
        days.append({m_journalModel->dateText(row), m_journalModel->levelText(row)});
    return days;
}

void TfmMain::btCheckCompatimleClick()
{
    Messages::WaitCursor busy;
    Messages::attempt([&] { m_session->checkJournal(journalEntries()); });
}

void TfmMain::btUnCompatClick()
{
    Messages::WaitCursor busy;
    Messages::attempt([&] { m_session->markIncompatible(journalEntries()); });
}

void TfmMain::checkAnswer(int percent)
{
    storePercentage(percent);
    if (ui->prCompatible->value() >= ExcellentFit) {
        Messages::information(QStringLiteral(
            "Ваши данные отлично согласуются с теорией! Теперь можно пользоваться прогнозом "
            "будущего.\n\nЧем больше необычных дней внесено в статистику, тем точнее "
            "вычисляется период, поэтому время от времени добавляйте явно удачные и явно "
            "неудачные дни, чтобы уточнить его."));
        ui->PageControl1->setCurrentWidget(ui->tsForecast);
    }
}

void TfmMain::markingAnswer(const MarkingOutcome& outcome)
{
    if (outcome.percent)
        storePercentage(*outcome.percent);
    QStringList dates;
    dates.reserve(outcome.days.size());
    for (const QDate& day : outcome.days)
        dates << DayText::format(day);
    if (!dates.isEmpty())
        markJournalDays(dates);
    for (const QString& fault : outcome.faults)
        Messages::error(fault);
}
