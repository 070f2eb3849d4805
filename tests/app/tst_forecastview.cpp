// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The forecast page: the calendar's settings, luck styles from the stored
// forecast, the birth-date limit, the popup navigation and the reload.
#include "app/tfmmain.h"
#include "calendar/forecastview.h"
#include "calendar/mxdatetime.h"
#include "calendarcells.h"
#include "mainwindowfixture.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QtTest>
#include <memory>

namespace {

// The colours configureCalendar gives lucky and bad-luck days, as calendarSettings checks.
const QColor lime(0, 255, 0);
const QColor mediumGrey(160, 160, 164);

// Counts each UpdateCalendar call while still running the base redraw, so nextMonthWraps can tell
// how many refreshes one move caused.
class CountingCalendar : public TmxCalendar
{
public:
    int refreshes = 0;
    void UpdateCalendar() override
    {
        ++refreshes;
        TmxCalendar::UpdateCalendar();
    }
};

} // namespace

// One group of tests calls ForecastView's functions on a bare calendar; the other opens the main
// window on the forecast page. Today is pinned to 28 April 2012 for every test unless one sets its
// own date.
class TestForecastView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Without the window.
    void luckThreshold_data();
    void luckThreshold();
    void dayKey();
    void birthRule();
    void calendarSettings();
    void nextMonthWraps_data();
    void nextMonthWraps();
    void previousMonthWraps();
    void yearsAreClamped();

    // On the main window.
    void storedForecastColoursDays();
    void emptyForecastDrawsPlainDays();
    void clickKeepsCalendarFromRestingBeforeBirth();
    void pressBeforeBirthDraggedOffIsHeldBack();
    void popupMenuItems();
    void popupNavigation();
    void rightClickOpensMenuAndSelectsNothing();
    void reloadShowsNewDaysAtOnce();
    void reloadErrorKeepsEntriesReadSoFar();
    void legendMatchesCalendar();

private:
    // Seeds the account with the birthday given, opens the window on the forecast tab and waits
    // until the calendar is exposed, so that mouse events reach real cells.
    void openWindow(const QString& birthday = QStringLiteral("15.05.1980 10:30:00"));
    // The level goes into the SQL unquoted, so passing "'high'" stores text where a number
    // belongs.
    void addForecast(const QString& date, const QString& level);
    TmxCalendar* calendar() const { return ui->calForecast; }
    TestDb& db() { return m_fixture->folder.db(); }
    MessageRecorder& messages() { return m_fixture->messages; }
    TfmMain& window() { return m_fixture->window(); }
    // Finds a popup item by object name; popupMenuItems lists the names used.
    QAction* action(const char* name) const
    {
        return m_fixture->window()
            .findChild<QMenu*>(QStringLiteral("PopupMenu1"))
            ->findChild<QAction*>(QLatin1String(name));
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
    // Set by openWindow; stays null in the tests that only use a bare calendar.
    Ui::TfmMain* ui = nullptr;
};

void TestForecastView::initTestCase()
{
    // A Russian default locale goes with the Russian captions the tests expect.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestForecastView::init()
{
    // Pins "today" for the calendar code; cleanup undoes it with a null date.
    mx::setCurrentDate(QDate(2012, 4, 28));
    m_fixture = std::make_unique<MainWindowFixture>();
    // The settings hold only the agreed terms, as a CRLF-ended line.
    m_fixture->folder.writeSettings("Agree=1\r\n");
    // A database with no forecast rows; tests add their own.
    m_fixture->folder.seed();
}

void TestForecastView::cleanup()
{
    m_fixture.reset();
    mx::setCurrentDate(QDate());
}

void TestForecastView::openWindow(const QString& birthday)
{
    m_fixture->folder.seedAccount(birthday, 95);
    ui = m_fixture->open().form();
    ui->PageControl1->setCurrentWidget(ui->tsForecast);
    QCOMPARE(ui->PageControl1->currentWidget(), ui->tsForecast);
    QVERIFY(QTest::qWaitForWindowExposed(calendar()));
}

void TestForecastView::addForecast(const QString& date, const QString& level)
{
    db().exec(QStringLiteral("INSERT INTO forecast VALUES ('%1', %2);").arg(date, level));
}

// The boundary sits between 84 and 85: 85 and above is lucky, 84 and below is bad luck, down to 0.
void TestForecastView::luckThreshold_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("style");
    QTest::newRow("100") << 100 << int(stLuckyDay);
    QTest::newRow("85") << 85 << int(stLuckyDay);
    QTest::newRow("84") << 84 << int(stBadLuck);
    QTest::newRow("0") << 0 << int(stBadLuck);
}

void TestForecastView::luckThreshold()
{
    QFETCH(int, level);
    QFETCH(int, style);
    QCOMPARE(int(ForecastView::luckStyle(level)), style);
}

// Keys are yyyy-MM-dd with zero padding, the form the forecast table and the window's map use.
void TestForecastView::dayKey()
{
    QCOMPARE(ForecastView::dayKey(QDate(2012, 4, 8)), QStringLiteral("2012-04-08"));
    QCOMPARE(ForecastView::dayKey(QDate(2101, 12, 31)), QStringLiteral("2101-12-31"));
}

// A date counts as before birth if it starts before the birth moment: 15 May qualifies because its
// midnight precedes 10:30, while 16 May does not; a null birth restricts nothing.
void TestForecastView::birthRule()
{
    const QDateTime birth(QDate(1980, 5, 15), QTime(10, 30));
    QVERIFY(ForecastView::restsBeforeBirth(birth, QDate(1980, 4, 30)));
    QVERIFY(ForecastView::restsBeforeBirth(birth, QDate(1980, 5, 15))); // after midnight
    QVERIFY(!ForecastView::restsBeforeBirth(birth, QDate(1980, 5, 16)));
    QVERIFY(!ForecastView::restsBeforeBirth(QDateTime(), QDate(1000, 1, 1)));
}

// Row 0 holds the weekday headers, with "CW" over column 0. The footer at y -1000 and the
// week-number cells at x -100 are placed out of view. In the messages, day 1 is Sunday and month 5
// is May.
void TestForecastView::calendarSettings()
{
    mx::setCurrentDate(QDate(2026, 12, 11));
    TmxCalendar cal;
    ForecastView::configureCalendar(cal);
    QCOMPARE(cal.GetDate(), QDate(2026, 12, 11)); // today's month, not the design date
    QCOMPARE(
        cal.options(),
        (TmxCalendarOptions{coFlatButtons, coFlatHeaders, coMonthButtonVisible, csSetTodayOnStartup,
                            coShowNextMonth, coShowPreviousMonth, coShowHeader, coShowWeekDays,
                            coTransparentButtons, coTodayButtonVisible, csUseWeekEndColor,
                            csUseWeekEndFont, coYearButtonVisible}));
    QCOMPARE(cal.borderWidth(), 1);
    QCOMPARE(cal.bevelOuter(), bvNone);
    QCOMPARE(cal.headerPanel()->caption(), QStringLiteral("Декабрь, 2026"));
    QCOMPARE(cal.cell(0, 1)->caption(), QStringLiteral("Пн"));
    QCOMPARE(cal.cell(0, 7)->caption(), QStringLiteral("Вс"));
    QCOMPARE(cal.cell(0, 0)->caption(), QStringLiteral("CW"));
    QCOMPARE(cal.footerPanel()->y(), -1000);
    QCOMPARE(cal.cell(1, 0)->x(), -100);
    QCOMPARE(cal.dateFormat(), QStringLiteral("dd.mm.yyyy"));
    QCOMPARE(cal.dayNameColor(), QColor(128, 128, 128));
    QCOMPARE(cal.weekColor(), mediumGrey);
    QCOMPARE(cal.badLuckColor(), mediumGrey);
    QCOMPARE(cal.luckyDayColor(), lime);
    QCOMPARE(cal.selectedColor(), QColor(Qt::white));
    QCOMPARE(cal.selectedFont().color(), QColor(Qt::black));
    QCOMPARE(cal.todayFont().color(), QColor(Qt::red));
    QVERIFY(cal.todayFont().bold());
    QVERIFY(cal.weekEndFont().bold());
    QCOMPARE(cal.weekEndFont().color(), QColor(Qt::black));
    QCOMPARE(cal.luckyDayFont().color(), QColor(Qt::white));
    QVERIFY(cal.luckyDayFont().bold());
    QCOMPARE(cal.badLuckFont().color(), QColor(Qt::white));
    QVERIFY(cal.badLuckFont().bold());
    QCOMPARE(cal.dayFont().pixelSize(), 11);
    QCOMPARE(cal.messages().monthName(5), QStringLiteral("Май"));
    QCOMPARE(cal.messages().dayName(1), QStringLiteral("Вс"));

    // Ordinary and weekend days are window-coloured; today has a red bold number.
    const QColor window = QGuiApplication::palette().color(QPalette::Base);
    // cellOf takes a month and a day. In December 2026, the 9th is a Wednesday, the 12th a
    // Saturday (bold weekend) and the 11th is today; 3 January sits in the trailing row as another
    // month's cell, in the button colour.
    QCOMPARE(cellOf(cal, 12, 9)->color(), window);
    QCOMPARE(cellOf(cal, 12, 12)->color(), window);
    QVERIFY(cellOf(cal, 12, 12)->font().bold());
    QCOMPARE(cellOf(cal, 12, 11)->color(), window);
    QCOMPARE(cellOf(cal, 12, 11)->fontColor(), QColor(Qt::red));
    QCOMPARE(cellOf(cal, 1, 3)->color(), QGuiApplication::palette().color(QPalette::Button));
}

void TestForecastView::nextMonthWraps_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    // 31 January becomes 28 February because the day is clamped to the month's length. December
    // rolls into the next year, except at 2100, where the year stays and only the month turns to
    // January.
    QTest::newRow("April 2012") << QDate(2012, 4, 28) << QDate(2012, 5, 28);
    QTest::newRow("January 31") << QDate(2013, 1, 31) << QDate(2013, 2, 28);
    QTest::newRow("December 2012") << QDate(2012, 12, 10) << QDate(2013, 1, 10);
    QTest::newRow("December 2100") << QDate(2100, 12, 10) << QDate(2100, 1, 10);
}

void TestForecastView::nextMonthWraps()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    CountingCalendar cal;
    cal.SetDate(from);
    const int before = cal.refreshes;
    ForecastView::showNextMonth(cal);
    QCOMPARE(cal.GetDate(), to);
    // A move out of December is expected to refresh twice, any other month once.
    QCOMPARE(cal.refreshes - before, from.month() == 12 ? 2 : 1);
}

void TestForecastView::previousMonthWraps()
{
    TmxCalendar cal;
    cal.SetDate(QDate(2013, 1, 10));
    ForecastView::showPreviousMonth(cal);
    QCOMPARE(cal.GetDate(), QDate(2012, 12, 10));
    cal.SetDate(QDate(1900, 1, 10));
    ForecastView::showPreviousMonth(cal);
    // At 1900, the lowest year, January goes back to December of the same year; 31 March 2012 goes
    // back to 29 February in the leap year.
    QCOMPARE(cal.GetDate(), QDate(1900, 12, 10));
    cal.SetDate(QDate(2012, 3, 31));
    ForecastView::showPreviousMonth(cal);
    QCOMPARE(cal.GetDate(), QDate(2012, 2, 29));
}

void TestForecastView::yearsAreClamped()
{
    TmxCalendar cal;
    cal.SetDate(QDate(2100, 6, 1));
    // The year stays within 1900 to 2100 at both ends, and 29 February moved on a year becomes 28
    // February 2013.
    ForecastView::showNextYear(cal);
    QCOMPARE(cal.year(), 2100);
    cal.SetDate(QDate(1900, 6, 1));
    ForecastView::showPreviousYear(cal);
    QCOMPARE(cal.year(), 1900);
    cal.SetDate(QDate(2012, 2, 29));
    ForecastView::showNextYear(cal);
    QCOMPARE(cal.GetDate(), QDate(2013, 2, 28));
}

void TestForecastView::storedForecastColoursDays()
{
    // The levels sit around the threshold: 85 lucky, 84 and 0 bad luck, and 13 April has no row at
    // all.
    addForecast(QStringLiteral("2012-04-10"), QStringLiteral("85"));
    addForecast(QStringLiteral("2012-04-11"), QStringLiteral("84"));
    addForecast(QStringLiteral("2012-04-12"), QStringLiteral("0"));
    addForecast(QStringLiteral("2012-04-28"), QStringLiteral("97")); // today
    addForecast(QStringLiteral("2012-05-03"), QStringLiteral("90")); // a trailing May cell
    addForecast(QStringLiteral("2012-03-27"), QStringLiteral("20")); // a leading March cell
    openWindow();
    TmxCalendar* cal = calendar();
    QCOMPARE(cal->GetDate(), QDate(2012, 4, 28));
    QCOMPARE(cellOf(*cal, 4, 10)->color(), lime);
    QCOMPARE(cellOf(*cal, 4, 10)->fontColor(), QColor(Qt::white));
    QVERIFY(cellOf(*cal, 4, 10)->font().bold());
    QCOMPARE(cellOf(*cal, 4, 11)->color(), mediumGrey);
    QCOMPARE(cellOf(*cal, 4, 11)->fontColor(), QColor(Qt::white));
    QCOMPARE(cellOf(*cal, 4, 12)->color(), mediumGrey);
    // A day without a forecast keeps the plain day colour.
    QCOMPARE(cellOf(*cal, 4, 13)->color(), cal->dayColor());
    // The neighbouring months' cells shown in April's grid are coloured from the forecast as well.
    QCOMPARE(cellOf(*cal, 5, 3)->color(), lime);
    QCOMPARE(cellOf(*cal, 3, 27)->color(), mediumGrey);
    // Lucky today: lime, with today's red bold number.
    QCOMPARE(cellOf(*cal, 4, 28)->color(), lime);
    QCOMPARE(cellOf(*cal, 4, 28)->fontColor(), QColor(Qt::red));
    QVERIFY(cellOf(*cal, 4, 28)->font().bold());
    QVERIFY(messages().messages().isEmpty());
}

void TestForecastView::emptyForecastDrawsPlainDays()
{
    openWindow();
    TmxCalendar* cal = calendar();
    // The 6 by 7 day cells, skipping header row 0 and week column 0.
    for (int r = 1; r < 7; ++r)
        for (int c = 1; c < 8; ++c)
            QVERIFY(cal->cell(r, c)->color() != lime && cal->cell(r, c)->color() != mediumGrey);
    QVERIFY(messages().messages().isEmpty());
}

void TestForecastView::clickKeepsCalendarFromRestingBeforeBirth()
{
    openWindow(QStringLiteral("15.05.1980 10:30:00"));
    TmxCalendar* cal = calendar();
    QCOMPARE(ui->edBD->dateTime(), QDateTime(QDate(1980, 5, 15), QTime(10, 30)));

    // April 1980 precedes the birth, so clicking 20 April puts the calendar on the birth date
    // instead.
    cal->SetDate(QDate(1980, 4, 10));
    QTest::mouseClick(cellOf(*cal, 4, 20), Qt::LeftButton);
    QCOMPARE(cal->GetDate(), QDate(1980, 5, 15));

    // The header buttons are held back too.
    cal->monthMinusBtn()->click();
    QCOMPARE(cal->GetDate(), QDate(1980, 5, 15));
    cal->yearMinusBtn()->click();
    QCOMPARE(cal->GetDate(), QDate(1980, 5, 15));

    // The popup items fire no click: the calendar stays before the birth date.
    action("MPrevMonth")->trigger();
    // The menu item moves the date from 15 May back to 15 April, and nothing pulls it forward.
    QCOMPARE(cal->GetDate(), QDate(1980, 4, 15));

    // After the birth date, clicks go where they are sent.
    cal->SetDate(QDate(1980, 6, 1));
    // 1 June 1980 is past the birth date, so the click selects the clicked day.
    QTest::mouseClick(cellOf(*cal, 6, 20), Qt::LeftButton);
    QCOMPARE(cal->GetDate(), QDate(1980, 6, 20));
}

// A press selects its day at once, before any release: on a day of April in
// May's grid it moves the calendar before the birth month. Dragged off and
// released elsewhere, it still ends with the calendar back on the birth date.
void TestForecastView::pressBeforeBirthDraggedOffIsHeldBack()
{
    openWindow(QStringLiteral("15.05.1980 10:30:00"));
    TmxCalendar* cal = calendar();
    cal->SetDate(QDate(1980, 5, 20));
    // May 1980 starts on a Thursday, so April 28 to 30 fill the grid's first row.
    TmxPanel* april = cellOf(*cal, 4, 28);
    QVERIFY(april);
    // 30 px to the left of the cell, outside it, where the button is released.
    const QPoint away(-30, april->height() / 2);
    QTest::mousePress(april, Qt::LeftButton);
    QCOMPARE(cal->month(), 4);
    QTest::mouseMove(april, away);
    QTest::mouseRelease(april, Qt::LeftButton, {}, away);
    QCOMPARE(cal->GetDate(), QDate(1980, 5, 15));
    QVERIFY(messages().messages().isEmpty());
}

void TestForecastView::popupMenuItems()
{
    openWindow();
    auto* menu = window().findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    QVERIFY(menu);
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-") : a->objectName() + ':' + a->text());
    QCOMPARE(items, (QStringList{"MRequest:Запросить прогноз на месяц", "-", "MToday:Сегодня",
                                 "MNextMonth:Следующий месяц", "MPrevMonth:Предыдущий месяц",
                                 "MNextYear:Следующий год", "PrevYear:Предыдущий год"}));
    // What the request item sends is checked with the exchange.
}

void TestForecastView::popupNavigation()
{
    openWindow();
    TmxCalendar* cal = calendar();
    cal->SetDate(QDate(2012, 12, 10));
    // Next month from December 2012 rolls into January 2013 and the header follows.
    action("MNextMonth")->trigger();
    QCOMPARE(cal->GetDate(), QDate(2013, 1, 10));
    QCOMPARE(cal->headerPanel()->caption(), QStringLiteral("Январь, 2013"));
    action("MPrevMonth")->trigger();
    QCOMPARE(cal->GetDate(), QDate(2012, 12, 10));
    cal->SetDate(QDate(2100, 12, 10));
    action("MNextMonth")->trigger();
    // At 2100 the next month wraps to January of the same year, the next year stays at 2100, and
    // the previous year goes to 2099.
    QCOMPARE(cal->GetDate(), QDate(2100, 1, 10));
    action("MNextYear")->trigger();
    QCOMPARE(cal->year(), 2100);
    action("PrevYear")->trigger();
    QCOMPARE(cal->year(), 2099);
    action("MToday")->trigger();
    // Today is the pinned 28 April 2012.
    QCOMPARE(cal->GetDate(), QDate(2012, 4, 28));
}

void TestForecastView::rightClickOpensMenuAndSelectsNothing()
{
    openWindow();
    TmxCalendar* cal = calendar();
    TmxPanel* cell = cellOf(*cal, 4, 12);
    QTest::mouseClick(cell, Qt::RightButton);
    // A selection start of 0.0 means the right click selected no day.
    QCOMPARE(cal->selectionStart(), 0.0);
    auto* menu = window().findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    // The context-menu event is sent straight to the cell, and QTRY_VERIFY keeps processing events
    // until the menu is shown.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            cell->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(cell, &event);
    QTRY_VERIFY(menu->isVisible());
    // The menu is closed so it does not stay open into cleanup.
    menu->close();
}

void TestForecastView::reloadShowsNewDaysAtOnce()
{
    addForecast(QStringLiteral("2012-04-10"), QStringLiteral("90"));
    openWindow();
    TmxCalendar* cal = calendar();
    QCOMPARE(cellOf(*cal, 4, 10)->color(), lime);
    // The table is replaced behind the window's back; only ReloadForecast brings the change in.
    db().exec(QStringLiteral("DELETE FROM forecast;"));
    addForecast(QStringLiteral("2012-04-16"), QStringLiteral("86"));
    addForecast(QStringLiteral("2012-04-17"), QStringLiteral("40"));
    window().ReloadForecast();
    // No event has run since the reload: the repaint itself refreshed.
    QCOMPARE(cellOf(*cal, 4, 16)->color(), lime);
    QCOMPARE(cellOf(*cal, 4, 17)->color(), mediumGrey);
    // 10 April, whose row was deleted, goes back to the plain day colour, and the map holds just
    // the two new days.
    QCOMPARE(cellOf(*cal, 4, 10)->color(), cal->dayColor());
    QCOMPARE(window().forecastMap().size(), 2);
    QVERIFY(messages().messages().isEmpty());
}

void TestForecastView::reloadErrorKeepsEntriesReadSoFar()
{
    openWindow();
    addForecast(QStringLiteral("2012-04-16"), QStringLiteral("86"));
    // The quoted text stores a non-integer level between two valid rows.
    addForecast(QStringLiteral("2012-04-17"), QStringLiteral("'high'"));
    addForecast(QStringLiteral("2012-04-18"), QStringLiteral("90"));
    window().ReloadForecast();
    QCOMPARE(messages().texts(Messages::Kind::Error),
             QStringList{QStringLiteral(
                 "'high' is not a valid integer value in table forecast, column level")});
    // Reading stops at the bad row: the map keeps only 16 April, and 18 April, inserted after it,
    // is left out.
    QCOMPARE(window().forecastMap().size(), 1);
    QCOMPARE(window().forecastMap().lookup(QStringLiteral("2012-04-16")), std::optional<int>(86));
}

void TestForecastView::legendMatchesCalendar()
{
    openWindow();
    // The legend shapes' style sheets carry the calendar's own colour names, so the legend follows
    // the calendar's settings.
    QVERIFY(ui->Shape1->styleSheet().contains(calendar()->luckyDayColor().name()));
    QVERIFY(ui->Shape2->styleSheet().contains(calendar()->badLuckColor().name()));
    QCOMPARE(ui->Label9->text(), QStringLiteral("«Везение»"));
    QCOMPARE(ui->Label10->text(), QStringLiteral("«Невезение»"));
}

QTEST_MAIN(TestForecastView)
#include "tst_forecastview.moc"
