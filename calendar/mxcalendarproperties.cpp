// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The appearance of the calendar: colours, options, texts, fonts, formats,
// cursor and frame. Each write that changes something ends in the refresh,
// except those that recolour their parts directly.
#include "calendar/mxcalendar.h"

#include <QLabel>

void TmxCustomCalendar::setDateFormat(const QString& format)
{
    if (format == m_dateFormat)
        return;
    m_dateFormat = format;
    UpdateCalendar();
}

// Only the Window palette role changes, and color() reads that same role. No refresh is called
// here.
void TmxCustomCalendar::setColor(const QColor& color)
{
    if (color == this->color())
        return;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

// Shared by the colours that take effect only through StyleCell during the refresh, so storing the
// field and refreshing is all they need.
void TmxCustomCalendar::setStyleColor(QColor& field, const QColor& color)
{
    if (color == field)
        return;
    field = color;
    UpdateCalendar();
}

void TmxCustomCalendar::setDayColor(const QColor& color)
{
    if (color == m_dayColor)
        return;
    m_dayColor = color;
    // Rows 1 to 6, columns 1 to 7 are the day cells. They are recoloured at once, and the refresh
    // below then lays each cell's own style colour over this.
    for (int r = 1; r < 7; ++r)
        for (int c = 1; c < 8; ++c)
            m_cells[r][c]->setColor(color);
    UpdateCalendar();
}

void TmxCustomCalendar::setWeekEndColor(const QColor& color)
{
    setStyleColor(m_weekEndColor, color);
}
void TmxCustomCalendar::setSelectedColor(const QColor& color)
{
    setStyleColor(m_selectedColor, color);
}
void TmxCustomCalendar::setTodayColor(const QColor& color)
{
    setStyleColor(m_todayColor, color);
}
void TmxCustomCalendar::setIndirectColor(const QColor& color)
{
    setStyleColor(m_indirectColor, color);
}
void TmxCustomCalendar::setBadLuckColor(const QColor& color)
{
    setStyleColor(m_badLuckColor, color);
}
void TmxCustomCalendar::setLuckyDayColor(const QColor& color)
{
    setStyleColor(m_luckyDayColor, color);
}

void TmxCustomCalendar::setDayNameColor(const QColor& color)
{
    if (color == m_dayNameColor)
        return;
    m_dayNameColor = color;
    // StyleCell never touches row 0, so recolouring the day-name cells directly is enough and no
    // refresh is needed.
    for (int c = 1; c < 8; ++c)
        m_cells[0][c]->setColor(color);
}

void TmxCustomCalendar::setWeekColor(const QColor& color)
{
    if (color == m_weekColor)
        return;
    m_weekColor = color;
    // Column 0 from row 0 down, so the corner cell takes the week colour too.
    for (int r = 0; r < 7; ++r)
        m_cells[r][0]->setColor(color);
}

QColor TmxCustomCalendar::headerColor() const
{
    // The header colour lives only in the panel; the control keeps no field of its own.
    return m_headerPanel->color();
}
void TmxCustomCalendar::setHeaderColor(const QColor& color)
{
    m_headerPanel->setColor(color);
}
QColor TmxCustomCalendar::footerColor() const
{
    return m_footerPanel->color();
}
void TmxCustomCalendar::setFooterColor(const QColor& color)
{
    m_footerPanel->setColor(color);
}

void TmxCustomCalendar::setOptions(TmxCalendarOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    m_headerDocked = options.contains(coShowHeader);
    m_footerDocked = options.contains(coShowFooter);
    // An undocked panel is moved far above the control, out of sight, keeping its x.
    if (!m_headerDocked)
        m_headerPanel->move(m_headerPanel->x(), -1000);
    if (!m_footerDocked)
        m_footerPanel->move(m_footerPanel->x(), -1000);
    alignPanels();

    const bool flat = options.contains(coFlatButtons);
    const bool transparent = options.contains(coTransparentButtons);
    // The four navigation buttons take both flat and transparent. The today button takes only
    // flat, and the clear button neither.
    for (TmxCalendarButton* b : {m_yearPlusBtn, m_yearMinusBtn, m_monthPlusBtn, m_monthMinusBtn}) {
        b->setFlat(flat);
        b->setTransparent(transparent);
    }
    m_todayBtn->setFlat(flat);
    m_yearPlusBtn->setVisible(options.contains(coYearButtonVisible));
    m_yearMinusBtn->setVisible(options.contains(coYearButtonVisible));
    m_monthPlusBtn->setVisible(options.contains(coMonthButtonVisible));
    m_monthMinusBtn->setVisible(options.contains(coMonthButtonVisible));
    m_todayBtn->setVisible(options.contains(coTodayButtonVisible));
    m_clearBtn->setVisible(options.contains(coClearButtonVisible));
    // coShowDateLabel may have changed, so the label is placed again.
    placeDateLabel();

    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 8; ++c) {
            const bool header = r == 0 || c == 0;
            // Header cells (row 0 or column 0) follow coFlatHeaders; the day cells follow
            // csFlatDays.
            m_cells[r][c]->setFlat(options.contains(header ? coFlatHeaders : csFlatDays));
        }
    }
    UpdateCalendar();
}

void TmxCustomCalendar::setMessages(const TmxMessages& messages)
{
    // The messages are copied in, and the refresh brings day names, the week caption, tooltips and
    // the title up to date.
    m_messages.assign(messages);
    UpdateCalendar();
}

TmxFont TmxCustomCalendar::dateLabelFont() const
{
    // Combines the label's font with its WindowText colour, the pair setDateLabelFont writes.
    return TmxFont(m_dateLabel->font(), m_dateLabel->palette().color(QPalette::WindowText));
}

void TmxCustomCalendar::setDateLabelFont(const TmxFont& font)
{
    m_dateLabel->setFont(font.font());
    QPalette p = m_dateLabel->palette();
    p.setColor(QPalette::WindowText, font.color());
    m_dateLabel->setPalette(p);
    // The new font can change the label's height, so it is centred again; no refresh is needed.
    placeDateLabel();
}

void TmxCustomCalendar::placeDateLabel()
{
    m_dateLabel->adjustSize();
    // An empty label is one text line high, like one with text.
    if (m_dateLabel->text().isEmpty())
        m_dateLabel->resize(0, m_dateLabel->fontMetrics()
                                   .boundingRect(QRect(), Qt::AlignLeft, QStringLiteral("0"))
                                   .height());
    // With coShowDateLabel the label is centred vertically in the footer, e.g. a footer 30 high
    // and a label 16 high give top 7. Otherwise it is parked at -100.
    const int top = m_options.contains(coShowDateLabel)
                        ? (m_footerPanel->height() - m_dateLabel->height()) / 2
                        : -100;
    m_dateLabel->move(m_dateLabel->x(), top);
}

void TmxCustomCalendar::setHeaderFormat(TmxHeaderFormat format)
{
    if (format == m_headerFormat)
        return;
    m_headerFormat = format;
    UpdateCalendar();
}

void TmxCustomCalendar::setFirstDayOfWeek(TmxFirstDayOfWeek first)
{
    if (first == m_firstDayOfWeek)
        return;
    m_firstDayOfWeek = first;
    // No direct refresh; the scheduled paint ends in UpdateCalendar, which rebuilds day names and
    // columns for the new first day.
    update(); // the repaint refreshes
}

void TmxCustomCalendar::setCursor(const QCursor& cursor)
{
    const QCursor old = this->cursor();
    // Bitmap cursors all share one shape yet can differ in image, so they are never skipped as
    // unchanged.
    if (cursor.shape() == old.shape() && cursor.shape() != Qt::BitmapCursor)
        return;
    QWidget::setCursor(cursor);
    // Every part takes its cursor from cursor() through DoGetCursor, so each one must be set
    // again.
    UpdateCalendar();
}

QString TmxCustomCalendar::version() const
{
    // High byte, then low byte, e.g. 0x0102 gives "1.2".
    return QStringLiteral("%1.%2").arg(m_version >> 8).arg(m_version & 0xFF);
}

void TmxCustomCalendar::setBevelOuter(TmxBevel bevel)
{
    if (bevel == m_bevelOuter)
        return;
    m_bevelOuter = bevel;
    // The frame width changes, so the docked panels are aligned again and the frame is repainted;
    // no refresh is needed.
    alignPanels();
    update();
}

void TmxCustomCalendar::setBevelInner(TmxBevel bevel)
{
    if (bevel == m_bevelInner)
        return;
    m_bevelInner = bevel;
    alignPanels();
    update();
}

void TmxCustomCalendar::setBevelWidth(int width)
{
    // Widths below 1 are ignored.
    if (width == m_bevelWidth || width < 1)
        return;
    m_bevelWidth = width;
    alignPanels();
    update();
}

void TmxCustomCalendar::setBorderWidth(int width)
{
    // Negative widths are ignored; zero is allowed.
    if (width == m_borderWidth || width < 0)
        return;
    m_borderWidth = width;
    update();
    UpdateCalendar();
}

void TmxCustomCalendar::setBorderStyle(TmxBorderStyle style)
{
    if (style == m_borderStyle)
        return;
    m_borderStyle = style;
    alignPanels();
    update();
}
