// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "theory/theory.h"

#include <span>
#include <vector>

// The fast evaluation of every candidate period at once. Each day's sine is
// carried from one candidate frequency to the next by a rotation (the step in
// frequency is a fixed angle per day), so a scan costs a few multiplications
// per day and period instead of a call to sin.
namespace Theory {

// Per candidate period k: a[k] = sum(w*y*s), b[k] = sum(w*s^2).
struct PeriodSums
{
    std::vector<double> a;
    std::vector<double> b;
};
PeriodSums scanPeriods(std::span<const Sample> days, const PeriodGrid& grid);

// The order of two fits without a square root: a*|a|/b grows with a/sqrt(b);
// a period where the days have no weight scores 0.
inline double fitKey(double a, double b)
{
    constexpr double kNoWeight = 1e-12;
    return b > kNoWeight ? a * (a < 0 ? -a : a) / b : 0.0;
}
// The index of the best fit, the first one on ties.
int bestPeriod(const PeriodSums& sums);

// How the left-out days meet the periods: only the periods that bounds leave
// in the race, each sine computed directly, or every period by recurrence.
// Auto takes whichever costs less; both give the same choice.
enum class LeaveOut
{
    Auto,
    Pruned,
    FullScan,
};
// For each left-out day, the index of the best period on all days but that
// one, given the sums over all days (the left-out days among them).
std::vector<int> bestWithout(const PeriodSums& sums, std::span<const Sample> leftOut,
                             const PeriodGrid& grid, LeaveOut method = LeaveOut::Auto);

} // namespace Theory
