// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalchart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Pixel margins around the plot area: the left holds the level numbers and the turned caption, the
// bottom the tick labels and the phase caption line.
constexpr int kLeft = 50;
constexpr int kRight = 14;
constexpr int kTop = 8;
constexpr int kBottom = 36;
// Below a week the points stand too far apart to read as a journal.
constexpr double kShortestSpan = 7;
} // namespace

// Strong focus lets a click or Tab give the chart the keyboard, so the zoom, pan and Home keys
// reach keyPressEvent.
JournalChart::JournalChart(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void JournalChart::setJournal(std::vector<JournalPoint> days, const JournalFit& fit,
                              const QList<std::pair<QDate, int>>& forecast)
{
    m_fit = fit;
    m_days = std::move(days);
    // Forecast dates become Julian days, invalid ones dropped, and are sorted so front and back
    // are its ends; the days are taken as already oldest first.
    m_forecast.clear();
    for (const auto& [date, level] : forecast)
        if (date.isValid())
            m_forecast.emplace_back(double(date.toJulianDay()), level);
    std::sort(m_forecast.begin(), m_forecast.end());

    // Each day covers [day, day + 1), so the span runs to the day after the last: days 100 to 150
    // and forecast to 160 give m_first 100, m_last 161.
    std::vector<double> ends;
    if (!m_days.empty()) {
        ends.push_back(double(m_days.front().day));
        ends.push_back(double(m_days.back().day + 1));
    }
    if (!m_forecast.empty()) {
        ends.push_back(m_forecast.front().first);
        ends.push_back(m_forecast.back().first + 1);
    }
    if (ends.empty()) {
        const double today = double(QDate::currentDate().toJulianDay());
        ends = {today - 30, today};
    }
    m_first = *std::min_element(ends.begin(), ends.end());
    m_last = *std::max_element(ends.begin(), ends.end());
    if (!m_fit.fitted())
        m_view = View::Time;
    showAll();
}

// The shown span is kept; only the curve and, without a cycle, the view kind change.
void JournalChart::setFit(const JournalFit& fit)
{
    m_fit = fit;
    if (!m_fit.fitted())
        m_view = View::Time;
    update();
}

void JournalChart::setViewKind(View view)
{
    // The phase needs a cycle.
    m_view = m_fit.fitted() ? view : View::Time;
    update();
}

// The span stays between a week and 1.2 times the whole span, and within a tenth of it plus a day
// of either end: with 100 to 161, asking 0 to 200 gives 92.9 to 166.1.
void JournalChart::setView(double start, double end)
{
    const double total = std::max(m_last - m_first, kShortestSpan);
    const double span = std::clamp(end - start, kShortestSpan, total * 1.2);
    const double margin = total * 0.1 + 1;
    start = std::clamp(start, m_first - margin, m_last + margin - span);
    m_start = start;
    m_end = start + span;
    update();
}

// Pads 2 % (at least a day) on each side and sets the span directly, past setView's limits: 100 to
// 161 gives 98.78 to 162.22.
void JournalChart::showAll()
{
    const double pad = std::max((m_last - m_first) * 0.02, 1.0);
    const double span = std::max(m_last - m_first + 2 * pad, kShortestSpan);
    const double middle = (m_first + m_last) / 2;
    m_start = middle - span / 2;
    m_end = middle + span / 2;
    update();
}

void JournalChart::zoom(double factor)
{
    const double middle = (m_start + m_end) / 2;
    const double half = (m_end - m_start) / 2 * factor;
    setView(middle - half, middle + half);
}

void JournalChart::pan(double share)
{
    // A share of the current width, so each press moves by the same fraction at any zoom; setView
    // stops it near the ends.
    const double shift = (m_end - m_start) * share;
    setView(m_start + shift, m_end + shift);
}

QRect JournalChart::plotArea() const
{
    return rect().adjusted(kLeft, kTop, -kRight, -kBottom);
}

double JournalChart::xToDay(double px) const
{
    const QRect plot = plotArea();
    return m_start + (px - plot.left()) / std::max(plot.width(), 1) * (m_end - m_start);
}

double JournalChart::dayToX(double day) const
{
    const QRect plot = plotArea();
    return plot.left() + (day - m_start) / (m_end - m_start) * plot.width();
}

double JournalChart::phaseToX(double phase) const
{
    const QRect plot = plotArea();
    // Width less one, so the phase equal to the period lands on plot.right(), inside the frame.
    return plot.left() + phase / m_fit.verdict.period * (plot.width() - 1);
}

double JournalChart::levelToY(double level) const
{
    // Half a row above 100 and below 0, so the summed-up rows show whole.
    const QRect plot = plotArea();
    // Rows 25 levels apart are (height − 2·inset) / 4, a fifth of the height, so this inset is
    // half a row: at height 300 level 0 sits 30 px above the bottom.
    const double inset = plot.height() / 10.0;
    return plot.bottom() - inset - level / 100.0 * (plot.height() - 2 * inset);
}

QPointF JournalChart::positionOf(const JournalPoint& day) const
{
    const double y = levelToY(std::clamp(day.level, 0, 100));
    if (m_view == View::Phase)
        return {phaseToX(m_fit.phaseOf(double(day.day - m_fit.birth.toJulianDay()))), y};
    // The middle of the day's cell, so a point sits between its date tick and the next.
    return {dayToX(double(day.day) + 0.5), y};
}

void JournalChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect plot = plotArea();
    if (plot.width() < 4 || plot.height() < 4)
        return;
    drawLevelAxis(painter, plot);
    if (m_view == View::Phase)
        drawPhaseAxis(painter, plot);
    else
        drawDateAxis(painter, plot);
    // Axes are drawn unclipped first; the data is clipped so panning past the ends hides it. Over
    // time the forecast bands lie under the curve and the days, the crowded-cycles note on top.
    painter.save();
    painter.setClipRect(plot);
    if (m_view == View::Phase) {
        // The curve over the columns, so the two can be compared.
        drawPhaseDays(painter, plot);
        drawPhaseCurve(painter, plot);
    } else {
        drawForecast(painter, plot);
        drawTimeCurve(painter, plot);
        drawTimeDays(painter, plot);
        drawCrowdedCycles(painter, plot);
    }
    painter.restore();
}

void JournalChart::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    // + and = share a key on common layouts, as do − and _; 1 / 0.8 undoes one zoom in exactly.
    case Qt::Key_Equal:
        zoom(0.8);
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        zoom(1 / 0.8);
        break;
    case Qt::Key_Left:
        pan(-0.1);
        break;
    case Qt::Key_Right:
        pan(0.1);
        break;
    case Qt::Key_Home:
        showAll();
        break;
    default:
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void JournalChart::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 || m_view != View::Time)
        return;
    const double anchor = xToDay(event->position().x());
    const double factor = std::pow(0.8, steps);
    // One notch is 120 units, and the day under the cursor keeps its x: span 0 to 100, cursor at
    // 40, one notch up gives 8 to 88.
    setView(anchor - (anchor - m_start) * factor, anchor + (m_end - anchor) * factor);
    event->accept();
}

void JournalChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_view != View::Time)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_dragX = event->position().x();
    setCursor(Qt::ClosedHandCursor);
}

void JournalChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // Pixels dragged become days at the current scale and the span moves against them, so the
    // content follows the mouse; m_dragX is reset each move so shifts add up.
    const double shift =
        (event->position().x() - m_dragX) * (m_end - m_start) / std::max(plotArea().width(), 1);
    m_dragX = event->position().x();
    setView(m_start - shift, m_end - shift);
}

void JournalChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        unsetCursor();
    }
}
