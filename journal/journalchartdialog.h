// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "journal/journalfit.h"

#include <QDialog>
#include <QFutureWatcher>
#include <QList>
#include <utility>

class JournalChart;
class QLabel;
class QPushButton;

// «График журнала»: the journal against the cycle fitted to it on this
// machine, with the stored forecast, and what the fit says in its title.
// The days show at once; the fit, which takes most of a second for a whole
// life of days, runs on a worker thread and arrives when it is done.
class JournalChartDialog : public QDialog
{
    Q_OBJECT
public:
    // The days oldest first; birth is invalid without an account.
    JournalChartDialog(std::vector<JournalPoint> days, const QDate& birth,
                       const QList<std::pair<QDate, int>>& forecast, QWidget* parent = nullptr);

    // Shows other days: a fit still running for the earlier ones is dropped.
    void setJournal(std::vector<JournalPoint> days, const QDate& birth,
                    const QList<std::pair<QDate, int>>& forecast);
    const JournalFit& fit() const { return m_fit; }
    // Whether a fit is still being computed.
    bool fitting() const { return m_watcher != nullptr; }
    JournalChart* chart() const { return m_chart; }
    QString titleText() const;

signals:
    void fitArrived();

private:
    void startFit();
    void showVerdict(const Theory::Verdict& verdict);
    void showView();
    void addChartMenu();

    JournalFit m_fit;
    // The fit running for the days shown; it keeps its own copy of them, so
    // the dialog may go while it runs, and its answer with the watcher.
    QFutureWatcher<Theory::Verdict>* m_watcher = nullptr;
    JournalChart* m_chart = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_timeView = nullptr;
    QPushButton* m_phaseView = nullptr;
};
