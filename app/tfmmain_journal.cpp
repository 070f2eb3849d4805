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
#include "widgets/messages.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QShortcut>

void TfmMain::setupJournalGrid()
{
    m_journalModel = new JournalModel(Query1, this);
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

    // The grid's current row and the dataset's current row are one and the same.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    Query1.setCurrentRow(current.row());
            });
    connect(&Query1, &Dataset::currentRowChanged, this, &TfmMain::syncJournalCursorToGrid);
    connect(&Query1, &Dataset::reset, this, &TfmMain::syncJournalCursorToGrid);
    connect(m_journalModel, &JournalModel::markClicked, this, [this](int row) {
        // The check box takes the press from the view: make its cell current,
        // as a click on any other cell does.
        ui->Grid1->setCurrentIndex(m_journalModel->index(row, JournalModel::MarkColumn));
        Grid1DBTableView1Column3PropertiesEditValueChanged(row);
    });

    // Space toggles the current row's mark, whichever cell of the row is current.
    auto* space =
        new QShortcut(QKeySequence(Qt::Key_Space), grid, nullptr, nullptr, Qt::WidgetShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        const QModelIndex current = ui->Grid1->currentIndex();
        if (current.isValid())
            Grid1DBTableView1Column3PropertiesEditValueChanged(current.row());
    });
}

void TfmMain::syncJournalCursorToGrid()
{
    if (m_journalModel->rowCount() == 0)
        return;
    const int row = Query1.currentRow();
    QItemSelectionModel* selection = ui->Grid1->selectionModel();
    if (selection->currentIndex().row() == row)
        return;
    selection->setCurrentIndex(m_journalModel->index(row, JournalModel::DateColumn),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

namespace {

// A refresh resets the grid's model, which drops the view's scroll position
// and current cell; the next click would then land on another day. This keeps
// the view where it was for the life of the refresh.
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
    const GridPlace place(ui->Grid1);
    try {
        QString currentDate;
        if (Query1.isOpen() && !Query1.isEmpty() && !Query1.eof())
            currentDate = Query1.fieldText(QStringLiteral("date"));

        m_unusualDayCount = LocalStore::unusualDayCount(DB1);
        ui->btCheckCompatimle->setEnabled(m_unusualDayCount >= 3);
        ui->btUnCompat->setEnabled(m_unusualDayCount >= 4);

        // Reopening replaces the rows in one go: the grid is reset once.
        LocalStore::openJournal(Query1);
        if (!currentDate.isEmpty())
            Query1.locate(QStringLiteral("date"), currentDate);
        syncJournalCursorToGrid();
    } catch (const AppError& e) {
        Messages::error(e.message());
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
    if (accepted && Messages::attempt([&] { m_local.storeDay(DayText::format(day), level); })) {
        // The day is stored already; a settings file that cannot be written
        // only costs the preset of the next entry.
        Messages::attempt([&] { m_settings.writeLastDate(day); });
    }
    RefreshJournal();
}

void TfmMain::Grid1DBTableView1Column3PropertiesEditValueChanged(int row)
{
    // The click made the row current; its mark is the stored one, so toggle from that.
    Messages::attempt([&] {
        Query1.setCurrentRow(row);
        // A mark never set (NULL) is no mark.
        const bool marked = !Query1.fieldIsNull(QStringLiteral("chkbox")) &&
                            Query1.fieldInt(QStringLiteral("chkbox")) != 0;
        m_local.setMark(Query1.fieldText(QStringLiteral("date")), !marked);
    });
    RefreshJournal();
}

void TfmMain::btDelCheckedClick()
{
    Messages::attempt([&] { m_local.deleteMarkedDays(); });
    RefreshJournal();
}

void TfmMain::StoreStatDay(const QString& date, const QString& level)
{
    Messages::attempt([&] { m_local.storeDay(date, level); });
}

void TfmMain::MarkStatDay(const QString& date)
{
    Messages::attempt([&] { m_local.setMark(date, true); });
    RefreshJournal();
}
