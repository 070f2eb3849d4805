// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// JournalChart's axes: the level on the left, below it the dates or the day
// of the cycle.
#include "journal/journalchart.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

// The frame is drawn one pixel in on the right and bottom so those edges land inside plot; grid
// lines every 25 levels carry labels right-aligned in the left margin, centred on the line.
void JournalChart::drawLevelAxis(QPainter& painter, const QRect& plot)
{
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    const QFontMetrics metrics(font());
    for (int level = 0; level <= 100; level += 25) {
        const int y = int(levelToY(level));
        painter.setPen(QPen(palette().color(QPalette::Midlight), 1, Qt::DotLine));
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QRect(0, y - metrics.height() / 2, plot.left() - 4, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(level));
    }
    painter.save();
    // Moved to the left edge at the plot's middle and turned, so a rect centred on the origin
    // along x centres the caption on the plot's height.
    painter.translate(2, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-plot.height() / 2, 0, plot.height(), metrics.height()), Qt::AlignCenter,
                     QStringLiteral("уровень дня"));
    painter.restore();
}

void JournalChart::drawTickLabel(QPainter& painter, const QString& label, double x, int top,
                                 double& freeFrom)
{
    // Kept inside the widget whole, and left out where it would run into
    // the label before it.
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(label);
    // Centred on x, then clamped inside the widget. freeFrom is the right end of the last drawn
    // label plus an 8 px gap; labels go left to right, so one starting before it is skipped.
    const double left = std::clamp(x - width / 2.0, 0.0, double(this->width() - width));
    if (left < freeFrom)
        return;
    painter.drawText(QRectF(left, top, width, metrics.height()), Qt::AlignCenter, label);
    freeFrom = left + width + 8;
}

void JournalChart::drawDateAxis(QPainter& painter, const QRect& plot)
{
    // Date ticks at least a label's width apart: whole years, months or days.
    const QFontMetrics metrics(font());
    // Days a date label needs with 16 px to spare: at 0.5 days per pixel and a 70 px label that is
    // 43 days, so 1 month (30.44) is too short and 3 months is chosen.
    const double daysPerPixel = (m_end - m_start) / plot.width();
    const double wanted =
        daysPerPixel * (metrics.horizontalAdvance(QStringLiteral("00.00.0000")) + 16);
    struct Step
    {
        int days, months, years;
        const char* format;
    };
    static constexpr std::array<Step, 13> steps{{{1, 0, 0, "dd.MM.yy"},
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
                                                 {0, 0, 20, "yyyy"},
                                                 {0, 0, 50, "yyyy"}}};
    // Steps are tried shortest first; a span needing more than 50 years keeps the longest.
    Step step = steps.back();
    for (const Step& candidate : steps)
        if (candidate.days + candidate.months * 30.44 + candidate.years * 365.25 >= wanted) {
            step = candidate;
            break;
        }
    const QDate first = QDate::fromJulianDay(qint64(std::floor(m_start)));
    const QDate last = QDate::fromJulianDay(qint64(std::ceil(m_end)));
    QDate tick;
    // Years and months start on a round multiple: a 5-year step from 2023 begins at 2020, a
    // 3-month step from May begins at April; day steps start on the first shown day.
    if (step.years)
        tick = QDate(first.year() - first.year() % step.years, 1, 1);
    else if (step.months)
        tick = QDate(first.year(), first.month() - (first.month() - 1) % step.months, 1);
    else
        tick = first;
    double freeFrom = 0;
    // The start can lie before the plot, so ticks outside it are skipped rather than ending the
    // loop.
    for (; tick.isValid() && tick <= last; tick = step.years    ? tick.addYears(step.years)
                                                  : step.months ? tick.addMonths(step.months)
                                                                : tick.addDays(step.days)) {
        const double x = dayToX(double(tick.toJulianDay()));
        if (x < plot.left() || x > plot.right())
            continue;
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.setPen(palette().color(QPalette::Text));
        drawTickLabel(painter, tick.toString(QLatin1String(step.format)), x, plot.bottom() + 4,
                      freeFrom);
    }
}

void JournalChart::drawPhaseAxis(QPainter& painter, const QRect& plot)
{
    if (!m_fit.fitted())
        return;
    const double period = m_fit.verdict.period;
    const QFontMetrics metrics(font());
    // The first whole-day step wide enough for a two-digit label plus 16 px, 1 if none is: with
    // period 23, width 501 and a 14 px label, a day is 21.7 px, so 2 is chosen.
    const double pixelsPerDay = (plot.width() - 1) / period;
    int step = 1;
    for (int candidate : {1, 2, 5, 10})
        if (candidate * pixelsPerDay >= metrics.horizontalAdvance(QStringLiteral("00")) + 16) {
            step = candidate;
            break;
        }
    double freeFrom = 0;
    // Ticks at each multiple of the step not past the period: for period 23.4 and step 2 the last
    // tick is 22.
    for (int day = 0; day <= period; day += step) {
        const double x = phaseToX(day);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        painter.setPen(palette().color(QPalette::Text));
        drawTickLabel(painter, QString::number(day), x, plot.bottom() + 4, freeFrom);
    }
    // A caption line under the tick labels, the period with two decimals in the user's locale.
    painter.drawText(
        QRect(plot.left(), plot.bottom() + 4 + metrics.height(), plot.width(), metrics.height()),
        Qt::AlignCenter,
        QStringLiteral("день цикла от 0 до %1 (дни от рождения по модулю периода)")
            .arg(QLocale().toString(period, 'f', 2)));
}
