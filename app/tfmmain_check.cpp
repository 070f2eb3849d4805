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
#include "wire/wirerequests.h"

namespace {

constexpr int ExcellentFit = 90;

} // namespace

Wire::JournalTextWriter TfmMain::journalText()
{
    // Every row as the journal list holds it, newest first, written straight
    // into the request's bytes: a whole life's journal costs no string per day.
    ensureJournalRead();
    const JournalDays& journal = m_journalModel->journal();
    Wire::JournalTextWriter text(qsizetype(journal.days.size()));
    for (const JournalDay& day : journal.days) {
        const std::optional<int> level =
            day.hasLevel() ? std::optional<int>(day.level) : std::nullopt;
        if (day.key >= 0)
            text.addDay(QDate::fromJulianDay(day.key), level);
        else
            text.addTexts(journal.dateText(day.key), level ? QString::number(*level) : QString());
    }
    return text;
}

void TfmMain::btCheckCompatimleClick()
{
    Messages::WaitCursor busy;
    Messages::attempt([&] { m_session->checkJournal(journalText()); });
}

void TfmMain::btUnCompatClick()
{
    Messages::WaitCursor busy;
    Messages::attempt([&] { m_session->markIncompatible(journalText()); });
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
    QStringList dates;
    dates.reserve(outcome.days.size());
    for (const QDate& day : outcome.days)
        dates << DayText::format(day);
    if (outcome.percent || !dates.isEmpty()) {
        // The percentage and the marks are one write: a crash or a failure in
        // between would leave a state the server never answered.
        ensureJournalRead();
        if (Messages::attempt([&] { m_local.storeMarking(outcome.percent, dates); })) {
            if (outcome.percent)
                showNewPercentage(*outcome.percent);
            m_journalModel->markDays(dates);
            noteJournalInSync();
        } else {
            RefreshJournal();
        }
        if (outcome.percent)
            reopenAccount();
    }
    for (const QString& fault : outcome.faults)
        Messages::error(fault);
}
