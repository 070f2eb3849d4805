// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "journal/journalfit.h"

#include <QDate>
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <utility>

class ChartColumns;

// The journal in one of two pictures. Over time: each day a point at its
// level (marked days as rings), the fitted cycle as a curve, the stored
// forecast days as bands; where the days crowd closer than a point, each
// narrow column is drawn as how many days of each level it holds. By phase:
// every day at its day of the fitted cycle, which is what shows whether the
// journal follows it at any length. The wheel and + / − zoom, a drag and
// the arrows pan, Home shows the whole span.
class JournalChart : public QWidget
{
    Q_OBJECT
public:
    enum class View
    {
        Time,
        Phase
    };

    explicit JournalChart(QWidget* parent = nullptr);

    // The days (oldest first), the fit so far, and the forecast as (date, level).
    void setJournal(std::vector<JournalPoint> days, const JournalFit& fit,
                    const QList<std::pair<QDate, int>>& forecast);
    // A fit that arrived later for the same days.
    void setFit(const JournalFit& fit);
    View view() const { return m_view; }
    void setViewKind(View view);

    // The shown span in Julian days (the time view).
    double viewStart() const { return m_start; }
    double viewEnd() const { return m_end; }
    void setView(double start, double end);
    // Back to the whole span of the journal and the forecast.
    void showAll();
    // Zooms about the middle of the span: a factor below 1 shows fewer days.
    void zoom(double factor);
    // Moves the span by a share of its width, later days for a positive share.
    void pan(double share);
    // Where a day of the journal is drawn in the current view.
    QPointF positionOf(const JournalPoint& day) const;
    // Whether the last redraw summed the days up by column instead of one
    // point per day.
    bool drewColumns() const { return m_drewColumns; }

    // Where the days are drawn, inside the axes.
    QRect plotArea() const;

    QSize sizeHint() const override { return {760, 380}; }
    QSize minimumSizeHint() const override { return {320, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double xToDay(double px) const;
    double dayToX(double day) const;
    double phaseToX(double phase) const;
    double levelToY(double level) const;
    void drawLevelAxis(QPainter& painter, const QRect& plot);
    void drawDateAxis(QPainter& painter, const QRect& plot);
    void drawPhaseAxis(QPainter& painter, const QRect& plot);
    void drawTickLabel(QPainter& painter, const QString& label, double x, int top,
                       double& freeFrom);
    void drawForecast(QPainter& painter, const QRect& plot);
    void drawTimeCurve(QPainter& painter, const QRect& plot);
    void drawPhaseCurve(QPainter& painter, const QRect& plot);
    void drawTimeDays(QPainter& painter, const QRect& plot);
    void drawPhaseDays(QPainter& painter, const QRect& plot);
    void drawPoint(QPainter& painter, QPointF at, const JournalPoint& day);
    void drawColumns(QPainter& painter, const QRect& plot, const ChartColumns& columns,
                     bool withMean);
    // Says so when the cycles are too narrow to draw over time.
    void drawCrowdedCycles(QPainter& painter, const QRect& plot);
    void drawNote(QPainter& painter, const QRect& plot, const QString& text);
    // The picture of a day, made once for the screen's pixel ratio.
    const QPixmap& sprite(int kind);

    std::vector<JournalPoint> m_days;               // by day
    std::vector<std::pair<double, int>> m_forecast; // by Julian day
    JournalFit m_fit;
    View m_view = View::Time;
    double m_first = 0;
    double m_last = 1;
    double m_start = 0;
    double m_end = 1;
    bool m_dragging = false;
    double m_dragX = 0;
    bool m_drewColumns = false;
    std::array<QPixmap, 4> m_sprites;
};
