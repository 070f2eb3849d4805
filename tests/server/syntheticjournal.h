// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "theory/theory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <unordered_set>
#include <vector>

// Seeded journals for the theory's tests and benchmarks. Only the engine of
// std::mt19937 is used, whose output the standard fixes, so a seed gives the
// same journal with every standard library.
namespace Synthetic {

enum class Kind
{
    Random,       // levels uniform on 0..100
    Cycle,        // 50 + 50*sin(2*pi*t/P) plus a little noise
    CycleFlipped, // as Cycle, a tenth of the days mirrored (level -> 100 - level)
};

class Source
{
public:
    explicit Source(unsigned seed) : m_engine(seed) {}
    double uniform() { return (m_engine() + 0.5) / 4294967296.0; }
    int below(int n) { return int(uniform() * n); }
    double normal()
    {
        return std::sqrt(-2 * std::log(uniform())) * std::cos(2 * std::numbers::pi * uniform());
    }

private:
    std::mt19937 m_engine;
};

inline int levelOf(Kind kind, int t, double period, Source& source)
{
    if (kind == Kind::Random)
        return source.below(101);
    const double s = std::sin(2 * std::numbers::pi * t / period);
    int level = std::clamp(int(std::lround(50 + 50 * s + 8 * source.normal())), 0, 100);
    if (kind == Kind::CycleFlipped && source.below(10) == 0)
        level = 100 - level;
    return level;
}

// Distinct days drawn from the last spanDays before ageDays (days since
// birth) until the journal holds the wanted number of unusual days.
inline std::vector<Theory::Sample> journal(Kind kind, int unusualDays, double period, unsigned seed,
                                           int ageDays = 21915, int spanDays = 3650)
{
    Source source(seed);
    std::vector<Theory::Sample> days;
    std::unordered_set<int> taken;
    const int first = std::max(0, ageDays - spanDays);
    int unusual = 0;
    while (unusual < unusualDays && int(taken.size()) <= ageDays - first) {
        const int t = first + source.below(ageDays - first + 1);
        if (!taken.insert(t).second)
            continue;
        const int level = levelOf(kind, t, period, source);
        days.push_back({t, level});
        if (Theory::isUnusual(level))
            ++unusual;
    }
    return days;
}

// Every day from birth up to ageDays.
inline std::vector<Theory::Sample> everyDay(Kind kind, int ageDays, double period, unsigned seed)
{
    Source source(seed);
    std::vector<Theory::Sample> days;
    for (int t = 0; t < ageDays; ++t)
        days.push_back({t, levelOf(kind, t, period, source)});
    return days;
}

// count distinct days spread at random over a life of ageDays.
inline std::vector<Theory::Sample> spread(Kind kind, int count, int ageDays, double period,
                                          unsigned seed)
{
    Source source(seed);
    std::vector<int> all(ageDays + 1);
    for (int t = 0; t <= ageDays; ++t)
        all[t] = t;
    for (int i = 0; i < count && i < ageDays; ++i)
        std::swap(all[i], all[i + source.below(ageDays + 1 - i)]);
    std::vector<Theory::Sample> days;
    for (int i = 0; i < count && i <= ageDays; ++i)
        days.push_back({all[i], levelOf(kind, all[i], period, source)});
    return days;
}

} // namespace Synthetic
