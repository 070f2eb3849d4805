// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The calendar's building blocks: date arithmetic, the date patterns, the
// text containers, the style font and the panel.
#include "calendar/mxdateformat.h"
#include "calendar/mxdatetime.h"
#include "calendar/mxfont.h"
#include "calendar/mxmessages.h"
#include "calendar/mxpanel.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// A panel that counts its paints.
class CountingPanel : public TmxPanel
{
public:
    using TmxPanel::TmxPanel;
    // Counts paint events so panelFlatInvalidatesOnlyOnChange can tell whether a setter scheduled
    // a repaint.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // The count goes up before the base class paints, so the panel's own drawing is unchanged
        // and every delivered paint event is counted.
        ++paints;
        TmxPanel::paintEvent(e);
    }
};

// Checks every pixel and stops at the first exact match. Anti-aliased text only passes if at least
// one pixel has exactly the requested colour. An empty image returns false because the loops never
// run.
bool hasPixelOf(const QImage& image, const QColor& color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == color)
                return true;
    return false;
}

// Fixes the locale to US English, so rows such as "Sat Saturday Apr April" do not depend on the
// machine's locale.
TmxFormatSettings englishSettings()
{
    return TmxFormatSettings::fromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

} // namespace

class TestMxSupport : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function and passes an invalid QDate to mx::setCurrentDate, so whatever
    // one test sets there does not carry into the next.
    void cleanup() { mx::setCurrentDate(QDate()); }

    void daysInMonth_data();
    void daysInMonth();
    void serialDates();
    void dayOfWeek();
    void timeOfDay();

    void format_data();
    void format();
    void formatRejectsUnterminatedQuote();
    void formatRejectsYearOutOfRange();
    void qtPatternsConvert();

    void hintsDefaults();
    void messagesNotifyOnlyOnRealChange();
    void messagesCaseCountsAsChange();
    void messagesHintsShareHandler();
    void messagesAssignCopiesSilently();
    void messagesCutAt255();

    void fontNotifiesOnChangeOnly();
    void fontCopyLeavesHandlerBehind();

    void panelFlatInvalidatesOnlyOnChange();
    void panelCaptionCentredWithOddPixelBelow();
    void panelCaptionThatDoesNotFitIsNotDrawn();
    void panelFrameUnlessFlat();
    void panelColourFollowsParentUntilWritten();
    void panelClickOnLeftReleaseInside();
};

// The rows cover each leap-year rule. 2012 divides by 4 and gets 29 days. 1900 divides by 100 but
// not by 400 and gets 28. 2000 divides by 400 and gets 29. Months 0 and 13 are expected to give 0,
// not to throw.
void TestMxSupport::daysInMonth_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::newRow("Jan") << 2013 << 1 << 31;
    QTest::newRow("Feb 2012 leap") << 2012 << 2 << 29;
    QTest::newRow("Feb 2013") << 2013 << 2 << 28;
    QTest::newRow("Feb 1900 not leap") << 1900 << 2 << 28;
    QTest::newRow("Feb 2000 leap") << 2000 << 2 << 29;
    QTest::newRow("Apr") << 2012 << 4 << 30;
    QTest::newRow("Dec") << 2012 << 12 << 31;
    QTest::newRow("month 0") << 2012 << 0 << 0;
    QTest::newRow("month 13") << 2012 << 13 << 0;
}

void TestMxSupport::daysInMonth()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    QCOMPARE(mx::daysInMonth(year, month), days);
}

void TestMxSupport::serialDates()
{
    // Serials count days from 1899-12-30, which is day 0. So 1899-12-31 is 1 and 1900-01-01 is 2.
    QCOMPARE(mx::encodeDate(1899, 12, 30), 0.0);
    QCOMPARE(mx::encodeDate(1900, 1, 1), 2.0);
    QCOMPARE(mx::encodeDate(2012, 4, 28), 41027.0);
    QCOMPARE(mx::encodeDate(QDate(1970, 1, 1)), 25569.0);
    // A fraction of .75 is 18:00. dateOf keeps only the whole day, so the result is still the
    // 28th.
    QCOMPARE(mx::dateOf(41027.75), QDate(2012, 4, 28));
    int y, m, d;
    // 2101 lies past 2100, a century year that is not a leap year, so this round trip crosses that
    // rule.
    mx::decodeDate(mx::encodeDate(2101, 2, 28), y, m, d);
    QCOMPARE(QList<int>({y, m, d}), QList<int>({2101, 2, 28}));
}

void TestMxSupport::dayOfWeek()
{
    // The numbering runs from Sunday = 1 to Saturday = 7.
    QCOMPARE(mx::dayOfWeek(2012, 4, 1), 1);  // Sunday
    QCOMPARE(mx::dayOfWeek(2012, 10, 1), 2); // Monday
    QCOMPARE(mx::dayOfWeek(2012, 9, 1), 7);  // Saturday
    // Serial day 0 falls on a Saturday.
    QCOMPARE(mx::dayOfWeek(1899, 12, 30), 7);
    // QDate::dayOfWeek runs from Monday = 1 to Sunday = 7, and % 7 + 1 maps it onto this scheme:
    // Sunday 7 → 1, Monday 1 → 2, Saturday 6 → 7. The range crosses two year ends and the leap
    // February of 2012.
    for (QDate d(2011, 12, 20); d < QDate(2013, 1, 10); d = d.addDays(1))
        QCOMPARE(mx::dayOfWeek(d.year(), d.month(), d.day()), d.dayOfWeek() % 7 + 1);
}

void TestMxSupport::timeOfDay()
{
    // The time is stored as a fraction of the day: 13:45:30.250 is 49530.25 s out of 86400 s. The
    // test expects decodeTime to give back the exact millisecond.
    const mx::DateTime value = mx::encodeDateTime(QDate(2012, 4, 28), QTime(13, 45, 30, 250));
    int h, n, s, z;
    mx::decodeTime(value, h, n, s, z);
    QCOMPARE(QList<int>({h, n, s, z}), QList<int>({13, 45, 30, 250}));
    // wholeDays drops the time fraction and leaves the same 41027 that encodeDate(2012, 4, 28)
    // gives.
    QCOMPARE(mx::wholeDays(value), 41027);
}

void TestMxSupport::format_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    // Every row formats Saturday 2012-04-28 09:05:07.008 using englishSettings. Upper- and
    // lower-case letters give the same result.
    QTest::newRow("dd.mm.yyyy") << "dd.mm.yyyy"
                                << "28.04.2012";
    QTest::newRow("yyyy.mm.dd") << "yyyy.mm.dd"
                                << "2012.04.28";
    QTest::newRow("d.m.yy") << "d.m.yy"
                            << "28.4.12";
    QTest::newRow("upper case") << "DD.MM.YYYY"
                                << "28.04.2012";
    QTest::newRow("names") << "ddd dddd mmm mmmm"
                           << "Sat Saturday Apr April";
    QTest::newRow("minutes nn") << "hh:nn:ss"
                                << "09:05:07";
    // "mm" means minutes when it directly follows an hour field. The next row shows that in any
    // other position it means the month.
    QTest::newRow("mm after hh is minutes") << "hh:mm"
                                            << "09:05";
    QTest::newRow("mm before hh is month") << "mm hh"
                                           << "04 09";
    // A single z gives the milliseconds unpadded ("8"); zzz pads them to three digits ("008").
    QTest::newRow("milliseconds") << "z zzz"
                                  << "8 008";
    QTest::newRow("separators") << "dd/mm/yyyy"
                                << "28/04/2012";
    // Text in single or double quotes comes out literally and the quotes are removed, so "day" and
    // "of" are not read as pattern letters.
    QTest::newRow("quoted") << "'day' d \"of\" mmmm"
                            << "day 28 of April";
    // The marker comes out in the case and length written in the pattern: "am/pm" gives "am" and
    // "A/P" gives "A". A single h is not padded.
    QTest::newRow("am/pm") << "h am/pm"
                           << "9 am";
    QTest::newRow("A/P") << "h A/P"
                         << "9 A";
    QTest::newRow("other characters") << "[dd]"
                                      << "[28]";
}

void TestMxSupport::format()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    // The month, hour, minute, second and millisecond each have one digit here, so every row shows
    // whether a field is padded.
    const mx::DateTime value = mx::encodeDateTime(QDate(2012, 4, 28), QTime(9, 5, 7, 8));
    QCOMPARE(mxFormatDateTime(pattern, value, englishSettings()), expected);
}

void TestMxSupport::formatRejectsUnterminatedQuote()
{
    // 41027 is 2012-04-28. An opening quote with no closing quote throws TmxDateFormatError
    // instead of running to the end of the pattern.
    QVERIFY_THROWS_EXCEPTION(TmxDateFormatError,
                             mxFormatDateTime(QStringLiteral("dd 'x"), 41027, englishSettings()));
}

void TestMxSupport::formatRejectsYearOutOfRange()
{
    // "dd" on its own formats normally, so the exception here comes from the year 10000 value, not
    // from the pattern.
    QVERIFY_THROWS_EXCEPTION(
        TmxDateFormatError,
        mxFormatDateTime(QStringLiteral("dd"), mx::encodeDate(10000, 1, 1), englishSettings()));
}

void TestMxSupport::qtPatternsConvert()
{
    // From Qt patterns, MM becomes mm, HH becomes hh, Qt's minute mm becomes nn, and AP becomes
    // ampm.
    QCOMPARE(mxPatternFromQt(QStringLiteral("dd.MM.yyyy")), QStringLiteral("dd.mm.yyyy"));
    QCOMPARE(mxPatternFromQt(QStringLiteral("HH:mm:ss")), QStringLiteral("hh:nn:ss"));
    QCOMPARE(mxPatternFromQt(QStringLiteral("h:mm AP")), QStringLiteral("h:nn ampm"));
    const TmxFormatSettings ru = TmxFormatSettings::fromLocale(QLocale(QLocale::Russian));
    QCOMPARE(ru.dateSeparator, QChar(u'.'));
    // ddddd expands to the locale's short date, so the Russian settings give day.month.year with
    // the '.' separator.
    QCOMPARE(mxFormatDateTime(QStringLiteral("ddddd"), 41027, ru), QStringLiteral("28.04.2012"));
}

void TestMxSupport::hintsDefaults()
{
    TmxHints hints;
    QCOMPARE(hints.nextMonth(), QStringLiteral("Go to next month"));
    QCOMPARE(hints.previousMonth(), QStringLiteral("Go to previous month"));
    QCOMPARE(hints.nextYear(), QStringLiteral("Go to next year"));
    QCOMPARE(hints.previousYear(), QStringLiteral("Go to previous year"));
    QCOMPARE(hints.todayButton(), QStringLiteral("Set date to today"));
    QCOMPARE(hints.today(), QStringLiteral("This date is today"));
    QCOMPARE(hints.clearButton(), QStringLiteral("Clear date selection"));
    TmxMessages messages;
    // The week label defaults to "CW". Day and month names use 1-based indexes, 1–7 and 1–12, as
    // the loops in messagesAssignCopiesSilently also show.
    QCOMPARE(messages.week(), QStringLiteral("CW"));
    QVERIFY(!messages.dayName(1).isEmpty());
    QVERIFY(!messages.monthName(12).isEmpty());
}

void TestMxSupport::messagesNotifyOnlyOnRealChange()
{
    TmxMessages messages;
    int notifications = 0;
    // The handler runs once for each setter call that changes a value. Repeating a value does not
    // count, and neither does setWeek("CW"), which equals the default, so the total is 2.
    messages.setOnChange([&] { ++notifications; });
    messages.setDayName(2, QStringLiteral("Пн"));
    messages.setDayName(2, QStringLiteral("Пн"));
    QCOMPARE(notifications, 1);
    QCOMPARE(messages.dayName(2), QStringLiteral("Пн"));
    messages.setMonthName(4, QStringLiteral("Апрель"));
    messages.setMonthName(4, QStringLiteral("Апрель"));
    messages.setWeek(QStringLiteral("CW"));
    QCOMPARE(notifications, 2);
}

void TestMxSupport::messagesCaseCountsAsChange()
{
    TmxMessages messages;
    messages.setDayName(2, QStringLiteral("Пн"));
    int notifications = 0;
    messages.setOnChange([&] { ++notifications; });
    // Names are compared case-sensitively, so "Пн" → "пн" is a change.
    messages.setDayName(2, QStringLiteral("пн"));
    QCOMPARE(notifications, 1);
}

void TestMxSupport::messagesHintsShareHandler()
{
    TmxMessages messages;
    int notifications = 0;
    messages.setOnChange([&] { ++notifications; });
    // Changes made through hints() reach the handler set on the messages object; no separate
    // handler is set on hints.
    messages.hints().setToday(QStringLiteral("Сегодня"));
    messages.hints().setToday(QStringLiteral("Сегодня"));
    QCOMPARE(notifications, 1);
}

void TestMxSupport::messagesAssignCopiesSilently()
{
    TmxMessages source;
    source.setWeek(QStringLiteral("Нед"));
    for (int d = 1; d <= 7; ++d)
        source.setDayName(d, QStringLiteral("D%1").arg(d));
    for (int m = 1; m <= 12; ++m)
        source.setMonthName(m, QStringLiteral("M%1").arg(m));
    source.hints().setClearButton(QStringLiteral("Очистить"));

    TmxMessages target;
    int notifications = 0;
    target.setOnChange([&] { ++notifications; });
    // assign copies the week label, all day and month names and the hints without calling the
    // handler, even though every value differs.
    target.assign(source);
    QCOMPARE(notifications, 0);
    QCOMPARE(target.week(), QStringLiteral("Нед"));
    QCOMPARE(target.dayName(7), QStringLiteral("D7"));
    QCOMPARE(target.monthName(12), QStringLiteral("M12"));
    QCOMPARE(target.hints().clearButton(), QStringLiteral("Очистить"));
}

void TestMxSupport::messagesCutAt255()
{
    TmxMessages messages;
    // A 300-character value is kept as its first 255 characters.
    messages.setWeek(QString(300, u'x'));
    QCOMPARE(messages.week().size(), 255);
}

void TestMxSupport::fontNotifiesOnChangeOnly()
{
    TmxFont font;
    int notifications = 0;
    font.setOnChange([&] { ++notifications; });
    font.setBold(true);
    font.setBold(true);
    font.setColor(Qt::red);
    font.setColor(Qt::red);
    QCOMPARE(notifications, 2);
    TmxFont same(font);
    // Assigning a font with equal values does not notify. In contrast, operator= from a font that
    // differs in italic does notify, unlike TmxMessages::assign.
    font.assign(same);
    QCOMPARE(notifications, 2);
    same.setItalic(true);
    font = same;
    QCOMPARE(notifications, 3);
    QVERIFY(font.italic());
}

void TestMxSupport::fontCopyLeavesHandlerBehind()
{
    TmxFont font;
    int notifications = 0;
    font.setOnChange([&] { ++notifications; });
    // The copy constructor does not copy the handler, so changes to the copy leave the counter at
    // 0.
    TmxFont copy(font);
    copy.setBold(true);
    QCOMPARE(notifications, 0);
}

void TestMxSupport::panelFlatInvalidatesOnlyOnChange()
{
    CountingPanel panel;
    panel.resize(40, 30);
    panel.show();
    // The test waits for the first paint and then 50 ms more, so that paints still pending are in
    // the baseline before setFlat is tried.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_VERIFY(panel.paints > 0);
    QTest::qWait(50);
    const int before = panel.paints;
    // As this test expects, the panel starts non-flat, so setting false again must not trigger a
    // repaint.
    panel.setFlat(false);
    QTest::qWait(50);
    QCOMPARE(panel.paints, before);
    panel.setFlat(true);
    QTRY_VERIFY(panel.paints > before);
    QVERIFY(panel.flat());
}

void TestMxSupport::panelCaptionCentredWithOddPixelBelow()
{
    TmxPanel panel;
    panel.setCaption(QStringLiteral("15"));
    const int h = panel.fontMetrics().height();
    // Inside the frame the panel is (height - 2) high; make the spare room odd.
    panel.resize(30, h + 2 + 5);
    const QRect r = panel.captionRect();
    QCOMPARE(r.height(), h);
    QCOMPARE(r.top(), 1 + 2);                           // 2 spare pixels above
    // The gap below is measured up to the inner edge at height - 1.
    QCOMPARE(panel.height() - 1 - (r.bottom() + 1), 3); // 3 below
}

void TestMxSupport::panelCaptionThatDoesNotFitIsNotDrawn()
{
    TmxPanel panel;
    panel.setCaption(QStringLiteral("88"));
    // With a white background and a black font, any black pixel must come from the caption text.
    panel.setColor(Qt::white);
    panel.setFontColor(Qt::black);
    panel.setFlat(true);
    const int h = panel.fontMetrics().height();

    // At exactly the font height the caption rect is empty and no text is drawn. The test expects
    // one extra pixel, h + 1, to make it drawn.
    panel.resize(30, h);
    QVERIFY(panel.captionRect().isEmpty());
    QImage small(panel.size(), QImage::Format_RGB32);
    panel.render(&small);
    QVERIFY(!hasPixelOf(small, Qt::black));

    panel.resize(30, h + 1);
    QVERIFY(!panel.captionRect().isEmpty());
    QImage big(panel.size(), QImage::Format_RGB32);
    panel.render(&big);
    QVERIFY(hasPixelOf(big, Qt::black));
}

void TestMxSupport::panelFrameUnlessFlat()
{
    TmxPanel panel;
    panel.setColor(QColor(10, 20, 30));
    panel.resize(20, 20);
    QImage framed(panel.size(), QImage::Format_RGB32);
    panel.render(&framed);
    // When the panel is framed, the top-left corner uses the palette's Light colour, the
    // bottom-right corner uses Dark, and the centre is the fill colour. When flat, the corner is
    // filled too.
    QCOMPARE(framed.pixel(0, 0), panel.palette().color(QPalette::Light).rgb());
    QCOMPARE(framed.pixel(19, 19), panel.palette().color(QPalette::Dark).rgb());
    QCOMPARE(framed.pixelColor(10, 10), QColor(10, 20, 30));
    panel.setFlat(true);
    QImage flat(panel.size(), QImage::Format_RGB32);
    panel.render(&flat);
    QCOMPARE(flat.pixelColor(0, 0), QColor(10, 20, 30));
}

void TestMxSupport::panelColourFollowsParentUntilWritten()
{
    QWidget parent;
    QPalette p = parent.palette();
    p.setColor(QPalette::Window, Qt::yellow);
    parent.setPalette(p);
    TmxPanel panel(&parent);
    // While no colour has been set on the panel, color() reports the parent's Window colour. After
    // setColor, later palette changes on the parent no longer affect it.
    QCOMPARE(panel.color(), QColor(Qt::yellow));
    panel.setColor(Qt::blue);
    p.setColor(QPalette::Window, Qt::green);
    parent.setPalette(p);
    QCOMPARE(panel.color(), QColor(Qt::blue));
}

void TestMxSupport::panelClickOnLeftReleaseInside()
{
    TmxPanel panel;
    panel.resize(30, 30);
    QSignalSpy clicks(&panel, &TmxPanel::clicked);
    QSignalSpy doubles(&panel, &TmxPanel::doubleClicked);
    QSignalSpy downs(&panel, &TmxPanel::mouseDown);
    // QTest clicks at the widget's centre. Only a left-button click emits clicked, while mouseDown
    // fires for both buttons, giving 2.
    QTest::mouseClick(&panel, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QTest::mouseClick(&panel, Qt::RightButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(downs.count(), 2);
    // A left double-click is expected to emit doubleClicked exactly once.
    QTest::mouseDClick(&panel, Qt::LeftButton);
    QCOMPARE(doubles.count(), 1);
}

// QTEST_MAIN creates the application object that the widget tests need. The moc include supplies
// the meta-object for the Q_OBJECT class defined in this .cpp.
QTEST_MAIN(TestMxSupport)
#include "tst_mxsupport.moc"
