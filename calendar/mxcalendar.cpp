// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "calendar/mxcalendar.h"
#include "calendar/mxdateformat.h"
#include "widgets/guardedslot.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Colours written as 0x00BBGGRR numbers, the way the classic defaults are known.
QColor bgr(quint32 value)
{
    // The low byte is red, the next byte green and the third byte blue, so 0x123456 gives red
    // 0x56, green 0x34 and blue 0x12.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

double fraction(mx::DateTime value)
{
    // This keeps only the part after the whole number, so 45000.75 gives 0.75; for a negative
    // value such as -1.25 it gives -0.25.
    return value - std::trunc(value);
}

} // namespace

// The colours are set before createParts because each cell takes its colour from them when it is
// made. m_constructed is set last, so changeEvent ignores the events raised while the parts do not
// exist yet.
TmxCustomCalendar::TmxCustomCalendar(QWidget* parent) : QWidget(parent)
{
    resize(250, 230);
    // This raises a FontChange, which changeEvent skips because m_constructed is still false.
    setFont(TmxFont::defaultFont());

    m_dayColor = bgr(0xFFFF);
    m_weekEndColor = bgr(0xFFFF00);
    m_selectedColor = bgr(0x800000);
    m_dayNameColor = bgr(0xFF8000);
    m_weekColor = bgr(0xFF8000);
    m_todayColor = bgr(0x4080FF);
    m_indirectColor = color();
    m_badLuckColor = bgr(0xA4A0A0);
    m_luckyDayColor = bgr(0xFF00);
    m_options = mxDefaultCalendarOptions;

    // After the handler is hooked up, any change to the messages or to one of the nine fonts
    // rebuilds the calendar through UpdateCalendar.
    const auto refresh = [this] { UpdateCalendar(); };
    m_messages.setOnChange(refresh);

    m_selectedFont.setColor(Qt::white);
    m_weeksFont.setColor(Qt::white);
    m_weekEndFont.setColor(Qt::black);
    m_weekDaysFont.setColor(Qt::white);
    for (TmxFont* font :
         {&m_selectedFont, &m_todayFont, &m_dayFont, &m_indirectFont, &m_badLuckFont,
          &m_luckyDayFont, &m_weekDaysFont, &m_weeksFont, &m_weekEndFont})
        font->setOnChange(refresh);

    m_firstDayOfWeek = fdMonday;
    m_headerFormat = hfMMMMYYYY;
    m_dateFormat = QStringLiteral("dd.mm.yyyy");
    createParts();
    m_selectionStart = 0;
    m_selectionEnd = 0;
    // AssignDate only stores the date and does not refresh, because the refresh comes later from
    // Loaded or from a paint.
    AssignDate(mx::currentDate());
    m_version = (2 << 8) | 11;
    m_constructed = true;
}

TmxCustomCalendar::~TmxCustomCalendar()
{
    // The parts go with the widget tree; the handlers must not outlive the
    // members they would reach while children are destroyed.
    m_messages.setOnChange({});
    for (TmxFont* font :
         {&m_selectedFont, &m_todayFont, &m_dayFont, &m_indirectFont, &m_badLuckFont,
          &m_luckyDayFont, &m_weekDaysFont, &m_weeksFont, &m_weekEndFont})
        font->setOnChange({});
}

// This builds the header and footer panels, the date label in the footer, the days panel, six
// buttons and a 7 by 8 grid of cells. Every panel's clicks and double clicks reach the calendar's
// own Click and DblClick.
void TmxCustomCalendar::createParts()
{
    auto forward = [this](TmxPanel* panel) {
        connectGuarded(panel, &TmxPanel::clicked, this, &TmxCustomCalendar::Click);
        connectGuarded(panel, &TmxPanel::doubleClicked, this, &TmxCustomCalendar::DblClick);
    };
    QFont bold;
    bold.setBold(true);

    m_headerPanel = new TmxPanel(this);
    m_headerPanel->setObjectName(QStringLiteral("HeaderPanel"));
    // The width here is the 250 pixels set in the constructor; alignPanels then fits the panels to
    // the client area.
    m_headerPanel->resize(width(), 26);
    m_headerPanel->setFont(bold);
    forward(m_headerPanel);

    m_footerPanel = new TmxPanel(this);
    m_footerPanel->setObjectName(QStringLiteral("FooterPanel"));
    m_footerPanel->resize(width(), 26);
    forward(m_footerPanel);

    m_dateLabel = new QLabel(m_footerPanel);
    m_dateLabel->setObjectName(QStringLiteral("DateLabel"));
    m_dateLabel->move(3, 0);
    m_dateLabel->setFont(bold);
    // The label's mouse events go to eventFilter, which turns them into the calendar's Click and
    // DblClick.
    m_dateLabel->installEventFilter(this);
    placeDateLabel();

    m_daysPanel = new TmxPanel(this);
    m_daysPanel->setObjectName(QStringLiteral("DaysPanel"));
    forward(m_daysPanel);

    auto button = [](const char* name, const QString& caption, QWidget* parent) {
        auto* b = new TmxCalendarButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(0, 2, 23, 22);
        return b;
    };
    m_yearPlusBtn = button("YearPlusBtn", QStringLiteral(">>"), m_headerPanel);
    m_yearMinusBtn = button("YearMinusBtn", QStringLiteral("<<"), m_headerPanel);
    m_monthPlusBtn = button("MonthPlusBtn", QStringLiteral(">"), m_headerPanel);
    m_monthMinusBtn = button("MonthMinusBtn", QStringLiteral("<"), m_headerPanel);
    m_todayBtn = button("TodayBtn", QStringLiteral("T"), m_footerPanel);
    m_clearBtn = button("ClearBtn", QStringLiteral("C"), m_footerPanel);
    // The clear button is made but starts hidden.
    m_clearBtn->hide();
    connectGuarded(m_yearPlusBtn, &QToolButton::clicked, this, &TmxCustomCalendar::yearPlusClick);
    connectGuarded(m_yearMinusBtn, &QToolButton::clicked, this, &TmxCustomCalendar::yearMinusClick);
    connectGuarded(m_monthPlusBtn, &QToolButton::clicked, this, &TmxCustomCalendar::monthPlusClick);
    connectGuarded(m_monthMinusBtn, &QToolButton::clicked, this,
                   &TmxCustomCalendar::monthMinusClick);
    connectGuarded(m_todayBtn, &QToolButton::clicked, this, &TmxCustomCalendar::todayClick);
    connectGuarded(m_clearBtn, &QToolButton::clicked, this, &TmxCustomCalendar::clearClick);

    // Column 0 holds the week cells and row 0 holds the day names. The other 6 by 7 = 42 cells are
    // days, and only these get mouse handlers.
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 8; ++c) {
            auto* cell = new TmxPanel(m_daysPanel);
            cell->setObjectName(QStringLiteral("Cell_%1_%2").arg(r).arg(c));
            m_cells[r][c] = cell;
            if (c == 0) {
                cell->setColor(m_weekColor);
            } else if (r == 0) {
                cell->setColor(m_dayNameColor);
            } else {
                cell->setColor(m_dayColor);
                // A press on a day cell goes to dayCellMouseDown with the buttons held at that
                // moment.
                connectGuarded(cell, &TmxPanel::mouseDown, this,
                               [this, cell](Qt::MouseButton, Qt::MouseButtons buttons) {
                                   dayCellMouseDown(cell, buttons);
                               });
                forward(cell);
                // A press on a day selects it at once, which can move the
                // month; its release is a click wherever the mouse went, so
                // whoever checks the shown date at a click sees every move.
                connectGuarded(cell, &TmxPanel::released, this, [this](bool clicked) {
                    if (!clicked)
                        Click();
                });
            }
        }
    }
    // The header and footer are docked first, so the days panel gets the height that is left.
    alignPanels();
}

// Each glyph is passed back through its setter now that loading is over. csSetTodayOnStartup then
// replaces the stored date, and a single refresh draws the result.
void TmxCustomCalendar::Loaded()
{
    m_loading = false;
    setClearButtonGlyph(clearButtonGlyph());
    setTodayButtonGlyph(todayButtonGlyph());
    setYearMinusGlyph(yearMinusGlyph());
    setYearPlusGlyph(yearPlusGlyph());
    setMonthMinusGlyph(monthMinusGlyph());
    setMonthPlusGlyph(monthPlusGlyph());
    if (m_options.contains(csSetTodayOnStartup))
        AssignDate(mx::currentDate());
    UpdateCalendar();
}

// --- the shown date ---

void TmxCustomCalendar::setYear(int year)
{
    // The value is compared before it is clamped. With 1900 shown, a write of 1899 still runs: it
    // stores 1900 again and refreshes.
    if (year == m_year)
        return;
    // For example, 2150 becomes 2100 and 1850 becomes 1900.
    m_year = std::clamp(year, 1900, 2100);
    if (!m_loading)
        UpdateCalendar();
}

void TmxCustomCalendar::setMonth(int month)
{
    if (month == m_month)
        return;
    m_month = std::clamp(month, 1, 12);
    // The day is cut to the new month's length in the stored year: 31 March followed by
    // setMonth(4) leaves 30 April.
    m_day = std::min(m_day, DaysInMonth(m_year, m_month));
    if (!m_loading)
        UpdateCalendar();
}

void TmxCustomCalendar::setDay(int day)
{
    if (day == m_day)
        return;
    // The range depends on the stored year and month: in February 2012 a write of 31 gives 29.
    m_day = std::clamp(day, 1, DaysInMonth(m_year, m_month));
    if (!m_loading)
        UpdateCalendar();
}

// Unlike the property setters, this refreshes even while loading, and it refreshes when the date
// is unchanged.
void TmxCustomCalendar::SetDate(const QDate& date)
{
    AssignDate(date);
    UpdateCalendar();
}

QDate TmxCustomCalendar::GetDate() const
{
    return QDate(m_year, m_month, m_day);
}

// The date is stored with no clamping and no refresh; callers refresh when they need to.
void TmxCustomCalendar::AssignDate(const QDate& date)
{
    m_year = date.year();
    m_month = date.month();
    m_day = date.day();
}

// --- selection ---

void TmxCustomCalendar::SetSelectionStart(mx::DateTime value)
{
    // This keeps start no later than end. Without csSelectionEnabled it also keeps them equal:
    // with start 10, end 12 and a new start of 11, end becomes 11. The nested SetSelectionEnd
    // stops there because start and end are then equal.
    if (value == m_selectionStart)
        return;
    m_selectionStart = value;
    if (m_selectionStart > m_selectionEnd ||
        (!m_options.contains(csSelectionEnabled) && m_selectionStart != m_selectionEnd))
        SetSelectionEnd(m_selectionStart);
    // The shown date follows the start only; a change that comes in through SetSelectionEnd moves
    // the shown date only by going through this setter.
    AssignDate(mx::dateOf(value));
    UpdateCalendar();
}

void TmxCustomCalendar::SetSelectionEnd(mx::DateTime value)
{
    if (value == m_selectionEnd)
        return;
    m_selectionEnd = value;
    // This is the mirror of the start rule. With end 10 and a new end of 8, the start becomes 8,
    // and the call back here returns at once because the value is unchanged.
    if (m_selectionEnd < m_selectionStart ||
        (!m_options.contains(csSelectionEnabled) && m_selectionStart != m_selectionEnd))
        SetSelectionStart(m_selectionEnd);
    UpdateCalendar();
}

void TmxCustomCalendar::dayCellMouseDown(TmxPanel* cell, Qt::MouseButtons buttons)
{
    // The cell's month comes from its last styling and can be the month before or after the shown
    // one.
    const int cellMonth = cell->month();
    if (cellMonth == 0) // never styled yet: the cell shows no day
        return;
    int cellYear = m_year;
    // With January shown, a December cell belongs to the previous year; with December shown, a
    // January cell belongs to the next year.
    if (cellMonth == 12 && m_month == 1)
        --cellYear;
    else if (cellMonth == 1 && m_month == 12)
        ++cellYear;
    // Beside the first or the last month, a day with no date text.
    if (cellYear < mx::FirstYear || cellYear > mx::LastYear)
        return;
    // The cell's caption is its day number.
    const mx::DateTime date = mx::encodeDate(cellYear, cellMonth, cell->caption().toInt());
    // The time of day of the old start and end survives the new date.
    if (buttons & Qt::LeftButton)
        SetSelectionStart(date + fraction(m_selectionStart));
    // Left and right can be held together; the start is then set first, so the end is checked
    // against the new start.
    if ((buttons & Qt::RightButton) && m_options.contains(csSelectionEnabled))
        SetSelectionEnd(date + fraction(m_selectionEnd));
}

// --- navigation: the buttons change the fields directly, without the year clamp ---

// Months counted from the year 0, for moves across years.
namespace {
constexpr int monthIndex(int year, int month)
{
    // April 2012 gives 2012 * 12 + 3 = 24147; dividing by 12 and taking the remainder plus one
    // gives back 2012 and 4.
    return year * 12 + month - 1;
}
} // namespace

void TmxCustomCalendar::showMonthAt(int index)
{
    // Only as far as a date has a text: past the last month the date label
    // could not be drawn. At either end the button does nothing.
    index = std::clamp(index, monthIndex(mx::FirstYear, 1), monthIndex(mx::LastYear, 12));
    if (index == monthIndex(m_year, m_month))
        return;
    // The day is not changed here.
    m_year = index / 12;
    m_month = index % 12 + 1;
    UpdateCalendar();
    // The click comes after the refresh, so handlers see the new month.
    Click();
}

void TmxCustomCalendar::yearPlusClick()
{
    showMonthAt(monthIndex(m_year + 1, m_month));
}

void TmxCustomCalendar::yearMinusClick()
{
    showMonthAt(monthIndex(m_year - 1, m_month));
}

void TmxCustomCalendar::monthPlusClick()
{
    // December 2012 is index 24155; adding one gives 24156, which is January 2013.
    showMonthAt(monthIndex(m_year, m_month) + 1);
}

void TmxCustomCalendar::monthMinusClick()
{
    showMonthAt(monthIndex(m_year, m_month) - 1);
}

void TmxCustomCalendar::todayClick()
{
    // SetDate refreshes even when today is already shown, and a click follows either way.
    SetDate(mx::currentDate());
    Click();
}

void TmxCustomCalendar::clearClick()
{
    // A zero start and end together mark the cleared selection, the same state the constructor
    // begins with.
    m_selectionStart = 0;
    m_selectionEnd = 0;
    UpdateCalendar();
    Click();
}

// --- events ---

void TmxCustomCalendar::DoGetCursor(TmxItemType item, QCursor& cursor)
{
    // With no handler set, the cursor passed in is left as it is.
    if (m_onGetCursor)
        m_onGetCursor(this, item, cursor);
}

void TmxCustomCalendar::DoGetItemStyle(TmxStyleType style, TmxFont& font, QColor& color,
                                       const QDate& date)
{
    // The handler receives the date before the font and colour, in a different order from this
    // method's parameters.
    if (m_onGetItemStyle)
        m_onGetItemStyle(this, style, date, font, color);
}

void TmxCustomCalendar::DoGetItemLuckStyle(TmxStyleType& style, const QDate& date)
{
    // The handler may change the style through the reference; with no handler set, the style stays
    // as it was.
    if (m_onGetItemLuckStyle)
        m_onGetItemLuckStyle(this, date, style);
}

// --- the widget ---

QRect TmxCustomCalendar::clientArea() const
{
    // The inset adds the border width, 2 pixels for bsSingle and the bevel width for each bevel
    // shown. With border width 1, a single border and one bevel of width 2, the inset is 5, and a
    // 250 by 230 widget gets a 240 by 220 area. It must match the layers that paintFrame draws.
    int inset = m_borderWidth;
    if (m_borderStyle == bsSingle)
        inset += 2;
    if (m_bevelOuter != bvNone)
        inset += m_bevelWidth;
    if (m_bevelInner != bvNone)
        inset += m_bevelWidth;
    return rect().adjusted(inset, inset, -inset, -inset);
}

// Docks the header at the top and the footer at the bottom of the client
// area (when their options keep them docked) and gives the rest to the days.
void TmxCustomCalendar::alignPanels()
{
    const QRect area = clientArea();
    int top = area.top();
    // QRect::bottom is inclusive, so one is added to get the first row below the area.
    int bottom = area.bottom() + 1;
    if (m_headerDocked) {
        m_headerPanel->setGeometry(area.left(), top, area.width(), m_headerPanel->height());
        top += m_headerPanel->height();
    }
    if (m_footerDocked) {
        const int h = m_footerPanel->height();
        m_footerPanel->setGeometry(area.left(), bottom - h, area.width(), h);
        bottom -= h;
    }
    // The height is never negative, even when the header and footer fill the whole area.
    m_daysPanel->setGeometry(area.left(), top, area.width(), std::max(0, bottom - top));
}

// The layers are drawn from the outside in: the single border, the outer bevel, a plain gap of the
// border width, then the inner bevel. Each pixel of a layer shrinks r by one on every side.
void TmxCustomCalendar::paintFrame(QPainter& p) const
{
    p.fillRect(rect(), color());
    QRect r = rect();
    auto edge = [&](const QColor& topLeft, const QColor& bottomRight, int width) {
        for (int i = 0; i < width; ++i) {
            p.setPen(topLeft);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(bottomRight);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
            r.adjust(1, 1, -1, -1);
        }
    };
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    if (m_borderStyle == bsSingle)
        edge(dark, light, 2);
    if (m_bevelOuter != bvNone)
        edge(m_bevelOuter == bvLowered ? dark : light, m_bevelOuter == bvLowered ? light : dark,
             m_bevelWidth);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    if (m_bevelInner != bvNone)
        edge(m_bevelInner == bvLowered ? dark : light, m_bevelInner == bvLowered ? light : dark,
             m_bevelWidth);
}

void TmxCustomCalendar::paintEvent(QPaintEvent*)
{
    {
        // The painter is scoped so that it finishes before the refresh, which works on child
        // widgets.
        QPainter p(this);
        paintFrame(p);
    }
    // A handler that opens a dialog inside the refresh lets the event loop
    // paint again: that paint does not start a second refresh.
    if (m_refreshing)
        return;
    try {
        UpdateCalendar();
    } catch (const TmxDateFormatError& e) {
        // Only the date label, the last step, can fail; it keeps its text.
        qWarning("TmxCalendar: %s", e.what());
    }
}

void TmxCustomCalendar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width under 98 is widened to 108; that resize comes back through here, and the controls
    // are arranged then.
    if (width() < 98) {
        resize(108, height());
        return;
    }
    ArrangeControls();
}

void TmxCustomCalendar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (!m_constructed)
        return;
    switch (event->type()) {
    case QEvent::EnabledChange:
    case QEvent::FontChange:
        // Enabling, disabling or changing the font rebuilds the calendar, while a palette change
        // only repaints.
        UpdateCalendar();
        break;
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
}

bool TmxCustomCalendar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dateLabel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Only a left press is remembered. Returning true keeps every mouse press away from
            // the label itself.
            m_dateLabelPressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            return true;
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            // A click needs a left press and a left release, with the release inside the label;
            // any release resets the pressed state.
            const bool click = m_dateLabelPressed && me->button() == Qt::LeftButton &&
                               m_dateLabel->rect().contains(me->position().toPoint());
            m_dateLabelPressed = false;
            if (click)
                Click();
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                DblClick();
            return true;
        default:
            break;
        }
    }
    // Events for other objects, and other events on the label, go on to the base class.
    return QWidget::eventFilter(watched, event);
}
