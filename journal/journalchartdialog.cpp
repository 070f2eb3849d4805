// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalchartdialog.h"

#include "journal/journalchart.h"
#include "widgets/guardedslot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

JournalChartDialog::JournalChartDialog(const QList<JournalRecord>& days, const QDate& birth,
                                       const QList<std::pair<QDate, int>>& forecast,
                                       QWidget* parent)
    : QDialog(parent), m_fit(fitJournal(days, birth))
{
    setWindowTitle(QStringLiteral("График журнала"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbChartTitle"));
    m_title->setWordWrap(true);
    m_chart = new JournalChart(this);
    m_chart->setObjectName(QStringLiteral("JournalChart"));
    m_chart->setJournal(days, m_fit, forecast);

    auto* legend = new QLabel(
        QStringLiteral("<span style='color:#1e46a0'>●</span> день журнала &nbsp; "
                       "<span style='color:#d21e1e'>○</span> отмеченный день &nbsp; "
                       "<span style='color:#e67800'>—</span> цикл &nbsp; "
                       "<span style='background:#beff00'>&nbsp;&nbsp;&nbsp;</span> везучий "
                       "день прогноза &nbsp; "
                       "<span style='background:#969696'>&nbsp;&nbsp;&nbsp;</span> невезучий "
                       "день прогноза"),
        this);
    auto* whole = new QPushButton(QStringLiteral("Весь журнал"), this);
    whole->setObjectName(QStringLiteral("btWholeSpan"));
    whole->setAutoDefault(false);
    connectGuarded(whole, &QPushButton::clicked, m_chart, &JournalChart::showAll);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    connectGuarded(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(legend, 1);
    buttons->addWidget(whole);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_chart, 1);
    layout->addLayout(buttons);
    m_title->setText(titleText());
    resize(820, 460);
}

QString JournalChartDialog::titleText() const
{
    if (!m_fit.fitted())
        return QStringLiteral("В журнале нет дней после даты рождения: подбирать цикл не по чему.");
    return QStringLiteral("Период %1 дн., совпадение с журналом %2 % (при проверке каждого "
                          "необычного дня по остальным). Подсчитано на этом компьютере с "
                          "диапазоном периодов сервера по умолчанию; процент сервера может "
                          "отличаться, если его настройки другие.")
        .arg(QLocale().toString(m_fit.verdict.period, 'f', 2))
        .arg(m_fit.verdict.percentage);
}
