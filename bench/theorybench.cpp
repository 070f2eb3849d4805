// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Times the check of the theory: the best period and the cross-validated
// percentage of a journal, on one core.
#include "theory/periodscan.h"
#include "theory/theory.h"
#include "tests/server/syntheticjournal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec now{};
    // CPU time of the calling thread only, so the figure is one core's work.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Timing
{
    double cpuMin;
    double cpuMedian;
    double wallMedian;
};

// At least one repetition is needed, since the front and middle of the sorted lists are read.
Timing measure(int repetitions, const std::function<void()>& work)
{
    std::vector<double> cpu;
    std::vector<double> wall;
    for (int i = 0; i < repetitions; ++i) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        work();
        cpu.push_back(threadCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart)
                .count());
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    // The least CPU time is the least disturbed run; the medians are printed beside it.
    return {cpu.front(), cpu[cpu.size() / 2], wall[wall.size() / 2]};
}

void judgeCase(const char* name, const std::vector<Theory::Sample>& days, int repetitions,
               double limitMs)
{
    Theory::Verdict verdict;
    // The verdict is overwritten on each repetition, so the one printed comes from the last.
    const Timing t = measure(repetitions, [&] { verdict = Theory::judge(days, {20, 40}); });
    int latest = 0;
    for (const Theory::Sample& d : days)
        latest = std::max(latest, d.t);
    std::printf("%-44s %6zu days %6d periods  cpu min %8.1f ms  median %8.1f ms  wall %8.1f ms"
                "  (limit %g ms%s)  P*=%.2f  %d%%\n",
                name, days.size(), Theory::PeriodGrid({20, 40}, latest).size(), t.cpuMin,
                t.cpuMedian, t.wallMedian, limitMs, t.cpuMedian <= limitMs ? "" : ", OVER",
                verdict.period, verdict.percentage);
}

// One pass of plain sines over every day and period, for comparison: the
// check needs at least this pass, and the leave-one-out on top of it.
void naiveScanCase(const char* name, const std::vector<Theory::Sample>& days)
{
    int latest = 0;
    for (const Theory::Sample& d : days)
        latest = std::max(latest, d.t);
    const Theory::PeriodGrid grid({20, 40}, latest);
    // Each score is added into a volatile, so the scoring calls cannot be dropped as unused.
    volatile double sink = 0;
    const Timing t = measure(3, [&] {
        for (int k = 0; k < grid.size(); ++k)
            sink = sink + Theory::score(days, grid.period(k));
    });
    std::printf("%-44s %6zu days %6d periods  cpu min %8.1f ms  (one scan, no leave-one-out)\n",
                name, days.size(), grid.size(), t.cpuMin);
}

} // namespace

int main()
{
    using Synthetic::Kind;
    constexpr int kSixtyYears = 21915;
    constexpr int kWholeLife = 36500;
    std::printf("Check of a journal, default period range 20-40 days, one thread\n");
    // The 1,000- and 365-day cases take 21 repetitions against a 50 ms limit; the whole-life cases
    // take 5 against 1,000 ms.
    judgeCase("1,000 days of a 60-year-old, random levels",
              Synthetic::spread(Kind::Random, 1000, kSixtyYears, 30, 1), 21, 50);
    judgeCase("1,000 days of a 60-year-old, true cycle",
              Synthetic::spread(Kind::Cycle, 1000, kSixtyYears, 27.3, 2), 21, 50);
    judgeCase("365 days of a 60-year-old, true cycle",
              Synthetic::spread(Kind::Cycle, 365, kSixtyYears, 27.3, 3), 21, 50);
    judgeCase("36,500 days, every day of a life, random",
              Synthetic::everyDay(Kind::Random, kWholeLife, 30, 4), 5, 1000);
    judgeCase("36,500 days, every day of a life, true cycle",
              Synthetic::everyDay(Kind::Cycle, kWholeLife, 33.3, 5), 5, 1000);
    naiveScanCase("naive sin per day and period, 1,000 days",
                  Synthetic::spread(Kind::Random, 1000, kSixtyYears, 30, 1));
    return 0;
}
