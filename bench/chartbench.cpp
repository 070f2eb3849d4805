// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The journal's chart, on one core:
// - opening it from the real window's menu over a bl.db of 36,500 and
//   100,000 days until its fit has arrived and shows: the GUI thread's
//   longest stretch between two waits for events, its CPU in all, and the
//   CPU of the fit's worker thread; beside it the fit done on the GUI thread
//   in one go, as the chart did before the worker;
// - one redraw at 800 x 400 pixels, over time and by phase, against the
//   floor of the same chart with no day at all, measured in the same run.
#include "app/application.h"
#include "app/tfmmain.h"
#include "bench/benchjournal.h"
#include "journal/journalchart.h"
#include "journal/journalchartdialog.h"
#include "journal/journalmodel.h"
#include "ui_tfmmain.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QFile>
#include <QImage>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// The GUI thread's stretches of work: from waking up to the next wait.
class StretchMeter : public QObject
{
public:
    StretchMeter()
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            m_awakeAt = threadCpuMs();
            m_awake = true;
        });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (m_awake)
                m_longest = std::max(m_longest, threadCpuMs() - m_awakeAt);
            m_awake = false;
        });
    }
    void restart()
    {
        m_longest = 0;
        m_awakeAt = threadCpuMs();
        m_awake = true;
    }
    double longest() const { return m_longest; }

private:
    double m_awakeAt = 0;
    double m_longest = 0;
    bool m_awake = false;
};

struct Opening
{
    double longest = 0; // the GUI thread's longest stretch, ms CPU
    double gui = 0;     // the GUI thread's CPU in all
    double worker = 0;  // the rest of the process: the fit
};

// «График журнала» from the grid's menu, closed once its fit has shown.
Opening openChart(TfmMain& window, StretchMeter& meter)
{
    QAction* action = window.findChild<QAction*>(QStringLiteral("MJournalChart"));
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<JournalChartDialog*>(QApplication::activeModalWidget());
        if (dialog && !dialog->fitting()) {
            poll.stop();
            // One more turn of the loop so the fit is drawn first.
            QTimer::singleShot(20, dialog, &QDialog::accept);
        }
    });
    Opening opening;
    const double gui = threadCpuMs();
    const double process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QTimer::singleShot(0, [&] {
        meter.restart();
        poll.start();
        action->trigger();
        opening.longest = meter.longest();
        opening.gui = threadCpuMs() - gui;
        opening.worker = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process - opening.gui;
        QCoreApplication::exit();
    });
    QCoreApplication::exec();
    return opening;
}

// The fit as the chart used to make it: on the GUI thread, in one go.
double fitInOneGo(const TfmMain& window)
{
    const JournalModel* model = window.findChild<JournalModel*>();
    const double start = threadCpuMs();
    const JournalFit fit =
        journalSamples(journalPoints(model->journal()), window.form()->edBD->date());
    const Theory::Verdict verdict = judgeSamples(fit);
    const double spent = threadCpuMs() - start;
    return verdict.period > 0 ? spent : -1;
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

void redraws()
{
    const QDate birth = QDate::currentDate().addDays(-36501);
    std::vector<JournalPoint> life;
    for (int i = 1; i <= 36500; ++i)
        life.push_back({birth.toJulianDay() + i, i % 5 * 25, i % 7 == 0});
    JournalFit fit = journalSamples(life, birth);
    fit.verdict = judgeSamples(fit);

    JournalChart empty;
    empty.resize(800, 400);
    empty.setJournal({}, fit, {});
    const double floor = medianRedrawMs(empty, 200);

    JournalChart chart;
    chart.resize(800, 400);
    chart.setJournal(life, fit, {});
    const double whole = medianRedrawMs(chart, 100);
    chart.setView(birth.toJulianDay() + 20000, birth.toJulianDay() + 20400);
    const double zoomed = medianRedrawMs(chart, 100);
    chart.setViewKind(JournalChart::View::Phase);
    const double phase = medianRedrawMs(chart, 100);

    std::printf("\nOne redraw, 800 x 400, every seventh day marked\n");
    std::printf("floor: the chart with no day            cpu median %6.2f ms\n", floor);
    const auto line = [floor](const char* what, double ms) {
        std::printf("%-40s cpu median %6.2f ms  %5.1f x floor  (limit 16 ms%s)\n", what, ms,
                    ms / floor, ms <= 16 ? "" : ", OVER");
    };
    line("36,500 days over time, the whole span", whole);
    line("36,500 days over time, 400 of them shown", zoomed);
    line("36,500 days by phase", phase);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SelvaneApplication app(argc, argv);
    StretchMeter meter;

    std::printf("Opening «График журнала» from the window, until the fit shows (ms of CPU)\n");
    std::printf("| Days | longest GUI stretch | GUI thread in all | fit's worker | the fit "
                "in one go on the GUI thread |\n");
    for (const int days : {36500, 100000}) {
        QTemporaryDir dir;
        QFile settings(dir.filePath(QStringLiteral("selvane.ini")));
        if (!BenchJournal::seed(dir.path(), days, true) || !settings.open(QIODevice::WriteOnly) ||
            settings.write("[Settings]\r\nAgree=1\r\n") < 0)
            return 1;
        settings.close();
        TfmMain window(ProgramPaths::forFolder(dir.path() + QLatin1Char('/')));
        window.show();
        window.form()->PageControl1->setCurrentIndex(2);
        QCoreApplication::processEvents();
        // The first opening also loads what every later one shares.
        const Opening first = openChart(window, meter);
        std::vector<Opening> runs;
        for (int round = 0; round < 5; ++round)
            runs.push_back(openChart(window, meter));
        std::sort(runs.begin(), runs.end(),
                  [](const Opening& l, const Opening& r) { return l.longest < r.longest; });
        const Opening& median = runs[runs.size() / 2];
        std::printf("| %6d | %6.1f (max %6.1f, first %6.1f) | %6.1f | %6.1f | %6.1f |\n", days,
                    median.longest, runs.back().longest, first.longest, median.gui, median.worker,
                    fitInOneGo(window));
        std::fflush(stdout);
    }
    redraws();
    return 0;
}
