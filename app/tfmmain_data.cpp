// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The journal's chart, files and copies: the grid's context menu, the chart
// (also on a double-click of the compatibility bar), the CSV export and
// import, and the backups of bl.db with their restore.
#include "app/tfmmain.h"
#include "base/apperror.h"
#include "base/daytext.h"
#include "journal/journalchartdialog.h"
#include "journal/journalcsv.h"
#include "journal/journalmodel.h"
#include "store/backup.h"
#include "store/localstore.h"
#include "ui_tfmmain.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QStandardPaths>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const QString kCsvFilter = QStringLiteral("Журнал CSV (*.csv);;Все файлы (*)");
const QString kBackupFilter = QStringLiteral("Резервная копия (*.db);;Все файлы (*)");

// The user's own copy goes where the user keeps documents, under a name the
// automatic copies never take: bl.db's folder is the program's.
QString proposedBackupPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return QDir(folder).filePath(
        QDate::currentDate().toString(QStringLiteral("'журнал-'yyyy-MM-dd'.db'")));
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Calls back on a double-click of the watched widget.
class DoubleClickFilter : public QObject
{
public:
    DoubleClickFilter(QWidget* watched, std::function<void()> onDoubleClick)
        : QObject(watched), m_onDoubleClick(std::move(onDoubleClick))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        // An event filter, like a slot, must not let an exception into Qt.
        Messages::guarded(m_onDoubleClick);
        return true;
    }

private:
    std::function<void()> m_onDoubleClick;
};

} // namespace

void TfmMain::setupDataMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("JournalMenu"));
    const auto item = [this, menu](const char* name, const QString& caption,
                                   void (TfmMain::*slot)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        connectGuarded(action, &QAction::triggered, this, slot);
    };
    item("MJournalChart", QStringLiteral("График журнала"), &TfmMain::MJournalChartClick);
    menu->addSeparator();
    item("MSaveJournal", QStringLiteral("Сохранить журнал в файл…"), &TfmMain::MSaveJournalClick);
    item("MLoadJournal", QStringLiteral("Загрузить журнал из файла…"), &TfmMain::MLoadJournalClick);
    menu->addSeparator();
    item("MSaveBackup", QStringLiteral("Сохранить резервную копию…"), &TfmMain::MSaveBackupClick);
    item("MRestoreBackup", QStringLiteral("Восстановить из копии…"), &TfmMain::MRestoreBackupClick);
    QTableView* grid = ui->Grid1;
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connectGuarded(
        grid, &QWidget::customContextMenuRequested, this,
        [grid, menu](const QPoint& pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });
    new DoubleClickFilter(ui->prCompatible, [this] { MJournalChartClick(); });
}

namespace {

// The chart of a long journal builds many small blocks that are all freed
// when it closes, but the C library keeps the pages for later: give them
// back, or the program stays as large as the chart made it.
void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

void TfmMain::MJournalChartClick()
{
    Messages::attempt([&] {
        QList<std::pair<QDate, int>> forecast;
        for (const ForecastMap::Entry& entry : m_forecastMap.entries())
            forecast.append({DayText::parse(entry.date), entry.level});
        // The journal the grid already holds, so opening reads nothing; the
        // cycle counts from the account's birth date, none without an account.
        if (!journalInSync())
            RefreshJournal();
        const QString birthday = LocalStore::birthday(DB1);
        const QDate birth = birthday.isNull() ? QDate() : ui->edBD->date();
        JournalChartDialog dialog(journalPoints(m_journalModel->journal()), birth, forecast, this);
        dialog.exec();
    });
    releaseFreedMemory();
}

void TfmMain::MSaveJournalClick()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить журнал в файл"),
        QDir::home().filePath(QStringLiteral("журнал.csv")), kCsvFilter);
    if (!path.isEmpty())
        saveJournalToFile(path);
}

void TfmMain::MLoadJournalClick()
{
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Загрузить журнал из файла"), QDir::homePath(), kCsvFilter);
    if (!path.isEmpty())
        loadJournalFromFile(path);
}

void TfmMain::MSaveBackupClick()
{
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Сохранить резервную копию"), proposedBackupPath(), kBackupFilter);
    if (!path.isEmpty())
        saveBackup(path);
}

void TfmMain::MRestoreBackupClick()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Восстановить из копии"),
                                                      m_paths.folder, kBackupFilter);
    if (!path.isEmpty())
        restoreBackup(path);
}

void TfmMain::saveJournalToFile(const QString& path)
{
    Messages::attempt(
        [&] { JournalCsv::writeFile(path, JournalCsv::write(LocalStore::journalDays(DB1))); });
}

void TfmMain::loadJournalFromFile(const QString& path)
{
    bool stored = false;
    Messages::attempt([&] {
        const JournalCsv::Reading reading =
            JournalCsv::read(JournalCsv::readFile(path), ui->edBD->dateTime());
        const QString errors = JournalCsv::firstRefusals(reading.refused);
        const QString errorsPart =
            errors.isEmpty() ? QString() : QStringLiteral("\n\nСтроки с ошибками:\n") + errors;
        if (!reading.failure.isEmpty())
            throw AppError(reading.failure + errorsPart);
        QSet<QString> dates;
        for (const JournalRecord& day : LocalStore::journalDays(DB1))
            dates.insert(day.date);
        const QString question =
            QStringLiteral("Загрузить журнал из файла «%1»:\n%2?%3")
                .arg(native(path), JournalCsv::summary(JournalCsv::plan(reading, dates)),
                     errorsPart);
        if (!Messages::confirm(question))
            return;
        m_local.storeDays(reading.days);
        stored = true;
    });
    if (stored)
        RefreshJournal();
}

void TfmMain::saveBackup(const QString& path)
{
    if (Messages::attempt([&] { Backup::save(m_paths.database(), path); }))
        Messages::information(
            QStringLiteral("Резервная копия сохранена в файл «%1».").arg(native(path)));
}

void TfmMain::restoreBackup(const QString& path)
{
    bool restored = false;
    Messages::attempt([&] {
        const StoreContents contents = Backup::read(path);
        const QString safety =
            Backup::automaticName(m_paths.database(), QDateTime::currentDateTime());
        if (!Messages::confirm(
                QStringLiteral("Заменить журнал, прогноз и учетную запись содержимым копии «%1» "
                               "(дней в журнале: %2)?\nТекущие данные будут сохранены в «%3».")
                    .arg(native(path))
                    .arg(contents.journal.size())
                    .arg(native(safety))))
            return;
        Backup::saveAutomatic(m_paths.database(), safety);
        m_local.replaceContents(contents);
        restored = true;
    });
    if (!restored)
        return;
    RefreshJournal();
    loadAccount();
    if (Query2.isOpen() && Query2.isEmpty())
        setAccountPresent(false);
    ReloadForecast();
}
