// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The statistics page's server checks: how well the journal fits the theory,
// and which of its days fit worst.
#include "app/tfmmain.h"
#include "base/apperror.h"
#include "base/daytext.h"
#include "wire/wireanswers.h"
#include "wire/wirerequests.h"
#include "wire/wiretypes.h"
#include "identity/accountkey.h"
#include "journal/journalmodel.h"
#include "ui_tfmmain.h"
#include "widgets/messages.h"

namespace {

constexpr int ExcellentFit = 90;

} // namespace

QString TfmMain::journalText()
{
    // Every row as the journal list holds it, newest first; the user's current
    // row stays where it is.
    ensureJournalRead();
    QList<Wire::JournalEntry> days;
    days.reserve(m_journalModel->rowCount());
    for (int row = 0; row < m_journalModel->rowCount(); ++row)
        days.append({m_journalModel->dateText(row), m_journalModel->levelText(row)});
    return Wire::journalText(days);
}

void TfmMain::btCheckCompatimleClick()
{
    Messages::WaitCursor busy;
    Messages::attempt([&] {
        IssuePost(Wire::kCheckPath, Wire::journalBody(MakeAccountKey(), journalText()),
                  RequestKind::CompatibilityCheck);
    });
}

void TfmMain::btUnCompatClick()
{
    Messages::WaitCursor busy;
    Messages::attempt([&] {
        IssuePost(Wire::kMarkPath, Wire::journalBody(MakeAccountKey(), journalText()),
                  RequestKind::MarkIncompatible);
    });
}

void TfmMain::checkAnswer(const QString& body)
{
    const std::optional<QString> percent = Wire::parseCheckAnswer(body);
    if (!percent) {
        Messages::error(Wire::noResultMessage());
        return;
    }
    storePercentage(*percent);
    if (ui->prCompatible->value() >= ExcellentFit) {
        Messages::information(QStringLiteral(
            "Ваши данные отлично согласуются с теорией! Теперь можно пользоваться прогнозом "
            "будущего.\n\nЧем больше необычных дней внесено в статистику, тем точнее "
            "вычисляется период, поэтому время от времени добавляйте явно удачные и явно "
            "неудачные дни, чтобы уточнить его."));
        ui->PageControl1->setCurrentWidget(ui->tsForecast);
    }
}

void TfmMain::markingAnswer(const QString& body)
{
    const Wire::MarkingAnswer answer = Wire::parseMarkingAnswer(body);
    if (!answer.percent) {
        Messages::error(Wire::noResultMessage());
        return;
    }
    storePercentage(*answer.percent);
    QStringList dates;
    dates.reserve(answer.days.size());
    for (const QDate& day : answer.days)
        dates << DayText::format(day);
    if (!dates.isEmpty())
        markJournalDays(dates);
    if (answer.faults.any())
        Messages::error(Wire::faultMessage(answer.faults));
}
