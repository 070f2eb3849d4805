// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// How JournalChart draws the forecast, the cycle and the days, over time and
// by phase.
#include "journal/journalchart.h"

#include "journal/journalchartcolumns.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Points closer than this many pixels on average overlap: the days are then
// summed up in columns this wide.
constexpr int kPointSpacing = 4;
constexpr int kColumn = 3;
// A cycle narrower than this many pixels is no curve any more, only a smear.
constexpr double kNarrowestCycle = 6;

const QColor kLucky(190, 255, 0, 120);
const QColor kUnlucky(150, 150, 150, 110);
const QColor kLuckyDay(20, 140, 50);
const QColor kUnluckyDay(30, 70, 160);
const QColor kPlainDay(120, 120, 120);
const QColor kMarked(210, 30, 30);
const QColor kCurve(230, 120, 0);
const QColor kMean(20, 20, 20);

enum Sprite
{
    UnluckySprite,
    PlainSprite,
    LuckySprite,
    RingSprite
};

int spriteOf(int level)
{
    return level > 50 ? LuckySprite : level < 50 ? UnluckySprite : PlainSprite;
}

QColor colourOfRow(int row)
{
    return row > 2 ? kLuckyDay : row < 2 ? kUnluckyDay : kPlainDay;
}

} // namespace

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
    }
}

void JournalChart::drawTimeCurve(QPainter& painter, const QRect& plot)
{
    if (!m_fit.fitted())
        return;
    const double period = m_fit.verdict.period;
    const double daysPerPixel = (m_end - m_start) / plot.width();
    if (period / daysPerPixel < kNarrowestCycle)
        return; // the note over the days says why
    // Day d is drawn across [d, d + 1): the curve is shifted half a day so
    // that the theory's level of a day stands right under its point.
    const double birth = double(m_fit.birth.toJulianDay()) + 0.5;
    const auto y = [&](double luck) { return levelToY(50 + 50 * luck); };
    // Samples per column: enough to catch a peak inside it.
    const int samples = std::clamp(int(std::ceil(daysPerPixel / period * 16)), 1, 16);
    if (samples == 1) {
        QPolygonF line;
        line.reserve(plot.width() + 1);
        for (int px = plot.left(); px <= plot.right() + 1; ++px)
            line.append(QPointF(px, y(m_fit.luckAt(xToDay(px) - birth))));
        // Two thin antialiased lines 0.7 pixel apart: as smooth as one wide
        // antialiased pen, which cost more than all the rest of a redraw.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(kCurve, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(line);
        painter.translate(0, 0.7);
        painter.drawPolyline(line);
        painter.restore();
        return;
    }
    // Several samples in one column: the range of the curve over them as a
    // stroke, joined to the column before.
    double previous = m_fit.luckAt(xToDay(plot.left()) - birth);
    for (int px = plot.left(); px <= plot.right(); ++px) {
        const double d0 = xToDay(px) - birth;
        double low = previous;
        double high = previous;
        double value = previous;
        for (int i = 1; i <= samples; ++i) {
            value = m_fit.luckAt(d0 + daysPerPixel * i / samples);
            low = std::min(low, value);
            high = std::max(high, value);
        }
        const double top = y(high);
        painter.fillRect(QRectF(px, top - 1, 1, y(low) - top + 2), kCurve);
        previous = value;
    }
}

void JournalChart::drawPhaseCurve(QPainter& painter, const QRect& plot)
{
    if (!m_fit.fitted())
        return;
    QPolygonF line;
    line.reserve(plot.width() + 1);
    for (int px = 0; px < plot.width(); ++px) {
        const double share = double(px) / (plot.width() - 1);
        line.append(
            QPointF(plot.left() + px, levelToY(50 + 50 * std::sin(2 * std::numbers::pi * share))));
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kCurve, 2));
    painter.drawPolyline(line);
    painter.restore();
}

void JournalChart::drawTimeDays(QPainter& painter, const QRect& plot)
{
    const auto from =
        std::lower_bound(m_days.begin(), m_days.end(), qint64(std::floor(m_start)) - 1,
                         [](const JournalPoint& day, qint64 x) { return day.day < x; });
    const auto to = std::upper_bound(from, m_days.end(), qint64(std::ceil(m_end)) + 1,
                                     [](qint64 x, const JournalPoint& day) { return x < day.day; });
    m_drewColumns = to - from > plot.width() / kPointSpacing;
    if (!m_drewColumns) {
        for (auto day = from; day != to; ++day)
            drawPoint(painter, positionOf(*day), *day);
        return;
    }
    ChartColumns columns((plot.width() + kColumn - 1) / kColumn);
    for (auto day = from; day != to; ++day)
        columns.add(int((dayToX(double(day->day) + 0.5) - plot.left()) / kColumn), day->level,
                    day->marked);
    drawColumns(painter, plot, columns, false);
}

void JournalChart::drawCrowdedCycles(QPainter& painter, const QRect& plot)
{
    if (m_fit.fitted() && m_fit.verdict.period * plot.width() / (m_end - m_start) < kNarrowestCycle)
        drawNote(painter, plot,
                 QStringLiteral("Циклы здесь теснее %1 точек: приблизьте (+) или смотрите "
                                "«По фазе цикла».")
                     .arg(int(kNarrowestCycle)));
}

void JournalChart::drawPhaseDays(QPainter& painter, const QRect& plot)
{
    if (!m_fit.fitted())
        return;
    const qint64 birth = m_fit.birth.toJulianDay();
    const auto from =
        std::lower_bound(m_days.begin(), m_days.end(), birth,
                         [](const JournalPoint& day, qint64 x) { return day.day < x; });
    m_drewColumns = m_days.end() - from > plot.width() / kPointSpacing;
    if (!m_drewColumns) {
        for (auto day = from; day != m_days.end(); ++day)
            drawPoint(painter, positionOf(*day), *day);
        return;
    }
    ChartColumns columns((plot.width() + kColumn - 1) / kColumn);
    for (auto day = from; day != m_days.end(); ++day)
        columns.add(int((positionOf(*day).x() - plot.left()) / kColumn), day->level, day->marked);
    drawColumns(painter, plot, columns, true);
}

void JournalChart::drawPoint(QPainter& painter, QPointF at, const JournalPoint& day)
{
    const auto draw = [&](const QPixmap& picture) {
        const double half = picture.width() / picture.devicePixelRatio() / 2;
        painter.drawPixmap(QPointF(std::round(at.x() - half), std::round(at.y() - half)), picture);
    };
    draw(sprite(spriteOf(day.level)));
    if (day.marked)
        draw(sprite(RingSprite));
}

void JournalChart::drawColumns(QPainter& painter, const QRect& plot, const ChartColumns& columns,
                               bool withMean)
{
    // Each level row of a column as a cell, the darker the more days it
    // holds; a marked day among them as a red line over the cell.
    const double half = (levelToY(0) - levelToY(25)) * 0.36;
    const double largest = std::max(columns.largestCount(), 1);
    for (int column = 0; column < columns.columns(); ++column) {
        const double x = plot.left() + column * kColumn;
        for (int row = 0; row < ChartColumns::kRows; ++row) {
            const ChartColumns::Cell& cell = columns.cell(column, row);
            if (cell.count == 0)
                continue;
            QColor colour = colourOfRow(row);
            colour.setAlpha(int(50 + 205 * std::sqrt(cell.count / largest)));
            const double y = levelToY(ChartColumns::levelOf(row));
            painter.fillRect(QRectF(x, y - half, kColumn, 2 * half), colour);
            if (cell.marked)
                painter.fillRect(QRectF(x, y - half - 3, kColumn, 3), kMarked);
        }
    }
    if (!withMean)
        return;
    // Joined across empty columns: a period of whole days leaves most of them empty.
    QPolygonF mean;
    for (int column = 0; column < columns.columns(); ++column)
        if (columns.days(column) > 0)
            mean.append(QPointF(plot.left() + column * kColumn + kColumn / 2.0,
                                levelToY(columns.meanLevel(column))));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kMean, 1.5));
    painter.drawPolyline(mean);
    painter.restore();
}

void JournalChart::drawNote(QPainter& painter, const QRect& plot, const QString& text)
{
    const QFontMetrics metrics(font());
    const QRect area = plot.adjusted(8, 4, -8, -4);
    QRect box = metrics.boundingRect(area, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, text)
                    .adjusted(-4, -2, 4, 2);
    painter.fillRect(box, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(box);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, text);
}

const QPixmap& JournalChart::sprite(int kind)
{
    QPixmap& picture = m_sprites[size_t(kind)];
    const qreal ratio = devicePixelRatioF();
    if (!picture.isNull() && picture.devicePixelRatio() == ratio)
        return picture;
    const int size = kind == RingSprite ? 11 : 7;
    picture = QPixmap(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(size / 2.0, size / 2.0);
    if (kind == RingSprite) {
        painter.setPen(QPen(kMarked, 1.5));
        painter.drawEllipse(centre, 4.0, 4.0);
    } else {
        const std::array<QColor, 3> colours{kUnluckyDay, kPlainDay, kLuckyDay};
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours[size_t(kind)]);
        painter.drawEllipse(centre, 2.6, 2.6);
    }
    return picture;
}
