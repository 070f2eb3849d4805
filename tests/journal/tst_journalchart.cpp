// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "base/daytext.h"
#include "wire/wirerequests.h"
#include "journal/journalchart.h"
#include "journal/journalchartdialog.h"
#include "testdb.h"
#include "tests/server/serverfixture.h"
#include "tests/server/syntheticjournal.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

const QDateTime kBirthday(QDate(1950, 3, 1), QTime(7, 30, 0));

// A journal drawn from a cycle (or at random), oldest day first, as the store reads it.
QList<JournalRecord> journalOf(Synthetic::Kind kind, int unusual, double period, unsigned seed)
{
    const int age = int(kBirthday.date().daysTo(QDate::currentDate()));
    QList<JournalRecord> days;
    for (const Theory::Sample& s : Synthetic::journal(kind, unusual, period, seed, age))
        days.append(
            {DayText::format(kBirthday.date().addDays(s.t)), QString::number(s.level), false});
    std::sort(days.begin(), days.end(), [](auto& l, auto& r) { return l.date < r.date; });
    return days;
}

} // namespace

// The chart's fit against the real server's, and the chart's zoom, pan and
// decimation.
class TestJournalChart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void localFitEqualsTheServers_data();
    void localFitEqualsTheServers();
    void zoomPanAndWholeSpan();
    void oneMarkPerPixel();

private:
    ServerProcess m_server;
};

void TestJournalChart::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

void TestJournalChart::localFitEqualsTheServers_data()
{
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
    const QString account =
        QByteArray(QTest::currentDataTag()).toHex().leftJustified(32, '0').left(32).toUpper();

    const auto post = [&](const char* path, const QByteArray& body) {
        return answerOf(sendRaw(m_server.port(), postRequest(path, body)));
    };
    QVERIFY(
        post(Wire::kAccountPath, Wire::createAccountBody(Wire::birthdayText(kBirthday), account)));
    QList<Wire::JournalEntry> newestFirst;
    for (auto day = days.crbegin(); day != days.crend(); ++day)
        newestFirst.append({day->date, day->level});
    const std::optional<Wire::Answer> answer =
        post(Wire::kCheckPath, Wire::journalBody(account, Wire::journalText(newestFirst)));
    QVERIFY(answer && !answer->isError);
    const int serverPercent = Wire::percentValue(Wire::parseCheckAnswer(answer->text).value());
    const double serverPeriod =
        TestDb(m_server.databasePath())
            .scalar(QStringLiteral("SELECT period FROM account WHERE uid='%1'").arg(account))
            .toDouble();

    const JournalFit fit = fitJournal(days, kBirthday.date());
    QCOMPARE(fit.verdict.percentage, serverPercent);
    QCOMPARE(fit.verdict.period, serverPeriod);
}

void TestJournalChart::zoomPanAndWholeSpan()
{
    const QList<JournalRecord> days = journalOf(Synthetic::Kind::Cycle, 30, 29.3, 3);
    JournalChartDialog dialog(
        days, kBirthday.date(),
        {{QDate::currentDate().addDays(3), 90}, {QDate::currentDate().addDays(17), 10}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString title = dialog.findChild<QLabel*>(QStringLiteral("lbChartTitle"))->text();
    QVERIFY2(title.contains(QStringLiteral("Период %1 дн., совпадение с журналом %2 %")
                                .arg(QLocale().toString(dialog.fit().verdict.period, 'f', 2))
                                .arg(dialog.fit().verdict.percentage)),
             qPrintable(title));
    QVERIFY(title.contains(QStringLiteral("процент сервера может отличаться")));

    JournalChart* chart = dialog.chart();
    const double start = chart->viewStart();
    const double end = chart->viewEnd();
    // The whole span runs from the first journal day to the last forecast day.
    QVERIFY(start <= kBirthday.date().daysTo(QDate::fromString(days.first().date, Qt::ISODate)));
    QVERIFY(end >= kBirthday.date().daysTo(QDate::currentDate().addDays(18)));

    // Zooming in about the middle keeps the day under the pointer in place.
    const QPointF middle(chart->width() / 2.0, chart->height() / 2.0);
    const QPoint global = chart->mapToGlobal(middle.toPoint());
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(middle, global, {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
    }
    const double zoomedSpan = chart->viewEnd() - chart->viewStart();
    QVERIFY(zoomedSpan < (end - start) * 0.6);

    // A drag to the right shows earlier days.
    const double before = chart->viewStart();
    QTest::mousePress(chart, Qt::LeftButton, {}, middle.toPoint());
    QTest::mouseMove(chart, middle.toPoint() + QPoint(100, 0));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, middle.toPoint() + QPoint(100, 0));
    QVERIFY(chart->viewStart() < before);
    QCOMPARE(chart->viewEnd() - chart->viewStart(), zoomedSpan);

    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("btWholeSpan")),
                      Qt::LeftButton);
    QCOMPARE(chart->viewStart(), start);
    QCOMPARE(chart->viewEnd(), end);
}

void TestJournalChart::oneMarkPerPixel()
{
    // Every day of a hundred years, each level in turn, every seventh marked.
    const QDate birth = QDate::currentDate().addDays(-36501);
    QList<JournalRecord> days;
    for (int i = 1; i <= 36500; ++i)
        days.append({DayText::format(birth.addDays(i)), QString::number(i % 5 * 25), i % 7 == 0});
    JournalChart chart;
    chart.resize(800, 400);
    chart.setJournal(days, fitJournal(days, birth), {});
    chart.grab();
    const int columns = 800;
    // At most one point per three pixel columns, level and kind, one curve stroke per column.
    QVERIFY2(chart.lastDrawCount() <= columns / 3 * 5 * 2 + columns,
             qPrintable(QString::number(chart.lastDrawCount())));
    // Zoomed to two months every day is drawn.
    chart.setView(1000, 1060);
    chart.grab();
    QVERIFY(chart.lastDrawCount() >= 60);
}

QTEST_MAIN(TestJournalChart)
#include "tst_journalchart.moc"
