// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <span>
#include <vector>

// The periodic luck theory: a luck function sin(2*pi*t/P) anchored at birth,
// fitted to a journal of levels. Pure functions; no dates, no storage.
namespace Theory {

// The candidate periods in days, both ends included.
struct PeriodRange
{
    double minDays = 20;
    double maxDays = 40;
};

// A journal day as the theory sees it: whole days since birth and the level 0..100.
struct Sample
{
    int t = 0;
    int level = 50;
};

// y = (level - 50) / 50, in -1..1; the weight of a day is |y|.
inline double signedLuck(int level)
{
    return (level - 50) / 50.0;
}
// The days a percentage is judged on: clearly unlucky or clearly lucky.
inline bool isUnusual(int level)
{
    return level < 25 || level > 75;
}

// Candidate periods stepped evenly in frequency, from the longest period to the
// shortest. The step keeps the phase at the latest day of the journal (the
// one furthest from birth, where a change of frequency moves the phase most)
// within 1/16 of a cycle between neighbours, so the true period cannot fall
// between two candidates unseen.
class PeriodGrid
{
public:
    PeriodGrid(PeriodRange range, int latestDay);
    int size() const { return m_count; }
    double frequency(int k) const { return m_first + k * m_step; }
    double period(int k) const { return 1.0 / frequency(k); }
    double firstFrequency() const { return m_first; }
    double step() const { return m_step; }

private:
    double m_first = 0;
    double m_step = 0;
    int m_count = 1;
};

// sin(2*pi*t*f) with the phase reduced first, so late days keep full precision.
double luckAt(int t, double frequency);
// The theory's level of a day: round(50 + 50*sin(2*pi*t/P)).
int theoryLevel(int t, double period);
// The fit of one period, sum(w*y*s) / sqrt(sum(w*s^2)), evaluated directly;
// 0 when no day has weight at that period.
double score(std::span<const Sample> days, double period);
// round(100 * max(0, 2(H+1)/(U+2) - 1)): the share of unusual days predicted
// right, with one imaginary hit and miss so that a handful of lucky guesses
// cannot reach a high mark.
int percentage(int hits, int unusual);

struct Verdict
{
    double period = 0; // the best period P* on the whole journal
    int percentage = 0;
    int hits = 0;    // unusual days predicted right when left out
    int unusual = 0; // unusual days in the journal
};
// The best period and the cross-validated percentage: each unusual day in turn
// is left out, the period is chosen on the other days, and the left-out day is
// predicted lucky when the sine is above 0 there.
Verdict judge(std::span<const Sample> days, PeriodRange range);

// A day whose level lies on the other side of 50 from the theory's level there.
struct Misfit
{
    int index = 0; // into the days given
    int theory = 0;
};
// The contradicting days, worst misfit first (ties: in the order given), at
// most a quarter of the journal.
std::vector<Misfit> misfits(std::span<const Sample> days, double period);

// The forecast of consecutive days from firstT: the days whose level is 85 or
// more or 15 or less, as (t, level). A stretch without such a day gives its
// most extreme day, so an answer is never empty.
struct ForecastDay
{
    int t = 0;
    int level = 50;
};
std::vector<ForecastDay> forecast(int firstT, int dayCount, double period);

} // namespace Theory
