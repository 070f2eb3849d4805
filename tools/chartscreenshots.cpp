// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Renders the journal's chart and the import's summary into PNG files for
// the README:
//   selvane_chartscreenshots <output folder>
// Journals drawn from a 28-day cycle: 60 days, every day of ten years and
// every day of a hundred years, each over time and by phase. It works in a temporary program
// folder, never on the user's files.
#include "app/application.h"
#include "app/tfmmain.h"
#include "base/datetimetext.h"
#include "base/daytext.h"
#include "journal/journalchartdialog.h"
#include "store/localstore.h"
#include "store/schema.h"
#include "store/storeexecutor.h"
#include "theory/theory.h"
#include "ui_tfmmain.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <random>

namespace {

constexpr double kPeriod = 28;

// Days of a cycle with a little noise, oldest first; every `every`-th day
// from `first` on, `count` of them, the levels the dialog can enter.
QList<JournalRecord> cycleJournal(const QDate& birth, int first, int every, int count)
{
    std::mt19937 engine(7);
    std::normal_distribution<double> noise(0, 18);
    QList<JournalRecord> days;
    for (int i = 0; i < count; ++i) {
        const int t = first + i * every;
        const double level = Theory::theoryLevel(t, kPeriod) + noise(engine);
        const int rounded = std::clamp(int(std::lround(level / 25)) * 25, 0, 100);
        days.append({DayText::format(birth.addDays(t)), QString::number(rounded), i % 23 == 5});
    }
    return days;
}

QList<std::pair<QDate, int>> forecastOf(const QDate& birth)
{
    QList<std::pair<QDate, int>> forecast;
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    for (const Theory::ForecastDay& day :
         Theory::forecast(int(birth.daysTo(first)), first.daysInMonth(), kPeriod))
        forecast.append({birth.addDays(day.t), day.level});
    return forecast;
}

// The dialog once its fit has arrived, over time and by phase.
void saveChart(const QList<JournalRecord>& days, const QDate& birth, const QString& name,
               const QDir& out)
{
    JournalChartDialog dialog(journalPoints(days), birth, forecastOf(birth));
    dialog.show();
    while (dialog.fitting())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    dialog.grab().save(out.filePath(name + QStringLiteral(".png")));
    dialog.findChild<QPushButton*>(QStringLiteral("btPhaseView"))->click();
    QCoreApplication::processEvents();
    dialog.grab().save(out.filePath(name + QStringLiteral("-phase.png")));
}

} // namespace

int main(int argc, char** argv)
{
    SelvaneApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

    // Sixty days, one every eleven days, up to today.
    const QDate birth(1980, 5, 15);
    const int age = int(birth.daysTo(QDate::currentDate()));
    saveChart(cycleJournal(birth, age - 59 * 11 - 1, 11, 60), birth, QStringLiteral("chart-60"),
              out);
    // Every day of the last ten years.
    saveChart(cycleJournal(birth, age - 3650, 1, 3650), birth, QStringLiteral("chart-3650"), out);
    // A whole life: every day of a hundred years.
    const QDate old = QDate::currentDate().addDays(-36501);
    saveChart(cycleJournal(old, 1, 1, 36500), old, QStringLiteral("chart-36500"), out);

    // The import's summary, as the real confirmation shows it.
    QTemporaryDir dir;
    const ProgramPaths paths = ProgramPaths::forFolder(dir.path() + QLatin1Char('/'));
    {
        QFile settings(paths.settingsFile);
        if (settings.open(QIODevice::WriteOnly))
            settings.write("[Settings]\r\nAgree=1\r\n");
        StoreExecutor executor;
        executor.open(paths.database());
        Schema::createMissingTables(executor);
        LocalStore store(executor);
        store.replaceAccount(DateTimeText::formatDateTime(QDateTime(birth, QTime(10, 30))));
        store.storeDays(cycleJournal(birth, age - 400, 20, 15));
        QFile csv(dir.filePath(QStringLiteral("журнал.csv")));
        if (csv.open(QIODevice::WriteOnly))
            csv.write("date;level;mark\r\n" + DayText::format(birth.addDays(age - 400)).toLatin1() +
                      ";100;0\r\n2019-03-08;0;0\r\n2019-03-09;100;1\r\n2019-03-10;60;0\r\n"
                      "15.05.1980;0;0\r\n2019-03-08;100;0\r\n2020-02-30;50;0\r\n");
    }
    TfmMain window(paths);
    window.show();
    QTimer::singleShot(300, [&] {
        QTimer::singleShot(300, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->grab().save(out.filePath(QStringLiteral("import-summary.png")));
                box->close();
            }
        });
        window.loadJournalFromFile(dir.filePath(QStringLiteral("журнал.csv")));
        app.quit();
    });
    return app.exec();
}
