// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "theory/periodscan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace Theory {

namespace {

// Days kept in the first-level cache while every period passes over them.
constexpr int kChunk = 256;
// Days are padded to a multiple of this, two vectors of the widest registers.
constexpr int kLanes = 8;
// The sines are recomputed exactly this often: the recurrence's rounding
// error grows with the square of the steps taken since.
constexpr int kReseed = 1024;

// A chunk of days on their way through the candidate frequencies. Each sine
// follows s(k+1) = 2cos(d)*s(k) - s(k-1), d being the day's angle per
// frequency step: one multiplication where a rotation takes four. Padding
// lanes weigh nothing.
struct Chunk
{
    alignas(64) double s[kChunk];
    alignas(64) double sp[kChunk];
    alignas(64) double tc[kChunk];
    alignas(64) double wy[kChunk];
    alignas(64) double w[kChunk];
    int t[kChunk];
    int size = 0;
    int count = 0; // size rounded up to whole lanes

    void load(std::span<const Sample> days, const PeriodGrid& grid)
    {
        size = int(days.size());
        count = (size + kLanes - 1) / kLanes * kLanes;
        for (int j = 0; j < count; ++j) {
            t[j] = j < size ? days[j].t : 0;
            const double y = j < size ? signedLuck(days[j].level) : 0.0;
            wy[j] = std::abs(y) * y;
            w[j] = std::abs(y);
            tc[j] = 2 * std::cos(2 * std::numbers::pi * t[j] * grid.step());
        }
        seed(grid, 0);
    }

    // Exact sines at frequency k and the one before it.
    void seed(const PeriodGrid& grid, int k)
    {
        const double f = grid.frequency(k);
        const double before = f - grid.step();
        for (int j = 0; j < count; ++j) {
            s[j] = luckAt(t[j], f);
            sp[j] = luckAt(t[j], before);
        }
    }

    void advance(const PeriodGrid& grid, int k)
    {
        if ((k + 1) % kReseed == 0) {
            seed(grid, k + 1);
            return;
        }
        for (int j = 0; j < count; ++j) {
            const double next = tc[j] * s[j] - sp[j];
            sp[j] = s[j];
            s[j] = next;
        }
    }
};

#if defined(__GNUC__)
template <int Width> struct VectorOf;
template <> struct VectorOf<2>
{
    typedef double Type __attribute__((vector_size(2 * sizeof(double))));
};
template <> struct VectorOf<4>
{
    typedef double Type __attribute__((vector_size(4 * sizeof(double))));
};

// Adds the chunk's share of a and b at the current frequency and steps every
// sine on to the next frequency, Width doubles per vector register. Two
// vectors per step, each with sums of its own, keep two additions in flight.
template <int Width>
__attribute__((always_inline)) inline void accumulateLanes(Chunk& c, double& a, double& b)
{
    static_assert(kLanes % (2 * Width) == 0);
    using Vector = typename VectorOf<Width>::Type;
    const auto step = [&c](int j, Vector& sumA, Vector& sumB) {
        Vector& s = *reinterpret_cast<Vector*>(c.s + j);
        Vector& sp = *reinterpret_cast<Vector*>(c.sp + j);
        const Vector sv = s;
        sumA += *reinterpret_cast<const Vector*>(c.wy + j) * sv;
        sumB += *reinterpret_cast<const Vector*>(c.w + j) * sv * sv;
        s = *reinterpret_cast<const Vector*>(c.tc + j) * sv - sp;
        sp = sv;
    };
    Vector a0 = {};
    Vector a1 = {};
    Vector b0 = {};
    Vector b1 = {};
    for (int j = 0; j < c.count; j += 2 * Width) {
        step(j, a0, b0);
        step(j + Width, a1, b1);
    }
    const Vector sumA = a0 + a1;
    const Vector sumB = b0 + b1;
    for (int l = 0; l < Width; ++l) {
        a += sumA[l];
        b += sumB[l];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Four doubles at a time where the processor has AVX2, else two (SSE2).
__attribute__((target("avx2"))) void accumulateWide(Chunk& c, double& a, double& b)
{
    accumulateLanes<4>(c, a, b);
}

void accumulateAndStep(Chunk& c, double& a, double& b)
{
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        accumulateWide(c, a, b);
    else
        accumulateLanes<2>(c, a, b);
}
#else
void accumulateAndStep(Chunk& c, double& a, double& b)
{
    accumulateLanes<2>(c, a, b);
}
#endif

#else
void accumulateAndStep(Chunk& c, double& a, double& b)
{
    for (int j = 0; j < c.count; ++j) {
        const double sv = c.s[j];
        a += c.wy[j] * sv;
        b += c.w[j] * sv * sv;
        c.s[j] = c.tc[j] * sv - c.sp[j];
        c.sp[j] = sv;
    }
}
#endif

// Bounds of the fit at one period when any single day is taken out: its
// share of a is at most maxShare either way, of b between 0 and maxWeight.
struct KeyBounds
{
    double low;
    double high;
};
KeyBounds boundsWithout(double a, double b, double maxShare, double maxWeight)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNoWeight = 1e-12;
    const double aHigh = a + maxShare;
    const double aLow = a - maxShare;
    const double bLow = b - maxWeight;
    KeyBounds k{};
    if (aHigh > 0)
        k.high = bLow > kNoWeight ? aHigh * aHigh / bLow : kInf;
    else
        k.high = bLow > kNoWeight ? fitKey(aHigh, b) : 0.0;
    if (aLow < 0)
        k.low = bLow > kNoWeight ? -aLow * aLow / bLow : -kInf;
    else
        k.low = bLow > kNoWeight ? fitKey(aLow, b) : 0.0;
    return k;
}

// The periods that can still be best for some left-out day: those whose upper
// bound reaches the best lower bound of any period.
std::vector<int> candidatesWithout(const PeriodSums& sums, std::span<const Sample> leftOut)
{
    double maxWeight = 0;
    for (const Sample& d : leftOut)
        maxWeight = std::max(maxWeight, std::abs(signedLuck(d.level)));
    // A little slack so that rounding cannot drop the true best.
    const double share = maxWeight * maxWeight * (1 + 1e-6) + 1e-9;
    const double weight = maxWeight * (1 + 1e-6) + 1e-9;
    const int count = int(sums.a.size());
    std::vector<KeyBounds> bounds(count);
    double threshold = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < count; ++k) {
        bounds[k] = boundsWithout(sums.a[k], sums.b[k], share, weight);
        threshold = std::max(threshold, bounds[k].low);
    }
    std::vector<int> candidates;
    for (int k = 0; k < count; ++k) {
        if (bounds[k].high >= threshold)
            candidates.push_back(k);
    }
    return candidates;
}

// Every left-out day against every period, by the recurrence.
void scanWithout(const PeriodSums& sums, std::span<const Sample> leftOut, const PeriodGrid& grid,
                 std::vector<int>& best)
{
    Chunk c;
    double bestKey[kChunk];
    for (std::size_t base = 0; base < leftOut.size(); base += kChunk) {
        c.load(leftOut.subspan(base, std::min<std::size_t>(kChunk, leftOut.size() - base)), grid);
        std::fill_n(bestKey, kChunk, -std::numeric_limits<double>::infinity());
        for (int k = 0; k < grid.size(); ++k) {
            for (int j = 0; j < c.size; ++j) {
                const double sv = c.s[j];
                const double key = fitKey(sums.a[k] - c.wy[j] * sv, sums.b[k] - c.w[j] * sv * sv);
                if (key > bestKey[j]) {
                    bestKey[j] = key;
                    best[base + j] = k;
                }
            }
            c.advance(grid, k);
        }
    }
}

// Every left-out day against a few periods, each sine evaluated directly.
void pickWithout(const PeriodSums& sums, std::span<const Sample> leftOut, const PeriodGrid& grid,
                 const std::vector<int>& candidates, std::vector<int>& best)
{
    for (std::size_t i = 0; i < leftOut.size(); ++i) {
        const double y = signedLuck(leftOut[i].level);
        const double w = std::abs(y);
        double bestKey = -std::numeric_limits<double>::infinity();
        for (const int k : candidates) {
            const double sv = luckAt(leftOut[i].t, grid.frequency(k));
            const double key = fitKey(sums.a[k] - w * y * sv, sums.b[k] - w * sv * sv);
            if (key > bestKey) {
                bestKey = key;
                best[i] = k;
            }
        }
    }
}

} // namespace

PeriodSums scanPeriods(std::span<const Sample> days, const PeriodGrid& grid)
{
    const int periods = grid.size();
    PeriodSums sums{std::vector<double>(periods, 0.0), std::vector<double>(periods, 0.0)};
    Chunk c;
    for (std::size_t base = 0; base < days.size(); base += kChunk) {
        c.load(days.subspan(base, std::min<std::size_t>(kChunk, days.size() - base)), grid);
        for (int k = 0; k < periods; ++k) {
            accumulateAndStep(c, sums.a[k], sums.b[k]);
            if ((k + 1) % kReseed == 0)
                c.seed(grid, k + 1);
        }
    }
    return sums;
}

int bestPeriod(const PeriodSums& sums)
{
    int best = 0;
    double bestKey = -std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < sums.a.size(); ++k) {
        const double key = fitKey(sums.a[k], sums.b[k]);
        if (key > bestKey) {
            bestKey = key;
            best = int(k);
        }
    }
    return best;
}

std::vector<int> bestWithout(const PeriodSums& sums, std::span<const Sample> leftOut,
                             const PeriodGrid& grid, LeaveOut method)
{
    std::vector<int> best(leftOut.size(), 0);
    if (leftOut.empty())
        return best;
    if (method == LeaveOut::FullScan) {
        scanWithout(sums, leftOut, grid, best);
        return best;
    }
    const std::vector<int> candidates = candidatesWithout(sums, leftOut);
    // A direct sine costs about as much as a few dozen recurrence steps.
    constexpr std::size_t kSineCost = 32;
    if (method == LeaveOut::Pruned || candidates.size() * kSineCost <= std::size_t(grid.size()))
        pickWithout(sums, leftOut, grid, candidates, best);
    else
        scanWithout(sums, leftOut, grid, best);
    return best;
}

} // namespace Theory
