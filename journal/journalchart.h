// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "journal/journalfit.h"

#include <QDate>
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <utility>

// The journal over time: each day a point at its level (marked days as
// rings), the fitted cycle as a curve, the stored forecast days as bands
// (lime for lucky, grey for unlucky). The wheel zooms about the pointer, a
// drag pans; everything falling on one pixel is drawn once, so a whole life
// of days redraws at once.
class JournalChart : public QWidget
{
    Q_OBJECT
public:
    struct Day
    {
        double x = 0; // days since birth
        int level = 50;
        bool marked = false;
    };

    explicit JournalChart(QWidget* parent = nullptr);

    // The days, the fit, and the forecast as (date, level).
    void setJournal(const QList<JournalRecord>& days, const JournalFit& fit,
                    const QList<std::pair<QDate, int>>& forecast);
    // The shown span in days since birth.
    double viewStart() const { return m_start; }
    double viewEnd() const { return m_end; }
    void setView(double start, double end);
    // Back to the whole span of the journal and the forecast.
    void showAll();
    // The number of marks the last redraw drew (points, curve columns, bands).
    int lastDrawCount() const { return m_drawn; }

    QSize sizeHint() const override { return {760, 380}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect plotArea() const;
    double xToDay(double px) const;
    double dayToX(double day) const;
    void drawAxes(QPainter& painter, const QRect& plot);
    void drawForecast(QPainter& painter, const QRect& plot);
    void drawCurve(QPainter& painter, const QRect& plot);
    void drawDays(QPainter& painter, const QRect& plot);
    // The picture of a day, made once for the screen's pixel ratio.
    const QPixmap& sprite(bool marked);

    std::vector<Day> m_days;                        // by x
    std::vector<std::pair<double, int>> m_forecast; // by day since birth
    JournalFit m_fit;
    double m_first = 0;
    double m_last = 1;
    double m_start = 0;
    double m_end = 1;
    bool m_dragging = false;
    double m_dragX = 0;
    int m_drawn = 0;
    QPixmap m_dot;
    QPixmap m_ring;
};
