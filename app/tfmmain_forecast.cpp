// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The forecast page of the main window: the calendar's luck styles from the
// stored forecast, its birth-date limit, the navigation menu and the reload.
#include "app/tfmmain.h"

#include "base/apperror.h"
#include "base/daytext.h"
#include "calendar/forecastview.h"
#include "calendar/mxdatetime.h"
#include "exchange/exchangesession.h"
#include "store/localstore.h"
#include "ui_tfmmain.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"

#include <QMenu>

// Sets up the forecast calendar. Each day's luck style is looked up in m_forecastMap, a click
// keeps the date from resting before birth, a context menu moves by month or year or requests a
// forecast, and the legend squares take the calendar's own colours.
void TfmMain::setupForecastView()
{
    TmxCalendar* cal = ui->calForecast;
    ForecastView::configureCalendar(*cal);
    // Called for each day the calendar paints. A day with no entry in the map keeps the style it
    // came in with. The catch keeps an exception from leaving through the calendar's painting
    // code.
    cal->setOnGetItemLuckStyle([this](TmxCustomCalendar*, const QDate& date, TmxStyleType& style) {
        try {
            if (const std::optional<int> level = m_forecastMap.lookup(ForecastView::dayKey(date)))
                style = ForecastView::luckStyle(*level);
        } catch (const std::exception& e) {
            Messages::error(QString::fromUtf8(e.what()));
        }
    });
    connectGuarded(cal, &TmxCustomCalendar::clicked, this, &TfmMain::calForecastClick);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Each menu entry gets an object name and a guarded connection to its slot, as the journal
    // menu's entries do.
    const auto item = [this](const char* name, const QString& caption, void (TfmMain::*slot)()) {
        QAction* action = PopupMenu1->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connectGuarded(action, &QAction::triggered, this, slot);
    };
    item("MRequest", QStringLiteral("Запросить прогноз на месяц"), &TfmMain::MRequestClick);
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    item("MToday", QStringLiteral("Сегодня"), &TfmMain::MTodayClick);
    item("MNextMonth", QStringLiteral("Следующий месяц"), &TfmMain::MNextMonthClick);
    item("MPrevMonth", QStringLiteral("Предыдущий месяц"), &TfmMain::MPrevMonthClick);
    item("MNextYear", QStringLiteral("Следующий год"), &TfmMain::MNextYearClick);
    item("PrevYear", QStringLiteral("Предыдущий год"), &TfmMain::PrevYearClick);
    cal->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(cal, &QWidget::customContextMenuRequested, this,
                   [this, cal](const QPoint& pos) { PopupMenu1->popup(cal->mapToGlobal(pos)); });

    connectGuarded(ui->btForecast, &QPushButton::clicked, this, &TfmMain::btForecastClick);

    // The legend shows exactly the calendar's luck colours.
    const QString square = QStringLiteral("background: %1; border: 1px solid black;");
    ui->Shape1->setStyleSheet(square.arg(cal->luckyDayColor().name()));
    ui->Shape2->setStyleSheet(square.arg(cal->badLuckColor().name()));
}

void TfmMain::calForecastClick()
{
    // The calendar may not rest on a day before the birth date.
    const QDateTime birth = ui->edBD->dateTime();
    if (ForecastView::restsBeforeBirth(birth, ui->calForecast->GetDate()))
        ui->calForecast->SetDate(birth.date());
}

void TfmMain::MTodayClick()
{
    ui->calForecast->SetDate(mx::currentDate());
}

void TfmMain::MNextMonthClick()
{
    ForecastView::showNextMonth(*ui->calForecast);
}

void TfmMain::MPrevMonthClick()
{
    ForecastView::showPreviousMonth(*ui->calForecast);
}

void TfmMain::MNextYearClick()
{
    ForecastView::showNextYear(*ui->calForecast);
}

void TfmMain::PrevYearClick()
{
    ForecastView::showPreviousYear(*ui->calForecast);
}

void TfmMain::btForecastClick()
{
    // The busy cursor lasts only while the request is handed to the session. The answer arrives
    // later through forecastAnswer, and the session's own signals hold the wait cursor until then.
    Messages::WaitCursor busy;
    m_session->requestForecast(ui->calForecast->GetDate());
}

void TfmMain::MRequestClick()
{
    // Shares the button's path, so both send the same request for the calendar's current date.
    btForecastClick();
}

void TfmMain::forecastAnswer(const ForecastOutcome& outcome)
{
    // With no result, nothing is stored and the map keeps its days. With one, the days are stored
    // under their text dates and the calendar is reloaded from the store before any fault is
    // shown.
    if (outcome.hasResult) {
        QList<std::pair<QString, int>> days;
        days.reserve(outcome.days.size());
        for (const Wire::DayLevel& day : outcome.days)
            days.append({DayText::format(day.day), day.level});
        // A failed write is reported and the reload still runs, so the calendar shows what the
        // store actually holds.
        Messages::attempt([&] { m_local.storeForecastDays(days); });
        ReloadForecast();
        for (const QString& fault : outcome.faults)
            Messages::error(fault);
    }
    // The server knows the account, whatever the answer held.
    setAccountPresent(true);
}

void TfmMain::ReloadForecast()
{
    // The map is filled from the store rather than from the answer, so the calendar always matches
    // what is kept.
    Messages::attempt([&] { LocalStore::loadForecast(Query3, m_forecastMap); });
    // The repaint refreshes the calendar, which asks for every day's luck again.
    ui->calForecast->repaint();
}
