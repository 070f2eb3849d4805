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
#include <QGroupBox>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <optional>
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

    // The copies also on the account page: the pages after it are closed
    // while there is no account, and a restore may leave none.
    auto* copies = new QGroupBox(QStringLiteral("Резервная копия журнала"), ui->cxTabSheet2);
    copies->setObjectName(QStringLiteral("grBackup"));
    copies->setStyle(ui->grPersonal->style());
    copies->setGeometry(7, 200, 463, 55);
    copies->setFont(font());
    const auto button = [this, copies](const char* name, const QString& caption, int x,
                                       void (TfmMain::*slot)()) {
        auto* pushButton = new QPushButton(caption, copies);
        pushButton->setObjectName(QLatin1String(name));
        pushButton->setGeometry(x, 20, 168, 25);
        pushButton->setFont(font());
        connectGuarded(pushButton, &QPushButton::clicked, this, slot);
    };
    button("btSaveBackup", QStringLiteral("Сохранить копию…"), 60, &TfmMain::MSaveBackupClick);
    button("btRestoreBackup", QStringLiteral("Восстановить из копии…"), 244,
           &TfmMain::MRestoreBackupClick);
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

namespace {

// The reading of a file, with a progress window when it takes more than a
// moment; nothing, when the user stops it.
std::optional<JournalCsv::Reading> readWithProgress(const QString& path, const QDateTime& birth,
                                                    QWidget* parent)
{
    const QByteArray bytes = JournalCsv::readFile(path);
    QProgressDialog progress(QStringLiteral("Чтение файла «%1»…").arg(native(path)),
                             QStringLiteral("Отмена"), 0, 1000, parent);
    progress.setWindowTitle(QStringLiteral("Загрузка журнала"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoReset(false);
    JournalCsv::Reading reading =
        JournalCsv::read(bytes, birth, QDate::currentDate(), [&](qint64 done, qint64 total) {
            // Once shown, the window-modal dialog handles its events here,
            // its cancel button among them; the window waits behind it.
            progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
            return !progress.wasCanceled();
        });
    if (reading.cancelled)
        return std::nullopt;
    return reading;
}

} // namespace

void TfmMain::loadJournalFromFile(const QString& path)
{
    bool stored = false;
    Messages::attempt([&] {
        const std::optional<JournalCsv::Reading> reading =
            readWithProgress(path, ui->edBD->dateTime(), this);
        if (!reading)
            return;
        const QString errors = JournalCsv::firstRefusals(*reading);
        const QString errorsPart =
            errors.isEmpty() ? QString() : QStringLiteral("\n\nСтроки с ошибками:\n") + errors;
        if (!reading->failure.isEmpty())
            throw AppError(reading->failure + errorsPart);
        const QString question =
            QStringLiteral("Загрузить журнал из файла «%1»:\n%2?%3")
                .arg(native(path),
                     JournalCsv::summary(JournalCsv::plan(*reading, LocalStore::journalDays(DB1))),
                     errorsPart);
        if (!Messages::confirm(question))
            return;
        m_local.storeDays(reading->days);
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
        const QString account = Backup::accountChange(LocalStore::birthday(DB1), contents);
        if (!Messages::confirm(
                QStringLiteral("Заменить журнал, прогноз и учетную запись содержимым копии «%1» "
                               "(дней в журнале: %2)?%3\nТекущие данные будут сохранены в «%4».")
                    .arg(native(path))
                    .arg(contents.journal.size())
                    .arg(account.isEmpty() ? QString() : u'\n' + account, native(safety))))
            return;
        Backup::saveAutomatic(m_paths.database(), safety);
        m_local.replaceContents(contents);
        restored = true;
    });
    if (restored)
        showStoredContents();
}

void TfmMain::showStoredContents()
{
    RefreshJournal();
    loadAccount();
    if (!hasAccount()) {
        ui->prCompatible->setValue(0);
        setAccountPresent(false);
        // The pages after the account's need one: show where it is made.
        if (ui->PageControl1->currentIndex() > 1)
            ui->PageControl1->setCurrentIndex(1);
    }
    ReloadForecast();
}
