// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "syntheticjournal.h"
#include "theory/periodscan.h"
#include "theory/theory.h"

#include <QtTest>
#include <cmath>

using Synthetic::Kind;
using Theory::Sample;

Q_DECLARE_METATYPE(Synthetic::Kind)

namespace {

// The brute-force best: the direct score at every candidate, keeping the largest. Starting at
// -1e300 lets any finite score replace it.
double bestNaiveScore(std::span<const Sample> days, const Theory::PeriodGrid& grid)
{
    double best = -1e300;
    for (int k = 0; k < grid.size(); ++k)
        best = std::max(best, Theory::score(days, grid.period(k)));
    return best;
}

// The journal with one day dropped, copied so the caller's days stay whole; index must be below
// days.size().
std::vector<Sample> without(std::span<const Sample> days, std::size_t index)
{
    std::vector<Sample> rest(days.begin(), days.end());
    rest.erase(rest.begin() + qsizetype(index));
    return rest;
}

} // namespace

class TestTheory : public QObject
{
    Q_OBJECT

private slots:
    void gridKeepsPhaseStepAtLatestDay_data()
    {
        QTest::addColumn<double>("minDays");
        QTest::addColumn<double>("maxDays");
        QTest::addColumn<int>("latest");
        // Days count from birth, so a latest day of 21915 is about sixty years and the born-today
        // row has latest day 0.
        QTest::newRow("sixty years") << 20.0 << 40.0 << 21915;
        QTest::newRow("a whole life") << 20.0 << 40.0 << 36500;
        QTest::newRow("born last week") << 20.0 << 40.0 << 7;
        QTest::newRow("born today") << 20.0 << 40.0 << 0;
        QTest::newRow("wide range") << 2.0 << 400.0 << 10000;
    }
    void gridKeepsPhaseStepAtLatestDay()
    {
        QFETCH(double, minDays);
        QFETCH(double, maxDays);
        QFETCH(int, latest);
        const Theory::PeriodGrid grid({minDays, maxDays}, latest);
        QVERIFY(grid.size() >= 2);
        // Candidates run from the longest period to the shortest, the last within a relative 1e-9
        // of minDays.
        QCOMPARE(grid.period(0), maxDays);
        QVERIFY(std::abs(grid.period(grid.size() - 1) - minDays) < 1e-9 * minDays);
        // A latest day of 0 is taken as 1, so the bound below still limits the step for a journal
        // begun today.
        const double t = std::max(latest, 1);
        // step times the latest day is how far, in cycles, the phase at that day moves from one
        // candidate to the next; it may not exceed a sixteenth. At day 21915 that allows a step of
        // at most 1/(16·21915), about 2.85e-6 per day.
        QVERIFY(grid.step() * t <= 1.0 / 16 + 1e-12);
        // Not finer than needed: one candidate fewer would break the bound.
        const double span = 1 / minDays - 1 / maxDays;
        // span is the range of frequencies in cycles per day. With size-2 gaps over it instead of
        // size-1, each gap would pass the bound: from 20 to 40 days span is 0.025, so at day 21915
        // at least 16·21915·0.025 = 8766 gaps are needed.
        QVERIFY(grid.size() == 2 || span / (grid.size() - 2) * t > 1.0 / 16);
    }

    void gridOfOnePeriod()
    {
        // Equal ends leave one candidate, however long the journal.
        const Theory::PeriodGrid grid({30, 30}, 20000);
        QCOMPARE(grid.size(), 1);
        QCOMPARE(grid.period(0), 30.0);
    }

    void percentageTable_data()
    {
        QTest::addColumn<int>("hits");
        QTest::addColumn<int>("unusual");
        QTest::addColumn<int>("expected");
        // No unusual days gives 0, as do half or fewer hits; above that the percentage rises with
        // the count, from 33 for one of one to 90 for eighteen of eighteen.
        QTest::newRow("no unusual days") << 0 << 0 << 0;
        QTest::newRow("one of one") << 1 << 1 << 33;
        QTest::newRow("five of five") << 5 << 5 << 71;
        QTest::newRow("seventeen of eighteen") << 17 << 18 << 80;
        QTest::newRow("eighteen of eighteen") << 18 << 18 << 90;
        QTest::newRow("twenty of twenty") << 20 << 20 << 91;
        QTest::newRow("coin toss") << 10 << 20 << 0;
        QTest::newRow("worse than a coin") << 3 << 20 << 0;
    }
    void percentageTable()
    {
        QFETCH(int, hits);
        QFETCH(int, unusual);
        QFETCH(int, expected);
        QCOMPARE(Theory::percentage(hits, unusual), expected);
    }

    // The recurrence and the pruning against plain sines and brute force.
    void fastEvaluationMatchesNaive_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("age");
        QTest::addColumn<unsigned>("seed");
        QTest::newRow("one day") << 1 << 5000 << 1u;
        QTest::newRow("three days, young") << 3 << 300 << 2u;
        QTest::newRow("a dozen days") << 12 << 8000 << 3u;
        QTest::newRow("forty days, old") << 40 << 30000 << 4u;
    }
    void fastEvaluationMatchesNaive()
    {
        QFETCH(int, count);
        QFETCH(int, age);
        QFETCH(unsigned, seed);
        // A random journal of count days up to age, the same for each seed.
        const std::vector<Sample> days = Synthetic::spread(Kind::Random, count, age, 30, seed);
        const Theory::PeriodGrid grid({20, 40}, age);
        const Theory::PeriodSums sums = Theory::scanPeriods(days, grid);
        for (int k = 0; k < grid.size(); ++k) {
            // The fast score is a over the root of b, or 0 when b is near zero; at every candidate
            // it must match the direct score within 1e-8.
            const double fast = sums.b[k] > 1e-12 ? sums.a[k] / std::sqrt(sums.b[k]) : 0.0;
            QVERIFY2(std::abs(fast - Theory::score(days, grid.period(k))) < 1e-8,
                     qPrintable(QStringLiteral("period %1").arg(k)));
        }
        const double best = bestNaiveScore(days, grid);
        // bestPeriod must pick a candidate scoring no lower than the brute-force best, give or
        // take rounding.
        QVERIFY(Theory::score(days, grid.period(Theory::bestPeriod(sums))) > best - 1e-9);

        std::vector<Sample> leftOut;
        // Up to six unusual days, each to be left out in turn.
        for (const Sample& d : days) {
            if (Theory::isUnusual(d.level) && leftOut.size() < 6)
                leftOut.push_back(d);
        }
        // Both leave-out methods are checked against brute force on the journal rebuilt without
        // that day; chosen[i] is the candidate picked without leftOut[i].
        for (const auto method : {Theory::LeaveOut::Pruned, Theory::LeaveOut::FullScan}) {
            const std::vector<int> chosen = Theory::bestWithout(sums, leftOut, grid, method);
            for (std::size_t i = 0; i < leftOut.size(); ++i) {
                // The left-out day is found by its t, and the first match is the one dropped.
                const auto at = std::find_if(days.begin(), days.end(),
                                             [&](const Sample& d) { return d.t == leftOut[i].t; });
                const std::vector<Sample> rest = without(days, std::size_t(at - days.begin()));
                QVERIFY(Theory::score(rest, grid.period(chosen[i])) >
                        bestNaiveScore(rest, grid) - 1e-9);
            }
        }
    }

    void percentageOfSyntheticJournals_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("unusual");
        QTest::addColumn<int>("lowestMean");
        QTest::addColumn<int>("highestMean");
        QTest::addColumn<int>("reaching90AtLeast");
        QTest::addColumn<int>("reaching90AtMost");
        // Random journals: low on average and never excellent.
        QTest::newRow("random, 5 days") << Kind::Random << 5 << 0 << 39 << 0 << 0;
        QTest::newRow("random, 10 days") << Kind::Random << 10 << 0 << 39 << 0 << 0;
        QTest::newRow("random, 20 days") << Kind::Random << 20 << 0 << 39 << 0 << 0;
        QTest::newRow("random, 60 days") << Kind::Random << 60 << 0 << 39 << 0 << 0;
        // A true cycle: excellent from about twenty unusual days on.
        QTest::newRow("cycle, 10 days") << Kind::Cycle << 10 << 60 << 84 << 0 << 0;
        QTest::newRow("cycle, 20 days") << Kind::Cycle << 20 << 85 << 100 << 8 << 10;
        QTest::newRow("cycle, 30 days") << Kind::Cycle << 30 << 90 << 100 << 10 << 10;
        QTest::newRow("cycle, 60 days") << Kind::Cycle << 60 << 90 << 100 << 10 << 10;
        // A tenth of the days contradicting: good, rarely excellent.
        QTest::newRow("flipped tenth, 60 days") << Kind::CycleFlipped << 60 << 60 << 89 << 0 << 3;
    }
    void percentageOfSyntheticJournals()
    {
        QFETCH(Kind, kind);
        QFETCH(int, unusual);
        QFETCH(int, lowestMean);
        QFETCH(int, highestMean);
        QFETCH(int, reaching90AtLeast);
        QFETCH(int, reaching90AtMost);
        // Ten journals per row, seeds 1 to 10, so the table's means and counts are over ten.
        constexpr int kJournals = 10;
        int sum = 0;
        int excellent = 0;
        for (unsigned seed = 1; seed <= kJournals; ++seed) {
            // Each journal's period is 20 plus 20 times a draw from its own source, seeded apart
            // from the journal by the factor 7919.
            const double period = 20 + 20 * Synthetic::Source(seed * 7919).uniform();
            const std::vector<Sample> days = Synthetic::journal(kind, unusual, period, seed);
            const Theory::Verdict verdict = Theory::judge(days, {20, 40});
            // judge must count exactly the unusual days journal was asked to make.
            QCOMPARE(verdict.unusual, unusual);
            sum += verdict.percentage;
            excellent += verdict.percentage >= 90 ? 1 : 0;
        }
        const double mean = double(sum) / kJournals;
        QVERIFY2(mean >= lowestMean && mean <= highestMean, qPrintable(QString::number(mean)));
        QVERIFY2(excellent >= reaching90AtLeast && excellent <= reaching90AtMost,
                 qPrintable(QString::number(excellent)));
    }

    void findsTheTruePeriod()
    {
        const double period = 27.3;
        const std::vector<Sample> days = Synthetic::journal(Kind::Cycle, 40, period, 11);
        const Theory::Verdict verdict = Theory::judge(days, {20, 40});
        // The latest day, where a frequency error shows most in the phase.
        const int latest = std::max_element(days.begin(), days.end(), [](auto& l, auto& r) {
                               return l.t < r.t;
                           })->t;
        // Within a grid step or so: the phase at the latest day is off by little.
        QVERIFY(std::abs(1 / verdict.period - 1 / period) * latest < 1.0 / 8);
    }

    void misfitsWorstFirstAtMostAQuarter()
    {
        // Period 40: day 10 is the crest (theory 100), day 30 the trough (0).
        const std::vector<Sample> days = {
            {10, 5},  // contradicts by 95
            {30, 60}, // contradicts by 60
            {5, 40},  // contradicts by 29 (theory 85): beyond the quarter
            {9, 90},  {31, 10}, {11, 80}, {29, 20}, {20, 50}, // no sign either way
        };
        // misfits returns at most a quarter of the days, worst first: with eight days that is two,
        // so the day contradicting by 29 is left out.
        const std::vector<Theory::Misfit> found = Theory::misfits(days, 40);
        QCOMPARE(found.size(), std::size_t(2));
        // index is the day's position in the input.
        QCOMPARE(found[0].index, 0);
        QCOMPARE(found[0].theory, 100);
        QCOMPARE(found[1].index, 1);
        QCOMPARE(found[1].theory, 0);
        // With three days a quarter is under one, so none are returned though two contradict by
        // far.
        QVERIFY(Theory::misfits(std::span(days).first(3), 40).empty());
    }

    void forecastSendsOnlyClearDays()
    {
        const std::vector<Theory::ForecastDay> days = Theory::forecast(1000, 31, 29.5);
        QVERIFY(!days.empty());
        for (const Theory::ForecastDay& d : days) {
            // Only clear days are sent, 85 or above or 15 or below, each with the theory's own
            // level for that day.
            QVERIFY(d.level >= 85 || d.level <= 15);
            QCOMPARE(d.level, Theory::theoryLevel(d.t, 29.5));
        }
        // A month near a crossing of a long period still gets its clearest day.
        const std::vector<Theory::ForecastDay> calm = Theory::forecast(0, 30, 400);
        // With a 400-day period none of days 0 to 29 is that clear, yet one day is still sent: the
        // last, t 29.
        QCOMPARE(calm.size(), std::size_t(1));
        QCOMPARE(calm[0].t, 29);
    }

    void forecastOfTrueCycleFollowsItsSign()
    {
        const double period = 33.1;
        const std::vector<Sample> days = Synthetic::journal(Kind::Cycle, 40, period, 5);
        const Theory::Verdict verdict = Theory::judge(days, {20, 40});
        const std::vector<Theory::ForecastDay> month = Theory::forecast(21916, 31, verdict.period);
        QVERIFY(month.size() >= 4);
        // A level above 50 must fall where the true sine is positive, so the period judge found
        // must stay in phase with the true 33.1 days as far out as day 21916.
        for (const Theory::ForecastDay& d : month)
            QCOMPARE(d.level > 50, std::sin(2 * std::numbers::pi * d.t / period) > 0);
    }
};

QTEST_GUILESS_MAIN(TestTheory)
#include "tst_theory.moc"
