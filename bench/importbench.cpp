// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The memory a journal file's import takes: each file is read, checked and
// summed up as the window does before it asks, in a process of its own, and
// the process's peak resident size is set against its size before the read.
#include "base/apperror.h"
#include "journal/journalcsv.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>

namespace {

// Peak resident size so far, in KiB on Linux; it never falls, so a fresh process is needed for
// each file's figure.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Lines of printable junk about as long as a log's, none of them a day.
void writeJunk(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // A fixed seed gives the same junk on every run.
    QRandomGenerator random(7);
    QByteArray line;
    for (qint64 written = 0; written < bytes; written += line.size()) {
        line.clear();
        // bounded(70) gives 0 to 69, so lines of 40 to 109 characters, each from space to '~'; the
        // last line can run past the byte count by up to one line.
        const int length = 40 + random.bounded(70);
        for (int i = 0; i < length; ++i)
            line += char(' ' + random.bounded(95));
        line += '\n';
        file.write(line);
    }
}

void writeLife(const QString& path, const QDate& birth)
{
    QByteArray bytes = "date,level,mark\r\n";
    for (int i = 1; i <= 36500; ++i)
        bytes += birth.addDays(i).toString(Qt::ISODate).toLatin1() + ',' +
                 QByteArray::number(i % 5 * 25) + ",0\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// In the child: one file's import up to the question, and what it cost.
int measure(const QString& path)
{
    // The peak before the read, so the difference from the later peak is what the read added.
    const long before = peakKiB();
    QElapsedTimer clock;
    clock.start();
    QString outcome;
    try {
        const JournalCsv::Reading reading = JournalCsv::read(
            JournalCsv::readFile(path), QDateTime(QDate::currentDate().addDays(-36501), {}));
        outcome = reading.failure.isEmpty()
                      ? JournalCsv::summary(JournalCsv::plan(reading, {}))
                      : reading.failure + QStringLiteral(" (") +
                            QString::number(reading.refusedCount()) + QStringLiteral(" строк)");
    } catch (const AppError& e) {
        // An error message is cut to 60 characters for the table.
        outcome = e.message().left(60) + QStringLiteral("…");
    }
    // One line for the parent: peak before, peak after, elapsed ms, then the outcome, which may
    // itself contain spaces.
    QTextStream(stdout) << before << ' ' << peakKiB() << ' ' << clock.elapsed() << ' ' << outcome
                        << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--measure")
        return measure(QString::fromLocal8Bit(argv[2]));

    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        QString path;
    };
    const QList<Case> cases{{"every day of a 100-year life", dir.filePath("life.csv")},
                            {"junk just under the limit", dir.filePath("junk8.csv")},
                            {"junk under the old 64 MiB limit", dir.filePath("junk63.csv")}};
    writeLife(cases[0].path, QDate::currentDate().addDays(-36501));
    writeJunk(cases[1].path, JournalCsv::MaxFileBytes - 200);
    writeJunk(cases[2].path, 63'000'000);

    QTextStream out(stdout);
    out << "| File | Size | Peak RSS before | Peak RSS after | Growth | Wall | Outcome |\n"
        << "| --- | ---: | ---: | ---: | ---: | ---: | --- |\n";
    for (const Case& c : cases) {
        QProcess child;
        // Each file is measured in a new process of this same program, so one file's peak cannot
        // carry into another's.
        child.start(QCoreApplication::applicationFilePath(), {"--measure", c.path});
        if (!child.waitForFinished(120000))
            qFatal("the measurement did not finish");
        const QStringList fields =
            QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(u' ');
        // KiB divided by 1024.
        const double before = fields.value(0).toDouble() / 1024;
        const double after = fields.value(1).toDouble() / 1024;
        out << "| " << c.name << " | " << QString::number(QFileInfo(c.path).size() / 1e6, 'f', 2)
            << " MB | " << QString::number(before, 'f', 1) << " MB | "
            << QString::number(after, 'f', 1) << " MB | " << QString::number(after - before, 'f', 1)
            << " MB | " << fields.value(2) << " ms | " << fields.mid(3).join(u' ') << " |\n";
    }
    return 0;
}
