// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The journal's actions in-process, on the real main window over a real
// bl.db of 0 to 100,000 days: a day added, a mark clicked, the marked days
// deleted, a marking answer naming 9,000 days and a forecast answer of 1,000
// lines, each with the events it leaves for the window to handle.
#include "app/application.h"
#include "app/tfmmain.h"
#include "bench/benchjournal.h"
#include "exchange/exchangesession.h"
#include "ui_tfmmain.h"
#include "widgets/messages.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace {

// Process CPU time in milliseconds, summed over all the process's threads: seconds times 1e3 plus
// nanoseconds over 1e6, so 2 s and 500,000 ns give 2000.5.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// One action's figures in milliseconds: the median process CPU time and the median elapsed wall
// time over its rounds.
struct Figure
{
    double cpu;
    double wall;
};

// Takes the values by copy so the sort leaves the caller's vector as it was; for an even count the
// upper middle is taken (four values give index 2), and an empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Runs prepare (untimed) and then the action (timed, with the events it
// posts), the given number of rounds; the medians of CPU and wall time.
Figure measure(int rounds, const std::function<void(int)>& prepare,
               const std::function<void(int)>& action)
{
    std::vector<double> cpu, wall;
    for (int round = 0; round < rounds; ++round) {
        prepare(round);
        // Events that prepare posted are handled here, before the clocks start, so they are not
        // charged to the action.
        QCoreApplication::processEvents();
        const double cpuStart = cpuMs();
        QElapsedTimer timer;
        timer.start();
        action(round);
        // The events the action posted are handled inside the timed span, so the work it leaves
        // for the window is part of its figure.
        QCoreApplication::processEvents();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(cpuMs() - cpuStart);
    }
    return {median(cpu), median(wall)};
}

// The marking answer as the exchange reports it, naming the newest days.
MarkingOutcome markingOutcome(int days)
{
    MarkingOutcome outcome;
    // A fixed percentage; only the list of days changes with the argument.
    outcome.percent = 70;
    for (const QString& date : BenchJournal::newestDates(days))
        outcome.days << QDate::fromString(date, Qt::ISODate);
    return outcome;
}

ForecastOutcome forecastOutcome(int lines)
{
    ForecastOutcome outcome;
    outcome.hasResult = true;
    for (int i = 0; i < lines; ++i)
        outcome.days.append({QDate(2031, 1, 1).addDays(i), i % 101});
    return outcome;
}

// Resident memory now, from /proc/self/statm.
double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident page count, so pages times the page size over 2^20
    // gives MiB: 25,600 pages of 4096 bytes are 100 MiB. If the file cannot be opened or has fewer
    // than two fields, 0 is returned.
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
}

// A server of the benchmark's own on 127.0.0.1 that answers every request
// at once with "RESULT=70", so a check or marking ends without a message.
class AnsweringServer : public QTcpServer
{
public:
    AnsweringServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so all of them
            // are taken.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Peeked rather than read: the bytes stay buffered until the whole request is
                    // there, and each readyRead looks again at everything received so far.
                    const QByteArray request = socket->peek(socket->bytesAvailable());
                    const qsizetype header = request.indexOf("\r\n\r\n");
                    if (header < 0)
                        return;
                    // The body length follows "Content-Length: " (16 characters) up to the next
                    // carriage return: for "Content-Length: 12\r" the mid call takes 2 characters
                    // and gives 12. Without the header the body counts as empty.
                    const qsizetype length = request.indexOf("Content-Length: ");
                    const qsizetype body =
                        length < 0
                            ? 0
                            : request.mid(length + 16, request.indexOf('\r', length) - length - 16)
                                  .toLongLong();
                    // The body starts 4 bytes after the blank line's start: with the blank line at
                    // 100 and a 12-byte body, 116 bytes are needed before answering.
                    if (request.size() < header + 4 + body)
                        return;
                    socket->readAll();
                    // The nine bytes of the body match the Content-Length given.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 9\r\nConnection: "
                                  "close\r\n\r\nRESULT=70");
                    socket->disconnectFromHost();
                });
                // Each socket deletes itself once the peer has gone, so nothing is kept per
                // request.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one; main reads it with serverPort() to
        // write the settings file.
        listen(QHostAddress::LocalHost);
    }
};

void report(const char* what, int days, const Figure& f)
{
    // One Markdown table row, with the figures to one decimal.
    std::printf("| %-34s | %7d | %8.1f | %8.1f |\n", what, days, f.cpu, f.wall);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the window is drawn offscreen; a platform the caller set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    SelvaneApplication app(argc, argv);
    int messages = 0;
    // Every message the window would show is counted and printed instead; any count above zero
    // turns the exit status into 1 at the end.
    Messages::setSink([&](Messages::Kind, const QString& text) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return true;
    });

    AnsweringServer answering;
    std::printf("| Action | Days | CPU ms (median) | Wall ms (median) |\n|---|---:|---:|---:|\n");
    for (const int days : {0, 10000, 36500, 100000}) {
        QTemporaryDir dir;
        if (!BenchJournal::seed(dir.path(), days, false)) {
            std::fprintf(stderr, "cannot seed %s\n", qPrintable(dir.path()));
            return 1;
        }
        QFile settings(dir.filePath(QStringLiteral("selvane.ini")));
        // The program's server address points at the answering server, so the check and marking
        // requests get their answer from it.
        const QByteArray server =
            "ServerAddress=http://127.0.0.1:" + QByteArray::number(answering.serverPort()) + "\r\n";
        if (!settings.open(QIODevice::WriteOnly) ||
            settings.write("[Settings]\r\nAgree=1\r\n" + server) < 0)
            return 1;
        settings.close();
        TfmMain window(ProgramPaths::forFolder(dir.path() + QLatin1Char('/')));
        window.show();
        window.form()->PageControl1->setCurrentIndex(2);
        // The shown window and the page change are handled before any timing starts.
        QCoreApplication::processEvents();
        QTableView* grid = window.form()->Grid1;
        // Seven rounds, so each median is the fourth value.
        const int rounds = 7;

        report("add a day", days,
               measure(
                   rounds, [](int) {},
                   [&](int round) {
                       // Each round adds a date 10 + round days past the newest day, so the seven
                       // rounds add seven different dates.
                       window.addDay(BenchJournal::newestDay().addDays(10 + round), 100);
                   }));
        report("mark click", days,
               measure(
                   rounds,
                   [&](int round) { grid->setCurrentIndex(grid->model()->index(round + 20, 2)); },
                   [&](int round) {
                       window.Grid1DBTableView1Column3PropertiesEditValueChanged(round + 20);
                   }));
        report("«Удалить» (one marked day)", days,
               measure(
                   rounds,
                   [&](int) {
                       // After a round's delete, row 30 holds another day, which is marked afresh;
                       // with 30 rows or fewer nothing is marked and the delete runs with no
                       // marked day.
                       if (grid->model()->rowCount() > 30 &&
                           grid->model()->index(30, 2).data(Qt::CheckStateRole) != Qt::Checked)
                           window.Grid1DBTableView1Column3PropertiesEditValueChanged(30);
                   },
                   [&](int) { window.btDelCheckedClick(); }));
        // A seventh of the days marked, spread over the whole journal: the
        // rows are put back and marked again before each round.
        if (days > 0) {
            // A copy of all journal rows, so each round below starts from the same days.
            window.store().execute(QStringLiteral("CREATE TABLE kept AS SELECT * FROM stat;"));
            report("«Удалить» (every seventh day marked)", days,
                   measure(
                       3,
                       [&](int) {
                           window.store().execute(QStringLiteral("DELETE FROM stat;"));
                           // The third column becomes 1 where the rowid is a multiple of 7 and 0
                           // elsewhere: with rowids 1 to 36,500, 5,214 days are marked.
                           window.store().execute(QStringLiteral(
                               "INSERT INTO stat SELECT date, level, rowid % 7 = 0 FROM kept;"));
                           // The window reads the rebuilt rows before the timed delete.
                           window.RefreshJournal();
                       },
                       [&](int) { window.btDelCheckedClick(); }));
            // The journal is put back as it was and the copy dropped, so the later actions see the
            // whole journal again.
            window.store().execute(QStringLiteral("DELETE FROM stat;"));
            window.store().execute(QStringLiteral("INSERT INTO stat SELECT * FROM kept;"));
            window.store().execute(QStringLiteral("DROP TABLE kept;"));
            window.RefreshJournal();
        }
        // The dialogs are closed as soon as they run, as «Отмена» or «Закрыть» would.
        const auto closeDialogSoon = [] {
            // The zero-delay timer is queued before the dialog opens and fires from the dialog's
            // own event loop, when it is the active modal widget; reject() ends that loop and the
            // click handler returns.
            QTimer::singleShot(0, [] {
                if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    dialog->reject();
            });
        };
        report("«Отмена» in the day dialog", days,
               measure(
                   rounds, [](int) {},
                   [&](int) {
                       closeDialogSoon();
                       window.btAddDateClick();
                   }));
        // Up to the request's handing over to the network; its answer is
        // waited for before the next round, outside the time.
        const auto waitForAnswer = [&](int) {
            // Used as the untimed preparation: it waits until the session is no longer busy,
            // waking at least every 100 ms.
            while (window.session().isBusy())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        };
        report("«Проверить», to the request leaving", days,
               measure(3, waitForAnswer, [&](int) { window.btCheckCompatimleClick(); }));
        report("«Отметить», to the request leaving", days,
               measure(3, waitForAnswer, [&](int) { window.btUnCompatClick(); }));
        // The last marking request's answer is awaited here, so it is not handled inside the
        // chart's timing.
        waitForAnswer(0);
        report("chart opened and closed", days,
               measure(
                   3, [](int) {},
                   [&](int) {
                       closeDialogSoon();
                       window.MJournalChartClick();
                   }));
        std::printf("| resident memory after the chart, MiB | %7d | %8.1f | |\n", days,
                    residentMiB());
        // How many of the 9,000 dates can name a journal day: none at 0 days, all 9,000 from
        // 10,000 days up.
        const int named = std::min(days, 9000);
        const MarkingOutcome marking = markingOutcome(9000);
        report(qPrintable(
                   QStringLiteral("marking answer, 9,000 dates (%1 in the journal)").arg(named)),
               days,
               measure(
                   3,
                   [&](int) {
                       // Every mark is cleared before each round, so the answer always starts from
                       // an unmarked journal.
                       window.store().execute(QStringLiteral("UPDATE stat SET chkbox=0;"));
                       window.RefreshJournal();
                   },
                   [&](int) { window.markingAnswer(marking); }));
        // Built once, outside the timing, so only the window's handling of it is measured.
        const ForecastOutcome forecast = forecastOutcome(1000);
        report("forecast answer, 1,000 lines", days,
               measure(
                   5, [](int) {}, [&](int) { window.forecastAnswer(forecast); }));
        report("re-read everything", days,
               measure(
                   3, [](int) {}, [&](int) { window.RefreshJournal(); }));
        std::printf("| resident memory after these, MiB | %7d | %8.1f | |\n", days, residentMiB());
    }
    if (messages) {
        // The figures are still printed above, but the exit status is 1.
        std::fprintf(stderr, "%d messages were shown: the figures are not the normal path\n",
                     messages);
        return 1;
    }
    return 0;
}
