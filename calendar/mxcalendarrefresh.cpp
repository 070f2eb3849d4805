// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Layout, refresh and day styling of the calendar.
#include "calendar/mxcalendar.h"
#include "calendar/mxdateformat.h"

#include <QLabel>
#include <cmath>

namespace {

// Sets a flag for the lifetime of a scope and then restores the value it found, not false, so a
// nested refresh leaves the outer refresh's flag set.
class RefreshFlag
{
public:
    explicit RefreshFlag(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~RefreshFlag() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

// The coordinate used to park hidden buttons, rows and columns outside the control.
constexpr int outOfSight = -100;

} // namespace

// Monday first moves Sunday (1) to column 7 and each other day one column left, e.g. Monday (2) to
// 1. Any other setting keeps the weekday as its column.
int TmxCustomCalendar::WeekDayIndex(int weekday) const
{
    if (m_firstDayOfWeek == fdMonday)
        return weekday == 1 ? 7 : weekday - 1;
    return weekday;
}

// The week number of the first grid row, counted the way the week column
// always has: a year's first week is the one holding its first Thursday
// (Monday first), and a January never shows the previous year's last week.
int TmxCustomCalendar::FirstWeekOfMonth() const
{
    // s starts as the count of days in the year before the shown month's first day.
    int s = 0;
    for (int m = 1; m < m_month; ++m)
        s += DaysInMonth(m_year, m);
    const int d1 = WeekDayIndex(mx::dayOfWeek(m_year, 1, 1));
    // If January 1 falls in column 5 to 7, its partial week belongs to the previous year and s is
    // pulled back. For example, January 1 in column 5 and a February display give s = 31 - 2 = 29,
    // so week 29/7+1 = 5. In January, s = -2 truncates to 0, giving week 1.
    if (d1 > 4)
        s -= 7 - d1;
    else
        s += d1 - 1;
    int w = s / 7 + 1;
    if (m_firstDayOfWeek == fdSunday && mx::dayOfWeek(m_year, m_month, 1) == 7)
        --w;
    return w;
}

int TmxCustomCalendar::WeeksInYear(int year) const
{
    // The year's days are padded or trimmed to whole grid weeks at both ends.
    int n = mx::isLeapYear(year) ? 366 : 365;
    const int d1 = WeekDayIndex(mx::dayOfWeek(year, 1, 1));
    if (d1 > 4)
        n -= d1;
    else
        n += 7 - d1;
    const int d2 = WeekDayIndex(mx::dayOfWeek(year, 12, 31));
    if (d2 > 3)
        n += 7 - d2;
    else
        n -= d2;
    const int w = n / 7;
    // A non-leap year with January 1 and December 31 both in column 4 gives 365+3+3 = 371, which
    // is 53 weeks. A count of 51 is raised to 52.
    return w == 51 ? 52 : w;
}

void TmxCustomCalendar::ArrangeControls()
{
    alignPanels();

    // A hidden button is parked at x = -100; y is kept either way.
    auto place = [](TmxCalendarButton* button, int left) {
        button->move(button->isHidden() ? outOfSight : left, button->y());
    };
    const int footerWidth = m_footerPanel->width();
    const int headerWidth = m_headerPanel->width();

    // Footer buttons run from the right edge with a 3-pixel margin, clear left of today. The
    // header mirrors this with year buttons outermost and month buttons 2 pixels inside them, each
    // taking the outer slot when its year button is hidden.
    place(m_todayBtn, footerWidth - m_todayBtn->width() - 3);
    place(m_clearBtn, !m_todayBtn->isHidden() ? m_todayBtn->x() - m_clearBtn->width() - 3
                                              : footerWidth - m_clearBtn->width() - 3);
    place(m_yearPlusBtn, headerWidth - m_yearPlusBtn->width() - 3);
    place(m_yearMinusBtn, 3);
    place(m_monthPlusBtn, !m_yearPlusBtn->isHidden()
                              ? m_yearPlusBtn->x() - m_monthPlusBtn->width() - 2
                              : headerWidth - m_monthPlusBtn->width() - 3);
    place(m_monthMinusBtn,
          !m_yearMinusBtn->isHidden() ? m_yearMinusBtn->x() + m_yearMinusBtn->width() + 2 : 3);

    const bool weeks = m_options.contains(coShowWeeks);
    const bool weekDays = m_options.contains(coShowWeekDays);
    // The day-name row and the week column come and go with their options; their cells are parked
    // at -100.
    const int rows = weekDays ? 7 : 6;
    const int columns = weeks ? 8 : 7;
    const int w = m_daysPanel->width();
    const int h = m_daysPanel->height();
    const int cellWidth = w / columns;
    const int cellHeight = h / rows;
    // The leftover pixels are split, the smaller half left and top.
    const int offsetX = (w % columns) / 2;
    // The leftover pixels are centred; e.g. a width of 300 over 8 columns gives cells 37 wide and
    // offsetX 2.
    const int offsetY = (h % rows) / 2;
    for (int r = 0; r < 7; ++r) {
        // Without day names, row r takes the place of row r-1.
        const int top = weekDays ? offsetY + r * cellHeight
                        : r >= 1 ? offsetY + (r - 1) * cellHeight
                                 : outOfSight;
        for (int c = 0; c < 8; ++c) {
            const int left = weeks    ? offsetX + c * cellWidth
                             : c >= 1 ? offsetX + (c - 1) * cellWidth
                                      : outOfSight;
            m_cells[r][c]->setGeometry(left, top, cellWidth, cellHeight);
        }
    }
}

void TmxCustomCalendar::UpdateCaptions()
{
    // The corner cell carries the week caption.
    m_cells[0][0]->setCaption(m_messages.week());
    for (int r = 0; r < 7; ++r)
        m_cells[r][0]->setCellFont(m_weeksFont);
    for (int c = 1; c < 8; ++c) {
        // Day names are kept Sunday first; with Monday first Sunday ends the row.
        const int day = m_firstDayOfWeek == fdMonday ? c % 7 + 1 : c;
        m_cells[0][c]->setCaption(m_messages.dayName(day));
        m_cells[0][c]->setCellFont(m_weekDaysFont);
    }
    const TmxHints& hints = m_messages.hints();
    m_monthMinusBtn->setToolTip(hints.previousMonth());
    m_monthPlusBtn->setToolTip(hints.nextMonth());
    m_yearMinusBtn->setToolTip(hints.previousYear());
    m_yearPlusBtn->setToolTip(hints.nextYear());
    m_todayBtn->setToolTip(hints.todayButton());
    m_clearBtn->setToolTip(hints.clearButton());
}

void TmxCustomCalendar::UpdateCalendar()
{
    // While the properties are being loaded each setter would lay out all
    // cells again; Loaded() does it once at the end.
    if (!m_constructed || m_loading)
        return;
    // Held until the refresh returns.
    RefreshFlag refreshing(m_refreshing);
    // The clock is asked once per refresh, not once per cell.
    m_today = mx::today();
    // Layout comes first so that cells and panels have their sizes before they are styled.
    ArrangeControls();
    UpdateCaptions();

    const int firstColumn = WeekDayIndex(mx::dayOfWeek(m_year, m_month, 1));
    const int length = DaysInMonth(m_year, m_month);
    // The day is clamped to the month, e.g. day 31 becomes 30 in a 30-day month.
    if (m_day > length)
        m_day = length;

    const int prevYear = m_month == 1 ? m_year - 1 : m_year;
    const int prevMonth = m_month == 1 ? 12 : m_month - 1;
    const int nextYear = m_month == 12 ? m_year + 1 : m_year;
    const int nextMonth = m_month == 12 ? 1 : m_month + 1;
    int n = 1;
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            TmxPanel* cell = m_cells[r + 1][c + 1];
            // Leading cells show the previous month's tail. With firstColumn 4 and a 30-day
            // previous month, c=0..2 give 28, 29, 30. n does not advance here.
            if (r == 0 && c + 1 < firstColumn) {
                cell->setCaption(
                    QString::number(DaysInMonth(prevYear, prevMonth) - firstColumn + c + 2));
                ApplyDayStyle(cell, prevYear, prevMonth);
            } else if (n > length) {
                // Once n passes the month's length, captions restart at 1 for the next month.
                cell->setCaption(QString::number(n - length));
                ApplyDayStyle(cell, nextYear, nextMonth);
                ++n;
            } else {
                cell->setCaption(QString::number(n));
                ApplyDayStyle(cell, m_year, m_month);
                ++n;
            }
        }
    }

    // Zero-padded for the numeric formats, e.g. 3 becomes "03".
    const QString monthNumber = QStringLiteral("%1").arg(m_month, 2, 10, QLatin1Char('0'));
    QString title;
    switch (m_headerFormat) {
    case hfMMMMYYYY:
        title = QStringLiteral("%1, %2").arg(m_messages.monthName(m_month)).arg(m_year);
        break;
    case hfYYYYMMMM:
        title = QStringLiteral("%1, %2").arg(m_year).arg(m_messages.monthName(m_month));
        break;
    case hfMMYYYY:
        title = QStringLiteral("%1.%2").arg(monthNumber).arg(m_year);
        break;
    case hfYYYYMM:
        title = QStringLiteral("%1.%2").arg(m_year).arg(monthNumber);
        break;
    }
    m_headerPanel->setCaption(title);
    m_headerPanel->update();

    const int firstWeek = FirstWeekOfMonth();
    const int weeksInYear = WeeksInYear(m_year);
    for (int r = 0; r < 6; ++r) {
        int w = firstWeek + r;
        // Week numbers wrap past the year's count, e.g. a first week of 50 in a 52-week year gives
        // 50, 51, 52, 1, 2, 3.
        if (w > weeksInYear)
            w -= weeksInYear;
        m_cells[r + 1][0]->setCaption(QString::number(w));
    }

    // Starts from the control's own cursor, which the DoGetCursor hook may replace for the given
    // item.
    auto cursorFor = [this](TmxItemType item) {
        QCursor c = cursor();
        DoGetCursor(item, c);
        return c;
    };
    m_headerPanel->setCursor(cursorFor(itHeader));
    m_footerPanel->setCursor(cursorFor(itFooter));
    // The day area takes the control's cursor without consulting the hook.
    m_daysPanel->setCursor(cursor());
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 8; ++c) {
            // The corner gets itCW, the rest of row 0 itWeek, the rest of column 0 itDay, and the
            // day cells itCalendar.
            const TmxItemType item = r == 0 && c == 0 ? itCW
                                     : r == 0         ? itWeek
                                     : c == 0         ? itDay
                                                      : itCalendar;
            m_cells[r][c]->setCursor(cursorFor(item));
        }
    }

    m_dateLabel->setText(dateLabelText());
    m_dateLabel->adjustSize();
}

QString TmxCustomCalendar::dateLabelText() const
{
    // With no selection start the shown year, month and day are formatted, with no fallback
    // format.
    if (m_selectionStart == 0)
        return mxFormatDateTime(m_dateFormat, mx::encodeDate(m_year, m_month, m_day));
    // Used when the user's format throws TmxDateFormatError.
    const QString fallback = QStringLiteral("yyyy.mm.dd");
    // A single-day selection shows one date; a range shows start-end.
    if (m_selectionStart == m_selectionEnd) {
        try {
            return mxFormatDateTime(m_dateFormat, m_selectionStart);
        } catch (const TmxDateFormatError&) {
            return mxFormatDateTime(fallback, m_selectionStart);
        }
    }
    try {
        return mxFormatDateTime(m_dateFormat, m_selectionStart) + QLatin1Char('-') +
               mxFormatDateTime(m_dateFormat, m_selectionEnd);
    } catch (const TmxDateFormatError&) {
        return mxFormatDateTime(fallback, m_selectionStart) + QLatin1Char('-') +
               mxFormatDateTime(fallback, m_selectionEnd);
    }
}

void TmxCustomCalendar::ApplyDayStyle(TmxPanel* cell, int year, int month)
{
    cell->setMonth(month);
    // The date is read back from the caption, so the caption must be set before this call, as the
    // refresh does.
    const mx::DateTime date = mx::encodeDate(year, month, cell->caption().toInt());
    const bool hasSelection = !(m_selectionStart == 0 && m_selectionEnd == 0);
    // The start is truncated to its whole part, so a start carrying a time of day still includes
    // its own day.
    const bool selected =
        hasSelection && std::trunc(m_selectionStart) <= date && date <= m_selectionEnd;

    TmxStyleType style = stDay;
    // The hook starts from stDay and may turn it into stLuckyDay or stBadLuck.
    DoGetItemLuckStyle(style, mx::dateOf(date));
    // Cleared first, so only the today cell keeps a hint.
    cell->setToolTip(QString());

    // Precedence: luck first, then selection, today, the shown month's weekdays and weekends, and
    // last the neighbouring months.
    if (style == stLuckyDay) {
        StyleCell(cell, stLuckyDay, date);
    } else if (style == stBadLuck) {
        StyleCell(cell, stBadLuck, date);
    } else if (selected) {
        StyleCell(cell, stSelected, date);
    } else if (date == m_today) {
        StyleCell(cell, stToday, date);
        cell->setToolTip(m_messages.hints().today());
    } else if (month == m_month) {
        // The weekend is Saturday and Sunday whichever day starts the week.
        const int weekday = mx::dayOfWeek(date);
        StyleCell(cell, weekday == 1 || weekday == 7 ? stWeekEnd : stDay, date);
    } else {
        StyleCell(cell, stIndirect, date);
        // m_month % 12 + 1 maps December (12) to January (1).
        const bool nextMonth = month == m_month % 12 + 1;
        const bool prevMonth = month == (m_month == 1 ? 12 : m_month - 1);
        if ((nextMonth && !m_options.contains(coShowNextMonth)) ||
            (prevMonth && !m_options.contains(coShowPreviousMonth)))
            cell->setFontColor(cell->color());
    }
    cell->update();
}

void TmxCustomCalendar::StyleCell(TmxPanel* cell, TmxStyleType style, mx::DateTime date)
{
    TmxFont font;
    QColor color;
    switch (style) {
    case stSelected:
        font = m_selectedFont;
        color = m_selectedColor;
        break;
    case stToday:
        font = m_todayFont;
        color = m_todayColor;
        break;
    case stDay:
        font = m_dayFont;
        color = m_dayColor;
        break;
    case stWeekEnd:
        // The weekend falls back to the day font and colour unless the matching option is set.
        font = m_options.contains(csUseWeekEndFont) ? m_weekEndFont : m_dayFont;
        color = m_options.contains(csUseWeekEndColor) ? m_weekEndColor : m_dayColor;
        break;
    case stIndirect:
        font = m_indirectFont;
        color = m_indirectColor;
        break;
    case stBadLuck:
        font = m_badLuckFont;
        color = m_badLuckColor;
        break;
    case stLuckyDay:
        font = m_luckyDayFont;
        color = m_luckyDayColor;
        break;
    }
    // Today keeps its font under any style, so it stays recognisable when lucky,
    // unlucky or selected.
    if (date == m_today)
        font = m_todayFont;
    // The hook sees the final style and date and may override both font and colour before they are
    // applied.
    DoGetItemStyle(style, font, color, mx::dateOf(date));
    cell->setCellFont(font);
    cell->setColor(color);
}
