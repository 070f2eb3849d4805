// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Start-up to the first paint: the program's window on a bl.db of 0 to
// 100,000 journal days (a forecast stored, so it opens on the forecast page)
// against a floor window that shows one line of text, each started as a
// process of its own, paired round by round. Prints the ratio of the median
// times and the peak resident memory above the floor's.
#include "app/application.h"
#include "app/tfmmain.h"
#include "bench/benchjournal.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Reports once the first paint of the watched window is done, then ends the
// process. A widget window paints while it handles its first expose, so the
// report is queued from there.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                rusage usage{};
                getrusage(RUSAGE_SELF, &usage);
                std::printf("painted %ld\n", usage.ru_maxrss);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int probe(int argc, char** argv, const QString& folder)
{
    SelvaneApplication app(argc, argv);
    FirstPaint watch;
    if (folder.isEmpty()) {
        QLabel floor(QStringLiteral("Электронный Зельвар"));
        floor.show();
        floor.windowHandle()->installEventFilter(&watch);
        return app.exec();
    }
    TfmMain window(ProgramPaths::forFolder(folder));
    window.show();
    window.windowHandle()->installEventFilter(&watch);
    return app.exec();
}

struct Run
{
    double ms = 0;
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
    Run run{double(timer.nsecsElapsed()) / 1e6, 0};
    process.waitForFinished(10000);
    if (!out.startsWith("painted ")) {
        std::fprintf(stderr, "no first paint from %s\n", qPrintable(arguments.join(' ')));
        return {};
    }
    run.rssKiB = out.mid(8).trimmed().toLong();
    return run;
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
        return probe(argc, argv, QString());
    if (argc >= 3 && qstrcmp(argv[1], "--probe") == 0)
        return probe(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const int rounds = 9;
    std::printf("| Days | Program ms | Floor ms | Ratio | Program RSS MiB | Floor RSS MiB | "
                "RSS − floor MiB |\n|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const int days : {0, 10000, 36500, 100000}) {
        QTemporaryDir dir;
        QFile settings(dir.filePath(QStringLiteral("selvane.ini")));
        if (!BenchJournal::seed(dir.path(), days, true) || !settings.open(QIODevice::WriteOnly) ||
            settings.write("[Settings]\r\nAgree=1\r\n") < 0)
            return 1;
        settings.close();
        const QStringList program{QStringLiteral("--probe"), dir.path() + QLatin1Char('/')};
        std::vector<double> programMs, floorMs, programRss, floorRss;
        // One warm-up pair fills the file cache; then floor and program take turns.
        start({QStringLiteral("--floor")});
        start(program);
        for (int round = 0; round < rounds; ++round) {
            const Run floor = start({QStringLiteral("--floor")});
            const Run window = start(program);
            if (!floor.rssKiB || !window.rssKiB)
                return 1;
            floorMs.push_back(floor.ms);
            programMs.push_back(window.ms);
            floorRss.push_back(double(floor.rssKiB) / 1024);
            programRss.push_back(double(window.rssKiB) / 1024);
        }
        const double p = median(programMs), f = median(floorMs);
        const double pr = median(programRss), fr = median(floorRss);
        std::printf("| %d | %.0f | %.0f | %.2f | %.1f | %.1f | %.1f |\n", days, p, f, p / f, pr, fr,
                    pr - fr);
        std::fflush(stdout);
    }
    return 0;
}
