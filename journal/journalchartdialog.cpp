// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalchartdialog.h"

#include "journal/journalchart.h"
#include "widgets/guardedslot.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

JournalChartDialog::JournalChartDialog(std::vector<JournalPoint> days, const QDate& birth,
                                       const QList<std::pair<QDate, int>>& forecast,
                                       QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("График журнала"));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbChartTitle"));
    m_title->setWordWrap(true);
    m_chart = new JournalChart(this);
    m_chart->setObjectName(QStringLiteral("JournalChart"));
    addChartMenu();

    m_timeView = new QPushButton(QStringLiteral("По в&ремени"), this);
    m_timeView->setObjectName(QStringLiteral("btTimeView"));
    m_phaseView = new QPushButton(QStringLiteral("По &фазе цикла"), this);
    m_phaseView->setObjectName(QStringLiteral("btPhaseView"));
    auto* views = new QButtonGroup(this);
    for (QPushButton* button : {m_timeView, m_phaseView}) {
        button->setCheckable(true);
        views->addButton(button);
        // The group is exclusive, so checking one button unchecks the other; both toggles call
        // showView, which reads only the phase button.
        connectGuarded(button, &QPushButton::toggled, this, &JournalChartDialog::showView);
    }
    m_timeView->setChecked(true);

    auto* legend = new QLabel(
        QStringLiteral("<span style='color:#148c32'>●</span> везучий день &nbsp; "
                       "<span style='color:#1e46a0'>●</span> невезучий &nbsp; "
                       "<span style='color:#d21e1e'>○</span> отмеченный &nbsp; "
                       "<span style='color:#e67800'>—</span> цикл &nbsp; "
                       "<span style='color:#141414'>—</span> средний уровень<br>"
                       "прогноз: <span style='background:#beff00'>&nbsp;&nbsp;&nbsp;</span> "
                       "везучий, <span style='background:#969696'>&nbsp;&nbsp;&nbsp;</span> "
                       "невезучий день &nbsp; в столбцах: чем темнее, тем больше дней"),
        this);
    legend->setWordWrap(true);
    // Enter on a focused button presses that button; elsewhere it closes.
    auto* whole = new QPushButton(QStringLiteral("&Весь журнал"), this);
    whole->setObjectName(QStringLiteral("btWholeSpan"));
    connectGuarded(whole, &QPushButton::clicked, m_chart, &JournalChart::showAll);
    auto* close = new QPushButton(QStringLiteral("&Закрыть"), this);
    close->setObjectName(QStringLiteral("btClose"));
    close->setDefault(true);
    connectGuarded(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(m_title, 1);
    top->addWidget(m_timeView);
    top->addWidget(m_phaseView);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(legend, 1);
    buttons->addWidget(whole);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_chart, 1);
    layout->addLayout(buttons);
    resize(860, 500);
    // Focus on the chart so its keys work at once.
    m_chart->setFocus();

    // Last, because it uses the title, chart and both view buttons made above.
    setJournal(std::move(days), birth, forecast);
}

void JournalChartDialog::addChartMenu()
{
    // Right-click lists the chart's actions; the text after the tab only shows the key
    // keyPressEvent already handles, no shortcut is set.
    m_chart->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto item = [this](const QString& caption, auto slot) {
        auto* action = new QAction(caption, m_chart);
        connectGuarded(action, &QAction::triggered, m_chart, slot);
        m_chart->addAction(action);
    };
    // 0.8 and 1 / 0.8 match the + and − keys, so menu and keys zoom by the same step.
    item(QStringLiteral("&Приблизить\t+"), [this] { m_chart->zoom(0.8); });
    item(QStringLiteral("&Отдалить\t−"), [this] { m_chart->zoom(1 / 0.8); });
    item(QStringLiteral("&Весь журнал\tHome"), [this] { m_chart->showAll(); });
}

void JournalChartDialog::setJournal(std::vector<JournalPoint> days, const QDate& birth,
                                    const QList<std::pair<QDate, int>>& forecast)
{
    // A fit still running for other days is dropped with its watcher.
    delete m_watcher;
    // Reset so fitting() reports false until startFit sets a new watcher.
    m_watcher = nullptr;
    m_fit = journalSamples(days, birth);
    // The chart gets the fit before any verdict, so it starts in the time view.
    m_chart->setJournal(std::move(days), m_fit, forecast);
    // Time view and a disabled phase button until the new verdict arrives; no fit starts when
    // canFit() says the days are too few.
    m_timeView->setChecked(true);
    m_phaseView->setEnabled(false);
    if (m_fit.canFit())
        startFit();
    m_title->setText(titleText());
}

void JournalChartDialog::startFit()
{
    // The worker gets its own copy of the days and hands the verdict back
    // through a future; the dialog may be gone by then.
    auto promise = std::make_shared<QPromise<Theory::Verdict>>();
    auto* watcher = new QFutureWatcher<Theory::Verdict>(this);
    m_watcher = watcher;
    // The handler runs in the dialog's thread once the future finishes, and reads the result
    // before the watcher goes.
    connectGuarded(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Not deleted here: it is still emitting.
        watcher->deleteLater();
        m_watcher = nullptr;
        showVerdict(watcher->result());
    });
    watcher->setFuture(promise->future());
    QThreadPool::globalInstance()->start([promise, fit = m_fit] {
        // start() before the result and finish() after it in every case, so the watcher always
        // sees the future finish.
        promise->start();
        try {
            promise->addResult(judgeSamples(fit));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}

void JournalChartDialog::showVerdict(const Theory::Verdict& verdict)
{
    // setFit keeps the span the user zoomed to; the phase view opens only if the verdict is a
    // fitted cycle.
    m_fit.verdict = verdict;
    m_chart->setFit(m_fit);
    m_phaseView->setEnabled(m_fit.fitted());
    m_title->setText(titleText());
    emit fitArrived();
}

void JournalChartDialog::showView()
{
    // Called by both buttons' toggles, the unchecking one too; the outcome is the same since it
    // reads the phase button.
    m_chart->setViewKind(m_phaseView->isChecked() ? JournalChart::View::Phase
                                                  : JournalChart::View::Time);
}

QString JournalChartDialog::titleText() const
{
    // Checks go from the missing account to too few days to a running fit, so each text names the
    // first thing lacking.
    if (!m_fit.birth.isValid())
        return QStringLiteral("Цикл отсчитывается от даты рождения, а ее знает только учетная "
                              "запись: создайте ее на странице «Регистрация», и здесь появится "
                              "цикл. Пока показаны только дни журнала.");
    if (m_fit.samples.empty())
        return QStringLiteral("В журнале нет дней после даты рождения: подбирать цикл не по чему.");
    // Enough days after birth, but too few of them unusual for the check.
    if (!m_fit.canFit())
        return QStringLiteral("Необычных дней (уровень ниже 25 или выше 75) в журнале: %1, а для "
                              "проверки нужно не меньше %2. Цикл по ним не подобрать, поэтому "
                              "показаны только дни.")
            .arg(m_fit.unusual)
            .arg(kUnusualDaysForCheck);
    // Not fitted yet: the worker is still running, or its verdict has no fitted cycle.
    if (!m_fit.fitted())
        return QStringLiteral("Подбирается цикл по %1 дн. журнала…").arg(m_fit.samples.size());
    return QStringLiteral("Период %1 дн., совпадение с журналом %2 % (при проверке каждого "
                          "необычного дня по остальным). Подсчитано на этом компьютере с "
                          "диапазоном периодов сервера по умолчанию; процент сервера может "
                          "отличаться, если его настройки другие.")
        .arg(QLocale().toString(m_fit.verdict.period, 'f', 2))
        .arg(m_fit.verdict.percentage);
}
