// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Start-up to the moment the window takes input: the program's window on a
// bl.db of 0 to 100,000 journal days (a forecast stored, so it opens on the
// forecast page) until it is first idle with the journal read and shown,
// against a floor of no project code (a plain QWidget window with one QLabel)
// until it is first idle after its first paint. Each is a process of its own,
// paired round by round; the process's CPU time is the figure, wall time and
// peak resident memory are printed beside it.
#include "app/application.h"
#include "app/tfmmain.h"
#include "bench/benchjournal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

// Ends the process the first time the event loop is about to wait for input
// after the window's first expose, once ready() says the window shows what
// it should: that is the moment a user's click would be taken.
class FirstIdle : public QObject
{
public:
    explicit FirstIdle(std::function<bool()> ready) : m_ready(std::move(ready))
    {
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] {
                    if (m_exposed && m_ready())
                        report();
                });
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            m_exposed = true;
        return false;
    }

private:
    static void report()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                             double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        std::printf("idle %.3f %ld\n", cpuMs, usage.ru_maxrss);
        std::fflush(stdout);
        std::_Exit(0);
    }

    std::function<bool()> m_ready;
    bool m_exposed = false;
};

int floorProbe(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget floor;
    auto* layout = new QVBoxLayout(&floor);
    layout->addWidget(new QLabel(QStringLiteral("Электронный Зельвар")));
    FirstIdle watch([] { return true; });
    floor.show();
    floor.windowHandle()->installEventFilter(&watch);
    return app.exec();
}

int programProbe(int argc, char** argv, const QString& folder)
{
    SelvaneApplication app(argc, argv);
    TfmMain window(ProgramPaths::forFolder(folder));
    FirstIdle watch([&window] { return !window.journalPending(); });
    window.show();
    window.windowHandle()->installEventFilter(&watch);
    return app.exec();
}

// bl.db with an account, the journal and a forecast, and a settings file that
// has the window open on the forecast page, as a user with a forecast sees it.
bool seedFolder(const QString& folder, int days)
{
    QFile settings(folder + QStringLiteral("/selvane.ini"));
    return BenchJournal::seed(folder, days, true) && settings.open(QIODevice::WriteOnly) &&
           settings.write("[Settings]\r\nAgree=1\r\n") >= 0;
}

struct Run
{
    double ms = 0;
    double cpuMs = 0;
    long rssKiB = 0;
};

Run start(const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), arguments);
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(60000))
        out += process.readAllStandardOutput();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.waitForFinished(10000);
    const QList<QByteArray> fields = out.trimmed().split(' ');
    if (fields.size() != 3 || fields[0] != "idle") {
        std::fprintf(stderr, "no first idle from %s\n", qPrintable(arguments.join(' ')));
        return {};
    }
    return {ms, fields[1].toDouble(), fields[2].toLong()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 2 && qstrcmp(argv[1], "--floor") == 0)
        return floorProbe(argc, argv);
    // A program folder as the rounds use it, kept for a profiler's run of --probe.
    if (argc >= 4 && qstrcmp(argv[1], "--seed") == 0)
        return seedFolder(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt()) ? 0 : 1;
    if (argc >= 3 && qstrcmp(argv[1], "--probe") == 0)
        return programProbe(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const int rounds = 9;
    std::printf("| Days | Program CPU ms | Floor CPU ms | CPU ratio | Program wall ms | "
                "Floor wall ms | Program RSS MiB | Floor RSS MiB | RSS − floor MiB |\n"
                "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const int days : {0, 36500, 100000}) {
        QTemporaryDir dir;
        if (!seedFolder(dir.path(), days))
            return 1;
        const QStringList program{QStringLiteral("--probe"), dir.path() + QLatin1Char('/')};
        std::vector<double> programCpu, floorCpu, programMs, floorMs, programRss, floorRss;
        // One warm-up pair fills the file cache; then floor and program take turns.
        start({QStringLiteral("--floor")});
        start(program);
        for (int round = 0; round < rounds; ++round) {
            const Run floor = start({QStringLiteral("--floor")});
            const Run window = start(program);
            if (!floor.rssKiB || !window.rssKiB)
                return 1;
            floorCpu.push_back(floor.cpuMs);
            programCpu.push_back(window.cpuMs);
            floorMs.push_back(floor.ms);
            programMs.push_back(window.ms);
            floorRss.push_back(double(floor.rssKiB) / 1024);
            programRss.push_back(double(window.rssKiB) / 1024);
        }
        const double pc = median(programCpu), fc = median(floorCpu);
        const double pr = median(programRss), fr = median(floorRss);
        std::printf("| %d | %.1f | %.1f | %.2f | %.0f | %.0f | %.1f | %.1f | %.1f |\n", days, pc,
                    fc, pc / fc, median(programMs), median(floorMs), pr, fr, pr - fr);
        std::fflush(stdout);
    }
    return 0;
}
