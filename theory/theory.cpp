// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "theory/theory.h"

#include "theory/periodscan.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Theory {

// Lays equally spaced frequencies from 1/maxDays to 1/minDays, fine enough that on the latest day
// neighbours differ by at most 1/16 of a cycle. E.g. minDays 20, maxDays 40, latestDay 100: span
// 0.025, maxStep 1/1600, so 41 frequencies with step exactly 0.000625.
PeriodGrid::PeriodGrid(PeriodRange range, int latestDay)
{
    const double low = 1.0 / range.maxDays;
    const double high = 1.0 / range.minDays;
    m_first = low;
    // Between neighbours the phase at day t moves by t * step cycles.
    const double maxStep = 1.0 / (16.0 * std::max(latestDay, 1));
    const double span = high - low;
    if (span <= 0)
        return;
    m_count = int(std::ceil(span / maxStep)) + 1;
    m_step = span / (m_count - 1);
}

double luckAt(int t, double frequency)
{
    const double phase = double(t) * frequency;
    // Dropping whole cycles first keeps the argument to sin in [0, 2π), so large t loses less
    // precision.
    return std::sin(2 * std::numbers::pi * (phase - std::floor(phase)));
}

int theoryLevel(int t, double period)
{
    return int(std::lround(50 + 50 * luckAt(t, 1.0 / period)));
}

double score(std::span<const Sample> days, double period)
{
    double fit = 0;
    double norm = 0;
    for (const Sample& d : days) {
        const double y = signedLuck(d.level);
        const double s = luckAt(d.t, 1.0 / period);
        fit += std::abs(y) * y * s;
        norm += std::abs(y) * s * s;
    }
    return norm > 1e-12 ? fit / std::sqrt(norm) : 0.0;
}

int percentage(int hits, int unusual)
{
    // Adds one hit and one miss before taking the share, then maps it to a level above chance,
    // clipped at 0: 3 hits of 4 give 2*4/6-1 = 1/3, so 33; no unusual days give 0.
    const double share = 2.0 * (hits + 1) / (unusual + 2) - 1;
    return int(std::lround(100 * std::max(0.0, share)));
}

Verdict judge(std::span<const Sample> days, PeriodRange range)
{
    int latest = 0;
    for (const Sample& d : days)
        latest = std::max(latest, d.t);
    const PeriodGrid grid(range, latest);
    // The sums are built once and serve both the overall best period and every leave-one-out
    // choice.
    const PeriodSums sums = scanPeriods(days, grid);

    Verdict verdict;
    verdict.period = grid.period(bestPeriod(sums));

    std::vector<Sample> unusual;
    for (const Sample& d : days) {
        if (isUnusual(d.level))
            unusual.push_back(d);
    }
    // Each unusual day is predicted by the period best on all the other days, so it never grades a
    // fit it helped make.
    const std::vector<int> chosen = bestWithout(sums, unusual, grid);
    for (std::size_t i = 0; i < unusual.size(); ++i) {
        const bool predictedLucky = luckAt(unusual[i].t, grid.frequency(chosen[i])) > 0;
        if (predictedLucky == (unusual[i].level > 75))
            ++verdict.hits;
    }
    verdict.unusual = int(unusual.size());
    verdict.percentage = percentage(verdict.hits, verdict.unusual);
    return verdict;
}

std::vector<Misfit> misfits(std::span<const Sample> days, double period)
{
    struct Ranked
    {
        Misfit misfit;
        int distance;
    };
    std::vector<Ranked> found;
    for (std::size_t i = 0; i < days.size(); ++i) {
        // Judged on the levels as the answer shows them, so a day never
        // contradicts a theory level of exactly 50.
        const int theory = theoryLevel(days[i].t, period);
        // Only days strictly on the other side of 50 from the theory count; 50 on either side
        // never does.
        if ((theory - 50) * (days[i].level - 50) < 0)
            found.push_back({{int(i), theory}, std::abs(theory - days[i].level)});
    }
    // Largest distance first; the stable sort keeps day order among equal distances.
    std::stable_sort(found.begin(), found.end(),
                     [](const Ranked& l, const Ranked& r) { return l.distance > r.distance; });
    // At most a quarter of the days are reported, rounded down, so fewer than four days give none.
    const std::size_t limit = days.size() / 4;
    std::vector<Misfit> worst;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i)
        worst.push_back(found[i].misfit);
    return worst;
}

std::vector<ForecastDay> forecast(int firstT, int dayCount, double period)
{
    std::vector<ForecastDay> days;
    ForecastDay extreme{firstT, theoryLevel(firstT, period)};
    for (int t = firstT; t < firstT + dayCount; ++t) {
        const int level = theoryLevel(t, period);
        if (level >= 85 || level <= 15)
            days.push_back({t, level});
        if (std::abs(level - 50) > std::abs(extreme.level - 50))
            extreme = {t, level};
    }
    // If no day reaches 85 or 15, the one farthest from 50 is returned instead, the earliest on
    // ties, so a non-empty window never yields an empty forecast.
    if (days.empty() && dayCount > 0)
        days.push_back(extreme);
    return days;
}

} // namespace Theory
