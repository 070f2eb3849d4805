// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Times a redraw of the journal's chart at 800 x 400 pixels, on one core:
// a whole life of days zoomed out and zoomed in, against the floor of the
// same chart with no day at all, measured in the same run.
#include "base/daytext.h"
#include "journal/journalchart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double medianRedrawMs(JournalChart& chart, int repetitions)
{
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> cpu;
    for (int i = 0; i < repetitions; ++i) {
        const double start = threadCpuMs();
        chart.render(&image);
        cpu.push_back(threadCpuMs() - start);
    }
    std::sort(cpu.begin(), cpu.end());
    return cpu[cpu.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDate birth = QDate::currentDate().addDays(-36501);
    QList<JournalRecord> life;
    for (int i = 1; i <= 36500; ++i)
        life.append({DayText::format(birth.addDays(i)), QString::number(i % 5 * 25), i % 7 == 0});
    const JournalFit fit = fitJournal(life, birth);

    JournalChart empty;
    empty.resize(800, 400);
    empty.setJournal({}, fit, {});
    const double floor = medianRedrawMs(empty, 200);

    JournalChart chart;
    chart.resize(800, 400);
    chart.setJournal(life, fit, {});
    const double whole = medianRedrawMs(chart, 100);
    chart.setView(20000, 20400);
    const double zoomed = medianRedrawMs(chart, 100);

    std::printf("floor: the chart with no day            cpu median %6.2f ms\n", floor);
    std::printf("36,500 days, the whole span             cpu median %6.2f ms  %5.1f x floor"
                "  (limit 16 ms%s)\n",
                whole, whole / floor, whole <= 16 ? "" : ", OVER");
    std::printf("36,500 days, 400 of them shown          cpu median %6.2f ms  %5.1f x floor"
                "  (limit 16 ms%s)\n",
                zoomed, zoomed / floor, zoomed <= 16 ? "" : ", OVER");
    return 0;
}
