// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// What the theory's percentage gives journals of known make: random levels,
// days of a true cycle marked where it is clearly high or low, and days of a
// true cycle spread evenly and marked only by which side of 50 it is on.
// Prints the table that server/README.md quotes:
//   cmake --build build --target selvane_theoryscores && build/bin/selvane_theoryscores
#include "theory/theory.h"
#include "syntheticjournal.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

constexpr int kTrials = 200;
constexpr int kAge = 21915; // a sixty-year-old
constexpr int kSpan = 3650; // keeping the journal for the last ten years

using Make = std::function<std::vector<Theory::Sample>(int unusual, double period, unsigned seed)>;

// unusual days evenly over the span, level 100 where the cycle is above 0
// and 0 where it is below, wherever in the cycle the day falls.
std::vector<Theory::Sample> evenBySign(int unusual, double period, unsigned)
{
    std::vector<Theory::Sample> days;
    for (int i = 0; i < unusual; ++i) {
        const int t = kAge - kSpan + int(std::lround((i + 0.5) * kSpan / unusual));
        const bool up = std::sin(2 * std::numbers::pi * t / period) > 0;
        days.push_back({t, up ? 100 : 0});
    }
    return days;
}

void row(const char* name, const Make& make, const Theory::PeriodRange& range)
{
    std::printf("| %s |", name);
    for (const int unusual : {10, 20, 40, 80}) {
        int sum = 0;
        int high = 0;
        for (int trial = 0; trial < kTrials; ++trial) {
            const unsigned seed = unsigned(1000 * unusual + trial);
            Synthetic::Source source(seed);
            const double period =
                range.minDays + (range.maxDays - range.minDays) * source.uniform();
            const int percent = Theory::judge(make(unusual, period, seed), range).percentage;
            sum += percent;
            high += percent >= 90 ? 1 : 0;
        }
        std::printf(" %d %% (%d %%) |", int(std::lround(double(sum) / kTrials)),
                    int(std::lround(100.0 * high / kTrials)));
    }
    std::printf("\n");
}

} // namespace

int main()
{
    const Theory::PeriodRange range; // the server's default, 20-40 days
    const auto synthetic = [](Synthetic::Kind kind) {
        return [kind](int unusual, double period, unsigned seed) {
            return Synthetic::journal(kind, unusual, period, seed, kAge, kSpan);
        };
    };
    std::printf("| Journal, %d trials each | 10 unusual days | 20 | 40 | 80 |\n", kTrials);
    std::printf("| --- | --- | --- | --- | --- |\n");
    row("random levels", synthetic(Synthetic::Kind::Random), range);
    row("true cycle, marked where clearly high or low", synthetic(Synthetic::Kind::Cycle), range);
    row("the same, a tenth of the days mirrored", synthetic(Synthetic::Kind::CycleFlipped), range);
    row("true cycle, days spread evenly, marked by its sign", evenBySign, range);
    return 0;
}
