// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalchart.h"

#include "base/daytext.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kLeft = 34;
constexpr int kRight = 12;
constexpr int kTop = 8;
constexpr int kBottom = 22;
// Below a week the points stand too far apart to read as a journal.
constexpr double kShortestSpan = 7;

const QColor kLucky(190, 255, 0, 120);
const QColor kUnlucky(150, 150, 150, 110);
const QColor kDay(30, 70, 160);
const QColor kMarked(210, 30, 30);
const QColor kCurve(230, 120, 0);

// Levels 0 and 100 stay clear of the frame, so their points show whole.
constexpr int kInset = 6;

double levelToY(const QRect& plot, double level)
{
    return plot.bottom() - kInset - level / 100.0 * (plot.height() - 2 * kInset);
}

} // namespace

JournalChart::JournalChart(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::WheelFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void JournalChart::setJournal(const QList<JournalRecord>& days, const JournalFit& fit,
                              const QList<std::pair<QDate, int>>& forecast)
{
    m_fit = fit;
    m_days.clear();
    m_days.reserve(days.size());
    for (const JournalRecord& day : days) {
        const QDate date = DayText::parse(day.date);
        if (date.isValid())
            m_days.push_back({double(fit.birth.daysTo(date)), day.level.toInt(), day.marked});
    }
    std::sort(m_days.begin(), m_days.end(), [](const Day& l, const Day& r) { return l.x < r.x; });
    m_forecast.clear();
    for (const auto& [date, level] : forecast)
        m_forecast.emplace_back(double(fit.birth.daysTo(date)), level);
    std::sort(m_forecast.begin(), m_forecast.end());

    std::vector<double> ends;
    if (!m_days.empty()) {
        ends.push_back(m_days.front().x);
        ends.push_back(m_days.back().x + 1);
    }
    if (!m_forecast.empty()) {
        ends.push_back(m_forecast.front().first);
        ends.push_back(m_forecast.back().first + 1);
    }
    if (ends.empty())
        ends = {0, 30};
    m_first = *std::min_element(ends.begin(), ends.end());
    m_last = *std::max_element(ends.begin(), ends.end());
    showAll();
}

void JournalChart::setView(double start, double end)
{
    const double total = std::max(m_last - m_first, kShortestSpan);
    double span = std::clamp(end - start, kShortestSpan, total * 1.2);
    const double margin = total * 0.1 + 1;
    start = std::clamp(start, m_first - margin, m_last + margin - span);
    m_start = start;
    m_end = start + span;
    update();
}

void JournalChart::showAll()
{
    const double pad = std::max((m_last - m_first) * 0.02, 1.0);
    const double span = std::max(m_last - m_first + 2 * pad, kShortestSpan);
    const double middle = (m_first + m_last) / 2;
    m_start = middle - span / 2;
    m_end = middle + span / 2;
    update();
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

void JournalChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect plot = plotArea();
    if (plot.width() < 4 || plot.height() < 4)
        return;
    m_drawn = 0;
    drawAxes(painter, plot);
    painter.save();
    painter.setClipRect(plot);
    drawForecast(painter, plot);
    drawCurve(painter, plot);
    drawDays(painter, plot);
    painter.restore();
}

void JournalChart::drawAxes(QPainter& painter, const QRect& plot)
{
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    for (int level = 0; level <= 100; level += 25) {
        const int y = int(levelToY(plot, level));
        painter.setPen(QPen(palette().color(QPalette::Midlight), 1, Qt::DotLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(0, y - metrics.height() / 2, kLeft - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(level));
    }

    // Date ticks at least a label's width apart: whole years, months or days.
    const double daysPerPixel = (m_end - m_start) / plot.width();
    const double wanted =
        daysPerPixel * (metrics.horizontalAdvance(QStringLiteral("00.00.0000")) + 16);
    struct Step
    {
        int days, months, years;
        const char* format;
    };
    static constexpr std::array<Step, 12> steps{{{1, 0, 0, "dd.MM.yy"},
                                                 {2, 0, 0, "dd.MM.yy"},
                                                 {7, 0, 0, "dd.MM.yy"},
                                                 {14, 0, 0, "dd.MM.yy"},
                                                 {0, 1, 0, "MM.yyyy"},
                                                 {0, 3, 0, "MM.yyyy"},
                                                 {0, 6, 0, "MM.yyyy"},
                                                 {0, 0, 1, "yyyy"},
                                                 {0, 0, 2, "yyyy"},
                                                 {0, 0, 5, "yyyy"},
                                                 {0, 0, 10, "yyyy"},
                                                 {0, 0, 20, "yyyy"}}};
    Step step = steps.back();
    for (const Step& candidate : steps)
        if (candidate.days + candidate.months * 30.44 + candidate.years * 365.25 >= wanted) {
            step = candidate;
            break;
        }
    const QDate first = m_fit.birth.addDays(qint64(std::floor(m_start)));
    const QDate last = m_fit.birth.addDays(qint64(std::ceil(m_end)));
    QDate tick;
    if (step.years)
        tick = QDate(first.year() - first.year() % step.years, 1, 1);
    else if (step.months)
        tick = QDate(first.year(), first.month() - (first.month() - 1) % step.months, 1);
    else
        tick = first;
    for (; tick.isValid() && tick <= last; tick = step.years    ? tick.addYears(step.years)
                                                  : step.months ? tick.addMonths(step.months)
                                                                : tick.addDays(step.days)) {
        const double x = dayToX(double(m_fit.birth.daysTo(tick)));
        if (x < plot.left() || x > plot.right())
            continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.setPen(palette().color(QPalette::Text));
        const QString label = tick.toString(QLatin1String(step.format));
        const int width = metrics.horizontalAdvance(label);
        painter.drawText(QRectF(x - width / 2.0, plot.bottom() + 4, width, metrics.height()),
                         Qt::AlignCenter, label);
    }
}

void JournalChart::drawForecast(QPainter& painter, const QRect& plot)
{
    const auto from = std::lower_bound(m_forecast.begin(), m_forecast.end(),
                                       std::make_pair(std::floor(m_start) - 1, 0));
    int lastColumn = -1;
    bool lastLucky = false;
    for (auto day = from; day != m_forecast.end() && day->first <= m_end; ++day) {
        const double x0 = dayToX(day->first);
        const double x1 = dayToX(day->first + 1);
        const bool lucky = day->second > 50;
        const int column = int(x0);
        if (column == lastColumn && lucky == lastLucky)
            continue; // one band per pixel column is enough
        lastColumn = column;
        lastLucky = lucky;
        painter.fillRect(QRectF(x0, plot.top(), std::max(x1 - x0, 1.0), plot.height()),
                         lucky ? kLucky : kUnlucky);
        ++m_drawn;
    }
}

void JournalChart::drawCurve(QPainter& painter, const QRect& plot)
{
    if (!m_fit.fitted())
        return;
    const double period = m_fit.verdict.period;
    const double daysPerPixel = (m_end - m_start) / plot.width();
    // Samples per column: enough to catch a peak inside it; a column wider
    // than a cycle holds the whole range of the curve.
    const int samples = std::clamp(int(std::ceil(daysPerPixel / period * 16)), 1, 16);
    const auto y = [&](double luck) { return levelToY(plot, 50 + 50 * luck); };
    double previous = m_fit.luckAt(xToDay(plot.left()));
    if (samples == 1) {
        // Zoomed in: a line through one value per column.
        QPolygonF line;
        line.reserve(plot.width() + 1);
        for (int px = plot.left(); px <= plot.right() + 1; ++px)
            line.append(QPointF(px, y(m_fit.luckAt(xToDay(px)))));
        painter.setPen(QPen(kCurve, 2));
        painter.drawPolyline(line);
        m_drawn += int(line.size());
        return;
    }
    // Cycles crowded closer than a few pixels fill the whole range of the
    // curve: one pale band, which leaves the days readable.
    if (period / daysPerPixel < 6) {
        QColor pale = kCurve;
        pale.setAlpha(60);
        painter.fillRect(QRectF(plot.left(), y(1) - 1, plot.width(), y(-1) - y(1) + 2), pale);
        ++m_drawn;
        return;
    }
    // Many days in one column: the range of the curve over them as a stroke,
    // joined to the column before.
    for (int px = plot.left(); px <= plot.right(); ++px) {
        const double d0 = xToDay(px);
        double low = previous;
        double high = previous;
        double value = previous;
        if (daysPerPixel >= period) {
            low = -1;
            high = 1;
            value = m_fit.luckAt(d0 + daysPerPixel);
        } else {
            for (int i = 1; i <= samples; ++i) {
                value = m_fit.luckAt(d0 + daysPerPixel * i / samples);
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
        const double top = y(high);
        painter.fillRect(QRectF(px, top - 1, 1, y(low) - top + 2), kCurve);
        previous = value;
        ++m_drawn;
    }
}

void JournalChart::drawDays(QPainter& painter, const QRect& plot)
{
    // One point per cell of three pixel columns and level, each kind once,
    // each a copy of one small picture.
    const QPixmap& dot = sprite(false);
    const QPixmap& ring = sprite(true);
    constexpr int kCell = 3;
    const int cells = plot.width() / kCell + 2;
    std::vector<bool> drawn(size_t(cells) * 101 * 2, false);
    const auto from = std::lower_bound(m_days.begin(), m_days.end(), std::floor(m_start) - 1,
                                       [](const Day& day, double x) { return day.x < x; });
    const double ratio = dot.devicePixelRatio();
    for (auto day = from; day != m_days.end() && day->x <= m_end + 1; ++day) {
        const double x = dayToX(day->x + 0.5);
        const int cell = int((x - plot.left()) / kCell);
        if (cell < 0 || cell >= cells)
            continue;
        const int level = std::clamp(day->level, 0, 100);
        const size_t key = (size_t(cell) * 101 + size_t(level)) * 2 + (day->marked ? 1 : 0);
        if (drawn[key])
            continue;
        drawn[key] = true;
        const QPixmap& picture = day->marked ? ring : dot;
        const double half = picture.width() / ratio / 2;
        painter.drawPixmap(QPointF(std::round(x - half), std::round(levelToY(plot, level) - half)),
                           picture);
        ++m_drawn;
    }
}

const QPixmap& JournalChart::sprite(bool marked)
{
    QPixmap& picture = marked ? m_ring : m_dot;
    const qreal ratio = devicePixelRatioF();
    if (!picture.isNull() && picture.devicePixelRatio() == ratio)
        return picture;
    const int size = marked ? 11 : 7;
    picture = QPixmap(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(size / 2.0, size / 2.0);
    if (marked) {
        painter.setPen(QPen(kMarked, 1.5));
        painter.drawEllipse(centre, 4.0, 4.0);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(kDay);
        painter.drawEllipse(centre, 2.6, 2.6);
    }
    return picture;
}

void JournalChart::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0)
        return;
    const double anchor = xToDay(event->position().x());
    const double factor = std::pow(0.8, steps);
    setView(anchor - (anchor - m_start) * factor, anchor + (m_end - anchor) * factor);
    event->accept();
}

void JournalChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    m_dragX = event->position().x();
    setCursor(Qt::ClosedHandCursor);
}

void JournalChart::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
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
