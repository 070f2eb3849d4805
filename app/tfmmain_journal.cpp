// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The journal of the main window: the grid over the journal dataset, its
// refresh, and the writes that add, mark and delete days.
#include "app/tfmmain.h"
#include "base/apperror.h"
#include "base/daytext.h"
#include "journal/badday.h"
#include "journal/journalmodel.h"
#include "journal/levelbardelegate.h"
#include "store/localstore.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QShortcut>

void TfmMain::setupJournalGrid()
{
    m_journalModel = new JournalModel(this);
    QTableView* grid = ui->Grid1;
    grid->setModel(m_journalModel);
    grid->setItemDelegateForColumn(JournalModel::LevelColumn, new LevelBarDelegate(grid));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    QHeaderView* header = grid->horizontalHeader();
    header->setMinimumSectionSize(24);
    header->setSectionsClickable(false);
    header->setSectionResizeMode(JournalModel::DateColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(JournalModel::LevelColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(JournalModel::MarkColumn, QHeaderView::Fixed);
    header->resizeSection(JournalModel::MarkColumn, 40);

    // The selection is shown only while the grid has the focus.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Base));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Text));
    grid->setPalette(palette);

    connectGuarded(m_journalModel, &JournalModel::unusualDayCountChanged, this,
                   &TfmMain::showUnusualDayCount);
    connectGuarded(m_journalModel, &JournalModel::markClicked, this, [this](int row) {
        // The check box takes the press from the view: make its cell current,
        // as a click on any other cell does.
        ui->Grid1->setCurrentIndex(m_journalModel->index(row, JournalModel::MarkColumn));
        Grid1DBTableView1Column3PropertiesEditValueChanged(row);
    });

    // Space toggles the current row's mark, whichever cell of the row is current.
    auto* space =
        new QShortcut(QKeySequence(Qt::Key_Space), grid, nullptr, nullptr, Qt::WidgetShortcut);
    connectGuarded(space, &QShortcut::activated, this, [this] {
        const QModelIndex current = ui->Grid1->currentIndex();
        if (current.isValid())
            Grid1DBTableView1Column3PropertiesEditValueChanged(current.row());
    });
}

int TfmMain::unusualDayCount()
{
    ensureJournalRead();
    return m_journalModel->unusualDayCount();
}

void TfmMain::ensureJournalRead()
{
    if (m_journalPending)
        RefreshJournal();
}

void TfmMain::showUnusualDayCount(int count)
{
    // The check needs 3 unusual days, the marking 4, and both an account.
    const bool account = hasAccount();
    ui->btCheckCompatimle->setEnabled(account && count >= 3);
    ui->btUnCompat->setEnabled(account && count >= 4);
}

QString TfmMain::currentJournalDate() const
{
    const QModelIndex current = ui->Grid1->currentIndex();
    return current.isValid() ? m_journalModel->dateText(current.row()) : QString();
}

void TfmMain::showJournalDate(const QString& date)
{
    // The day that was current, or the newest one when it is gone.
    if (m_journalModel->rowCount() == 0)
        return;
    const int row = std::max(m_journalModel->rowOf(date), 0);
    QItemSelectionModel* selection = ui->Grid1->selectionModel();
    if (selection->currentIndex().row() == row)
        return;
    selection->setCurrentIndex(m_journalModel->index(row, JournalModel::DateColumn),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

namespace {

// A re-read resets the grid's model, which drops the view's scroll position
// and current cell, and a removal may take the current row away; the next
// click would then land on another day. This keeps the view where it was for
// the life of the change.
class GridPlace
{
public:
    explicit GridPlace(QTableView* grid)
        : m_grid(grid), m_scroll(grid->verticalScrollBar()->value()),
          m_column(std::max(grid->currentIndex().column(), 0)), m_autoScroll(grid->hasAutoScroll())
    {
        m_grid->setAutoScroll(false);
    }
    ~GridPlace()
    {
        const QModelIndex current = m_grid->currentIndex();
        if (current.isValid() && current.column() != m_column)
            m_grid->selectionModel()->setCurrentIndex(current.siblingAtColumn(m_column),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        m_grid->doItemsLayout();
        m_grid->verticalScrollBar()->setValue(m_scroll);
        m_grid->setAutoScroll(m_autoScroll);
    }
    GridPlace(const GridPlace&) = delete;
    GridPlace& operator=(const GridPlace&) = delete;

private:
    QTableView* m_grid;
    int m_scroll;
    int m_column;
    bool m_autoScroll;
};

} // namespace

void TfmMain::RefreshJournal()
{
    m_journalPending = false;
    const GridPlace place(ui->Grid1);
    try {
        const QString currentDate = currentJournalDate();
        m_journalChanges = -1;
        m_journalModel->reload(LocalStore::readJournal(DB1));
        noteJournalInSync();
        showUnusualDayCount(m_journalModel->unusualDayCount());
        showJournalDate(currentDate);
    } catch (const AppError& e) {
        Messages::error(e.message(), e.details());
    }
}

bool TfmMain::journalInSync()
{
    try {
        return m_journalChanges >= 0 && LocalStore::changeCounter(DB1) == m_journalChanges;
    } catch (const AppError&) {
        return false;
    }
}

void TfmMain::noteJournalInSync()
{
    try {
        m_journalChanges = LocalStore::changeCounter(DB1);
    } catch (const AppError&) {
        m_journalChanges = -1;
    }
}

void TfmMain::btAddDateClick()
{
    bool accepted = false;
    QDate day;
    int level = 0;
    {
        TfmBadDay dialog([this] { return ui->edBD->dateTime(); }, this);
        dialog.edBadDay()->setDate(m_settings.lastDate(QDate::currentDate()));
        accepted = dialog.exec() == QDialog::Accepted;
        day = dialog.day();
        level = dialog.level();
    }
    // The grid is read again only when bl.db may hold what it does not show:
    // after a failed write, or when something else wrote to bl.db meanwhile.
    if (accepted ? !addDay(day, level) : !journalInSync())
        RefreshJournal();
}

bool TfmMain::addDay(const QDate& day, int level)
{
    ensureJournalRead();
    const QString date = DayText::format(day);
    if (!Messages::attempt([&] { m_local.storeDay(date, level); }))
        return false;
    m_journalModel->storeDay(date, level);
    noteJournalInSync();
    // The day is stored already; a settings file that cannot be written
    // only costs the preset of the next entry.
    Messages::attempt([&] { m_settings.writeLastDate(day); });
    return true;
}

void TfmMain::Grid1DBTableView1Column3PropertiesEditValueChanged(int row)
{
    if (row < 0 || row >= m_journalModel->rowCount())
        return;
    // The click made the row current; its mark is the stored one, so toggle from that.
    const bool marked = !m_journalModel->isMarked(row);
    if (Messages::attempt([&] { m_local.setMark(m_journalModel->dateText(row), marked); })) {
        m_journalModel->setMarked(row, marked);
        noteJournalInSync();
    } else {
        RefreshJournal();
    }
}

void TfmMain::btDelCheckedClick()
{
    ensureJournalRead();
    if (!Messages::attempt([&] { m_local.deleteMarkedDays(); })) {
        RefreshJournal();
        return;
    }
    const GridPlace place(ui->Grid1);
    const QString currentDate = currentJournalDate();
    m_journalModel->removeMarked();
    noteJournalInSync();
    showJournalDate(currentDate);
}

void TfmMain::StoreStatDay(const QString& date, const QString& level)
{
    Messages::attempt([&] { m_local.storeDay(date, level); });
}

void TfmMain::MarkStatDay(const QString& date)
{
    markJournalDays({date});
}

void TfmMain::markJournalDays(const QStringList& dates)
{
    ensureJournalRead();
    if (Messages::attempt([&] { m_local.markDays(dates); })) {
        m_journalModel->markDays(dates);
        noteJournalInSync();
    } else {
        RefreshJournal();
    }
}
