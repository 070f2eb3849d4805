// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/daytext.h"
#include "journal/journalchart.h"
#include "journal/journalchartdialog.h"
#include "testdb.h"
#include "tests/server/serverfixture.h"
#include "tests/server/syntheticjournal.h"
#include "wire/wirerequests.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {

// One birthday, with date and time, serves both the server account and the local fit, so both
// count the cycle from the same day.
const QDateTime kBirthday(QDate(1950, 3, 1), QTime(7, 30, 0));

// A journal drawn from a cycle (or at random), oldest day first, as the store reads it.
QList<JournalRecord> journalOf(Synthetic::Kind kind, int unusual, double period, unsigned seed)
{
    // The journal's span in days, from birth to today; each sample's t is a day count from birth
    // and is turned into a date text below.
    const int age = int(kBirthday.date().daysTo(QDate::currentDate()));
    QList<JournalRecord> days;
    for (const Theory::Sample& s : Synthetic::journal(kind, unusual, period, seed, age))
        days.append(
            {DayText::format(kBirthday.date().addDays(s.t)), QString::number(s.level), false});
    std::sort(days.begin(), days.end(), [](auto& l, auto& r) { return l.date < r.date; });
    return days;
}

// Every day of a hundred years up to yesterday, the levels in turn, none marked.
std::vector<JournalPoint> wholeLife(const QDate& birth)
{
    std::vector<JournalPoint> days;
    // Levels cycle through 25, 50, 75, 100 and 0 as t goes from 1 to 5; day t is birth plus t as a
    // Julian day, so t = 36500 is yesterday when birth lies 36501 days back.
    for (int t = 1; t <= 36500; ++t)
        days.push_back({birth.toJulianDay() + t, t % 5 * 25, false});
    return days;
}

// Days at the given distances from birth with the given levels.
std::vector<JournalPoint> daysAt(const QDate& birth, const QList<int>& levels)
{
    std::vector<JournalPoint> days;
    for (int i = 0; i < levels.size(); ++i)
        days.push_back({birth.toJulianDay() + 100 + 3 * i, levels[i], false});
    return days;
}

JournalFit fitWithPeriod(const QDate& birth, double period)
{
    // Only the birth and the period are set, which is enough to place days by phase without
    // running a fit.
    JournalFit fit;
    fit.birth = birth;
    fit.verdict.period = period;
    return fit;
}

QString titleOf(const JournalChartDialog& dialog)
{
    return dialog.findChild<QLabel*>(QStringLiteral("lbChartTitle"))->text();
}

// Whether any pixel of the area is the red of a marked day.
bool hasMarkRed(const QImage& image, const QRect& area)
{
    // Both loops clamp the area to the image, so for an area reaching past an edge only the part
    // inside is checked.
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1);
             ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as the mark's red when its red is high and both its green and blue
            // are low.
            if (c.red() > 170 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

} // namespace

// The chart's fit against the real server's, the two views, what it says of
// a journal it cannot fit, its keys, and the fit on a worker thread.
class TestJournalChart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void localFitEqualsTheServers_data();
    void localFitEqualsTheServers();
    void daysByPhase_data();
    void daysByPhase();
    void journalsWithoutAFit_data();
    void journalsWithoutAFit();
    void zoomPanAndWholeSpan();
    void keys_data();
    void keys();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void fitArrivesFromAWorker();
    void newerJournalSupersedesTheFit();
    void closedWhileFitting_data();
    void closedWhileFitting();
    void columnsKeepMarkedDays_data();
    void columnsKeepMarkedDays();

private:
    // One server process shared by every test of the class, started in initTestCase.
    ServerProcess m_server;
};

void TestJournalChart::initTestCase()
{
    // If the server cannot start, the whole class fails with the server's error text.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

void TestJournalChart::localFitEqualsTheServers_data()
{
    // The kind goes in as an int and is cast back in the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("unusual");
    QTest::addColumn<double>("period");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("a true cycle") << int(Synthetic::Kind::Cycle) << 30 << 29.3 << 3u;
    QTest::newRow("a tenth mirrored") << int(Synthetic::Kind::CycleFlipped) << 60 << 35.7 << 8u;
    QTest::newRow("no cycle at all") << int(Synthetic::Kind::Random) << 80 << 25.0 << 5u;
    QTest::newRow("a cycle out of range") << int(Synthetic::Kind::Cycle) << 40 << 55.0 << 13u;
}

void TestJournalChart::localFitEqualsTheServers()
{
    QFETCH(int, kind);
    QFETCH(int, unusual);
    QFETCH(double, period);
    QFETCH(unsigned, seed);
    const QList<JournalRecord> days = journalOf(Synthetic::Kind(kind), unusual, period, seed);
    // A 32-digit uppercase hex uid made from the row's tag, so each row gets its own account: "a
    // true cycle" has 12 characters, giving 24 hex digits padded with eight zeros, while "a cycle
    // out of range" gives 40 digits and is cut to 32.
    const QString account =
        QByteArray(QTest::currentDataTag()).toHex().leftJustified(32, '0').left(32).toUpper();

    // Sends a raw POST to the running server and returns its parsed answer, which is empty when
    // there is none.
    const auto post = [&](const char* path, const QByteArray& body) {
        return answerOf(sendRaw(m_server.port(), postRequest(path, body)));
    };
    // The account with the birthday has to exist before the server checks a journal for it.
    QVERIFY(
        post(Wire::kAccountPath, Wire::createAccountBody(Wire::birthdayText(kBirthday), account)));
    // The local list is oldest first, so it is reversed for the server, which receives it newest
    // first.
    QList<Wire::JournalEntry> newestFirst;
    for (auto day = days.crbegin(); day != days.crend(); ++day)
        newestFirst.append({day->date, day->level});
    const std::optional<Wire::Answer> answer =
        post(Wire::kCheckPath, Wire::journalBody(account, Wire::journalText(newestFirst)));
    QVERIFY(answer && !answer->isError);
    // value() throws if the check answer cannot be parsed, which fails the row.
    const int serverPercent = Wire::percentValue(Wire::parseCheckAnswer(answer->text).value());
    // The period the server fitted is read from its account table, since only the percentage is
    // taken from the check answer.
    const double serverPeriod =
        TestDb(m_server.databasePath())
            .scalar(QStringLiteral("SELECT period FROM account WHERE uid='%1'").arg(account))
            .toDouble();

    // The same days fitted locally must give the server's percentage exactly and its period within
    // QCOMPARE's fuzzy equality for doubles.
    const JournalFit fit = fitJournal(days, kBirthday.date());
    QCOMPARE(fit.verdict.percentage, serverPercent);
    QCOMPARE(fit.verdict.period, serverPeriod);
}

// The phase is the day count modulo the period: 28003 = 1000 × 28 + 3 gives 3, 59 = 2 × 29.5 gives
// 0, and 36500 − 1237 × 29.5 = 8.5.
void TestJournalChart::daysByPhase_data()
{
    QTest::addColumn<double>("period");
    QTest::addColumn<int>("sinceBirth");
    QTest::addColumn<double>("phase");
    QTest::newRow("the birth day") << 28.0 << 0 << 0.0;
    QTest::newRow("a quarter") << 28.0 << 7 << 7.0;
    QTest::newRow("a quarter, a cycle later") << 28.0 << 35 << 7.0;
    QTest::newRow("the last day of a cycle") << 28.0 << 27 << 27.0;
    QTest::newRow("a thousand cycles on") << 28.0 << 28003 << 3.0;
    QTest::newRow("two cycles of a fractional period") << 29.5 << 59 << 0.0;
    QTest::newRow("half a day into a cycle") << 29.5 << 30 << 0.5;
    QTest::newRow("a hundred years on") << 29.5 << 36500 << 8.5;
}

void TestJournalChart::daysByPhase()
{
    QFETCH(double, period);
    QFETCH(int, sinceBirth);
    QFETCH(double, phase);
    const QDate birth(1950, 3, 1);
    const JournalFit fit = fitWithPeriod(birth, period);
    // phaseOf is checked on its own before the chart places a day by it.
    QCOMPARE(fit.phaseOf(sinceBirth), phase);

    // A single day at level 100.
    const JournalPoint day{birth.toJulianDay() + sinceBirth, 100, false};
    JournalChart chart;
    chart.resize(800, 400);
    chart.setJournal({day}, fit, {});
    chart.setViewKind(JournalChart::View::Phase);
    QCOMPARE(chart.view(), JournalChart::View::Phase);
    const QRect plot = chart.plotArea();
    const QPointF at = chart.positionOf(day);
    // In the phase view x runs linearly over the plot's width minus one: phase 7 of 28 puts the
    // day a quarter of the way across.
    QCOMPARE(at.x(), plot.left() + phase / period * (plot.width() - 1));
    // A lucky day stands in the upper half, on the cycle's crest at a quarter.
    QVERIFY(at.y() < plot.center().y());
}

void TestJournalChart::journalsWithoutAFit_data()
{
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<bool>("account");
    QTest::addColumn<QString>("title");
    // A fit needs at least three unusual days, those below 25 or above 75; 25 and 75 themselves
    // are ordinary, so {0, 50, 75, 25, 100, 50} has two.
    const QString tooFew =
        QStringLiteral("Необычных дней (уровень ниже 25 или выше 75) в журнале: %1, а для "
                       "проверки нужно не меньше 3.");
    QTest::newRow("one day") << QList<int>{100} << true << tooFew.arg(1);
    QTest::newRow("two unusual among ordinary days")
        << QList<int>{0, 50, 75, 25, 100, 50} << true << tooFew.arg(2);
    QTest::newRow("only ordinary days") << QList<int>{25, 50, 75} << true << tooFew.arg(0);
    // Without an account there is no birth date, and this title is given even though all five days
    // would be unusual.
    QTest::newRow("no account")
        << QList<int>{0, 100, 0, 100, 0} << false
        << QStringLiteral("Цикл отсчитывается от даты рождения, а ее знает только учетная "
                          "запись");
    QTest::newRow("no day") << QList<int>{} << true
                            << QStringLiteral("В журнале нет дней после даты рождения");
}

void TestJournalChart::journalsWithoutAFit()
{
    QFETCH(QList<int>, levels);
    QFETCH(bool, account);
    QFETCH(QString, title);
    const QDate birth(1980, 5, 15);
    const std::vector<JournalPoint> days = daysAt(birth, levels);
    // A null birth date stands for no account; the forecast list is empty.
    JournalChartDialog dialog(days, account ? birth : QDate(), {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(titleOf(dialog).contains(title), qPrintable(titleOf(dialog)));
    // Nothing is fitted, now or later, and there is no phase to show.
    QVERIFY(!dialog.fitting());
    QVERIFY(!dialog.fit().fitted());
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("btPhaseView"))->isEnabled());
    // The days are drawn all the same, inside the plot.
    const QRect plot = dialog.chart()->plotArea();
    // Even without a fit, every day is drawn inside the plot.
    for (const JournalPoint& day : days)
        QVERIFY(plot.contains(dialog.chart()->positionOf(day).toPoint()));
}

void TestJournalChart::zoomPanAndWholeSpan()
{
    const QList<JournalRecord> days = journalOf(Synthetic::Kind::Cycle, 30, 29.3, 3);
    // Two forecast days, 3 and 17 days ahead, with levels 90 and 10.
    JournalChartDialog dialog(
        journalPoints(days), kBirthday.date(),
        {{QDate::currentDate().addDays(3), 90}, {QDate::currentDate().addDays(17), 10}});
    QSignalSpy arrived(&dialog, &JournalChartDialog::fitArrived);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The fit runs on a worker, and up to a minute is allowed for its single arrival.
    QTRY_VERIFY_WITH_TIMEOUT(arrived.size() == 1, 60000);
    const QString title = titleOf(dialog);
    // The title gives the period with two decimals in the current locale, followed by the
    // percentage.
    QVERIFY2(title.contains(QStringLiteral("Период %1 дн., совпадение с журналом %2 %")
                                .arg(QLocale().toString(dialog.fit().verdict.period, 'f', 2))
                                .arg(dialog.fit().verdict.percentage)),
             qPrintable(title));
    QVERIFY(title.contains(QStringLiteral("процент сервера может отличаться")));

    JournalChart* chart = dialog.chart();
    const double start = chart->viewStart();
    const double end = chart->viewEnd();
    // The whole span runs from the first journal day to the last forecast day.
    QVERIFY(start <= DayText::parse(days.first().date).toJulianDay());
    // The view reaches at least one day beyond the last forecast day at +17.
    QVERIFY(end >= QDate::currentDate().addDays(18).toJulianDay());

    // Zooming in about the middle keeps the day under the pointer in place.
    const QPointF middle(chart->width() / 2.0, chart->height() / 2.0);
    const QPoint global = chart->mapToGlobal(middle.toPoint());
    // Three wheel notches up at the chart's centre are delivered straight to the chart, and the
    // span must fall below 60 % of the whole.
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(middle, global, {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
    }
    const double zoomedSpan = chart->viewEnd() - chart->viewStart();
    QVERIFY(zoomedSpan < (end - start) * 0.6);

    // A drag to the right shows earlier days.
    const double before = chart->viewStart();
    // A press, a 100-pixel move to the right and a release pan the view to earlier days without
    // changing its span.
    QTest::mousePress(chart, Qt::LeftButton, {}, middle.toPoint());
    QTest::mouseMove(chart, middle.toPoint() + QPoint(100, 0));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, middle.toPoint() + QPoint(100, 0));
    QVERIFY(chart->viewStart() < before);
    QCOMPARE(chart->viewEnd() - chart->viewStart(), zoomedSpan);

    // The whole-span button must restore exactly the start and end read before any zoom.
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btWholeSpan")),
                      Qt::LeftButton);
    QCOMPARE(chart->viewStart(), start);
    QCOMPARE(chart->viewEnd(), end);
}

void TestJournalChart::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("spanFactor"); // 0: the whole span again
    QTest::addColumn<double>("shift");      // of the middle, in shares of the span before
    // + and = zoom in by 0.8 and − zooms out by 1.25, its inverse; the arrows move the middle by a
    // tenth of the span, and Home gives back the whole span.
    QTest::newRow("+ zooms in") << int(Qt::Key_Plus) << 0.8 << 0.0;
    QTest::newRow("= (+ without Shift) zooms in") << int(Qt::Key_Equal) << 0.8 << 0.0;
    QTest::newRow("− zooms out") << int(Qt::Key_Minus) << 1.25 << 0.0;
    QTest::newRow("← shows earlier days") << int(Qt::Key_Left) << 1.0 << -0.1;
    QTest::newRow("→ shows later days") << int(Qt::Key_Right) << 1.0 << 0.1;
    QTest::newRow("Home shows the whole span") << int(Qt::Key_Home) << 0.0 << 0.0;
}

void TestJournalChart::keys()
{
    QFETCH(int, key);
    QFETCH(double, spanFactor);
    QFETCH(double, shift);
    const QDate birth(1980, 5, 15);
    std::vector<JournalPoint> days;
    // One day every third day from 1000 to 3997 days after birth, with the levels in turn.
    for (int t = 1000; t < 4000; t += 3)
        days.push_back({birth.toJulianDay() + t, t % 5 * 25, false});
    JournalChartDialog dialog(days, birth, {});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    JournalChart* chart = dialog.chart();
    // The chart has the keys as soon as the dialog opens.
    QCOMPARE(QApplication::focusWidget(), chart);
    // The whole span is read before setView narrows the view.
    const double wholeStart = chart->viewStart();
    const double wholeEnd = chart->viewEnd();
    // Days 2000 to 2600 after birth lie well inside the journal, and the span and middle are read
    // back rather than assumed; with 600 days, + leaves 480 and → moves the middle 60 days later.
    chart->setView(2000 + birth.toJulianDay(), 2600 + birth.toJulianDay());
    const double span = chart->viewEnd() - chart->viewStart();
    const double middle = (chart->viewStart() + chart->viewEnd()) / 2;

    // The key goes to whatever has the focus, which was just checked to be the chart.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    if (spanFactor == 0) {
        QCOMPARE(chart->viewStart(), wholeStart);
        QCOMPARE(chart->viewEnd(), wholeEnd);
        return;
    }
    QCOMPARE(chart->viewEnd() - chart->viewStart(), span * spanFactor);
    QCOMPARE((chart->viewStart() + chart->viewEnd()) / 2, middle + span * shift);
}

void TestJournalChart::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    const int none = Qt::NoModifier;
    const int alt = Qt::AltModifier;
    // On «Весь журнал», Return and Enter press that button and the dialog stays open, while Return
    // on the chart or on «Закрыть» closes it; Alt+В restores the whole span without closing, and
    // Alt+З closes.
    QTest::newRow("Return on «Весь журнал»")
        << "btWholeSpan" << int(Qt::Key_Return) << none << false;
    QTest::newRow("Enter on «Весь журнал»") << "btWholeSpan" << int(Qt::Key_Enter) << none << false;
    QTest::newRow("Return on the chart") << "JournalChart" << int(Qt::Key_Return) << none << true;
    QTest::newRow("Return on «Закрыть»") << "btClose" << int(Qt::Key_Return) << none << true;
    QTest::newRow("Alt+В on the chart") << "JournalChart" << 0x0412 << alt << false;
    QTest::newRow("Alt+З on the chart") << "JournalChart" << 0x0417 << alt << true;
}

void TestJournalChart::enterPressesTheFocusedButton()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    const QDate birth(1980, 5, 15);
    JournalChartDialog dialog(daysAt(birth, {0, 100, 50, 25, 75}), birth, {});
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    JournalChart* chart = dialog.chart();
    const double wholeStart = chart->viewStart();
    // Zooming in first makes a later return to the whole span visible.
    chart->zoom(0.5);
    auto* target = dialog.findChild<QWidget*>(focus);
    target->setFocus();
    // The focus is checked because the key events go to the target.
    QCOMPARE(QApplication::focusWidget(), target);

    // Cyrillic keys go with their text: keyClick knows Latin-1 only.
    const QString text = key < 0x100 ? QString() : QString(QChar(key));
    // Press and release go separately through sendKeyEvent, each carrying the key's text.
    for (QTest::KeyAction action : {QTest::Press, QTest::Release})
        QTest::sendKeyEvent(action, target, Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
    // An accelerator clicks its button a moment later, as a click would look.
    if (closes) {
        QTRY_VERIFY(!dialog.isVisible());
    } else {
        // When the dialog does not close, the restored whole span shows that the button was
        // pressed.
        QTRY_COMPARE(chart->viewStart(), wholeStart);
        QVERIFY(dialog.isVisible());
    }
}

void TestJournalChart::fitArrivesFromAWorker()
{
    const QList<JournalRecord> records = journalOf(Synthetic::Kind::Cycle, 60, 29.3, 3);
    // The fit starts in the constructor, so the dialog is already fitting before it is shown.
    JournalChartDialog dialog(journalPoints(records), kBirthday.date(), {});
    QSignalSpy arrived(&dialog, &JournalChartDialog::fitArrived);
    // The dialog is there with its days before the fit is.
    QVERIFY(dialog.fitting());
    QVERIFY(!dialog.fit().fitted());
    QVERIFY2(titleOf(dialog).contains(QStringLiteral("Подбирается цикл")),
             qPrintable(titleOf(dialog)));
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("btPhaseView"))->isEnabled());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    QTRY_VERIFY_WITH_TIMEOUT(arrived.size() == 1, 60000);
    QVERIFY(!dialog.fitting());
    // The worker's fit must match fitJournal run here on the same records.
    const JournalFit expected = fitJournal(records, kBirthday.date());
    QCOMPARE(dialog.fit().verdict.period, expected.verdict.period);
    QCOMPARE(dialog.fit().verdict.percentage, expected.verdict.percentage);
    QVERIFY(titleOf(dialog).startsWith(QStringLiteral("Период ")));
    auto* phase = dialog.findChild<QPushButton*>(QStringLiteral("btPhaseView"));
    // Once fitted, the phase button is enabled and switches the chart to the phase view.
    QVERIFY(phase->isEnabled());
    QTest::mouseClick(phase, Qt::LeftButton);
    QCOMPARE(dialog.chart()->view(), JournalChart::View::Phase);
}

void TestJournalChart::newerJournalSupersedesTheFit()
{
    // The older journal has 200 unusual days, and the newer one has 40 at another period.
    const QList<JournalRecord> older = journalOf(Synthetic::Kind::Cycle, 200, 24.1, 5);
    const QList<JournalRecord> newer = journalOf(Synthetic::Kind::Cycle, 40, 33.3, 7);
    JournalChartDialog dialog(journalPoints(older), kBirthday.date(), {});
    QSignalSpy arrived(&dialog, &JournalChartDialog::fitArrived);
    // The journal is replaced at once, while the older fit may still be running.
    dialog.setJournal(journalPoints(newer), kBirthday.date(), {});
    QVERIFY(arrived.wait(60000));
    // The older fit, wherever it got to, never shows.
    QThreadPool::globalInstance()->waitForDone();
    // Once the global pool has drained, pending answers are delivered; there must still be only
    // one arrival, with the newer journal's period.
    QCoreApplication::processEvents();
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(dialog.fit().verdict.period, fitJournal(newer, kBirthday.date()).verdict.period);
}

void TestJournalChart::closedWhileFitting_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("closed with «Закрыть»") << false;
    QTest::newRow("closed and destroyed") << true;
}

void TestJournalChart::closedWhileFitting()
{
    QFETCH(bool, destroyed);
    // Ten years of days: long enough a fit to be still running on the worker.
    const QDate birth = QDate::currentDate().addDays(-36501);
    // wholeLife gives 36500 days ending yesterday, and erase keeps only the last 3650.
    std::vector<JournalPoint> days = wholeLife(birth);
    days.erase(days.begin(), days.end() - 3650);
    // The forecast list is spelled out with its type, because make_unique cannot deduce a braced
    // {}.
    auto dialog = std::make_unique<JournalChartDialog>(days, birth, QList<std::pair<QDate, int>>{});
    dialog->show();
    // Its answer can only come through the event loop, which has not run yet.
    QVERIFY(dialog->fitting());
    // Closing with «Закрыть» hides the dialog while its fit still runs.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btClose")), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    // In this case the dialog is destroyed while its fit may still be running on the worker.
    if (destroyed)
        dialog.reset();
    // The fit finishes on its own; its answer reaches the closed dialog or nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    if (!destroyed)
        QVERIFY(dialog->fit().fitted());
}

void TestJournalChart::columnsKeepMarkedDays_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<int>("marked"); // index into the hundred years; -1 for none
    // Index i is day t = i + 1, so 36499 is yesterday; 7 × 29 − 1 = 202 is day 203, and 203 mod 28
    // = 7, a quarter of the cycle.
    QTest::newRow("over time, none marked") << int(JournalChart::View::Time) << -1;
    QTest::newRow("over time, the first day") << int(JournalChart::View::Time) << 0;
    QTest::newRow("over time, a day in the middle") << int(JournalChart::View::Time) << 18202;
    QTest::newRow("over time, the last day") << int(JournalChart::View::Time) << 36499;
    QTest::newRow("by phase, none marked") << int(JournalChart::View::Phase) << -1;
    QTest::newRow("by phase, a day at the crest") << int(JournalChart::View::Phase) << 7 * 29 - 1;
    QTest::newRow("by phase, an unlucky day") << int(JournalChart::View::Phase) << 20003;
}

void TestJournalChart::columnsKeepMarkedDays()
{
    QFETCH(int, view);
    QFETCH(int, marked);
    // Birth lies 36501 days back, so the hundred years end yesterday.
    const QDate birth = QDate::currentDate().addDays(-36501);
    std::vector<JournalPoint> life = wholeLife(birth);
    if (marked >= 0)
        life[size_t(marked)].marked = true;
    JournalChart chart;
    chart.resize(800, 400);
    // A period of 28 without a fit is enough for the phase view.
    chart.setJournal(life, fitWithPeriod(birth, 28), {});
    chart.setViewKind(JournalChart::View(view));
    const QImage image = chart.grab().toImage();
    // 36500 days on 800 pixels are drawn as columns rather than one point per day, and the marked
    // day must still show among them.
    QVERIFY(chart.drewColumns());
    if (marked < 0) {
        // Without a mark, no red may appear anywhere.
        QVERIFY(!hasMarkRed(image, image.rect()));
        return;
    }
    // Red over the cell of the marked day's column and level.
    const QPointF at = chart.positionOf(life[size_t(marked)]);
    // A tenth of the plot's height serves as one level row; the box is 9 pixels wide around the
    // day's x and two rows tall around its y.
    const int row = chart.plotArea().height() / 10;
    QVERIFY(hasMarkRed(image, QRect(int(at.x()) - 4, int(at.y()) - row, 9, 2 * row)));
}

QTEST_MAIN(TestJournalChart)
#include "tst_journalchart.moc"
