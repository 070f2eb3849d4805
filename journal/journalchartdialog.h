// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "journal/journalfit.h"

#include <QDialog>
#include <QList>
#include <utility>

class JournalChart;
class QLabel;

// «График журнала»: the journal against the cycle fitted to it on this
// machine, with the stored forecast, and what the fit says in its title.
class JournalChartDialog : public QDialog
{
    Q_OBJECT
public:
    JournalChartDialog(const QList<JournalRecord>& days, const QDate& birth,
                       const QList<std::pair<QDate, int>>& forecast, QWidget* parent = nullptr);

    const JournalFit& fit() const { return m_fit; }
    JournalChart* chart() const { return m_chart; }
    QString titleText() const;

private:
    JournalFit m_fit;
    JournalChart* m_chart = nullptr;
    QLabel* m_title = nullptr;
};
