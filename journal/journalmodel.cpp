// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalmodel.h"

#include <algorithm>

// The table is flat, so a valid parent asks for children, which no row has.
int JournalModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_journal.days.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const
{
    // An index past the last row gets an empty value instead of reading beyond the vector.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const JournalDay& day = m_journal.days[size_t(index.row())];
    switch (index.column()) {
    case DateColumn:
        return role == Qt::DisplayRole ? QVariant(m_journal.dateText(day.key)) : QVariant();
    case LevelColumn:
        // A day without a level reads as 0 here, while levelText gives a null text for the same
        // day.
        return role == Qt::DisplayRole ? QVariant(day.hasLevel() ? day.level : 0) : QVariant();
    case MarkColumn:
        // Only a Marked day shows as checked; isMarked counts any mark other than Clear as set.
        if (role == Qt::CheckStateRole)
            return day.mark == JournalDay::Marked ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    return {};
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return QStringLiteral("Дата");
    case LevelColumn:
        return QStringLiteral("Уровень везения");
    // The mark column has no title.
    default:
        return QString();
    }
}

Qt::ItemFlags JournalModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == MarkColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool JournalModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    // The value is ignored and no row changes here: the click is only reported, and the handler
    // applies the new mark later through setMarked. Returning true tells the view the edit was
    // taken.
    if (role != Qt::CheckStateRole || index.column() != MarkColumn)
        return false;
    emit markClicked(index.row());
    return true;
}

void JournalModel::reload(JournalDays journal)
{
    beginResetModel();
    m_journal = std::move(journal);
    endResetModel();
    // The count is taken after the reset; setUnusual signals only if it differs from the previous
    // one.
    setUnusual(int(std::count_if(m_journal.days.begin(), m_journal.days.end(),
                                 [](const JournalDay& day) { return day.isUnusual(); })));
}

bool JournalModel::newer(std::int32_t a, std::int32_t b) const
{
    // Day numbers sort as their texts do; a date that is no day compares by text.
    if (a >= 0 && b >= 0)
        return a > b;
    // For example a=5, b=3 gives true, so day 5 sorts above day 3; as soon as either key is
    // negative, both compare as date texts.
    return m_journal.dateText(a) > m_journal.dateText(b);
}

int JournalModel::insertionRow(std::int32_t key) const
{
    const auto& days = m_journal.days;
    // This needs the rows in newest-first order as newer defines it. For keys 30, 20, 10 it
    // returns 1 for key 20 (its own row) and 1 for key 25 (where it would go).
    const auto at = std::partition_point(
        days.begin(), days.end(), [&](const JournalDay& day) { return newer(day.key, key); });
    return int(at - days.begin());
}

int JournalModel::rowOf(const QString& date) const
{
    // The key is computed on an empty JournalDays, so m_journal is left untouched.
    JournalDays probe;
    const std::int32_t key = probe.keyOf(date);
    if (key < 0) {
        // Negative keys are not ordered by number, so such a date is found by comparing texts row
        // by row.
        for (size_t row = 0; row < m_journal.days.size(); ++row)
            if (m_journal.days[row].key < 0 && m_journal.dateText(m_journal.days[row].key) == date)
                return int(row);
        return -1;
    }
    const int row = insertionRow(key);
    // The insertion row is the date's row only if the day there has the same key.
    return row < rowCount() && m_journal.days[size_t(row)].key == key ? row : -1;
}

void JournalModel::storeDay(const QString& date, int level)
{
    // The new level with the mark cleared, keyed through m_journal.
    const JournalDay stored{m_journal.keyOf(date), level, JournalDay::Clear};
    // Counted as an insert first; if the day replaces a row, the old row's unusual status is taken
    // back out below.
    int unusual = m_unusual + (stored.isUnusual() ? 1 : 0);
    const int row = insertionRow(stored.key);
    auto& days = m_journal.days;
    if (row < rowCount() &&
        (days[size_t(row)].key == stored.key || (stored.key < 0 && dateText(row) == date))) {
        unusual -= days[size_t(row)].isUnusual() ? 1 : 0;
        days[size_t(row)] = stored;
        // The whole row is reported changed, from the date to the mark.
        emit dataChanged(index(row, DateColumn), index(row, MarkColumn));
    } else {
        // Inserting at the found row keeps the newest-first order.
        beginInsertRows({}, row, row);
        days.insert(days.begin() + row, stored);
        endInsertRows();
    }
    setUnusual(unusual);
}

void JournalModel::setMarked(int row, bool marked)
{
    if (row < 0 || row >= rowCount())
        return;
    m_journal.days[size_t(row)].mark = marked ? JournalDay::Marked : JournalDay::Clear;
    const QModelIndex cell = index(row, MarkColumn);
    // Only the check state of that one cell changes.
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

void JournalModel::markDays(const QStringList& dates)
{
    // One signal covers the span from the first to the last found row, including unchanged rows
    // between them. Rows 2 and 7 give a single update over 2..7, and dates not in the journal are
    // skipped.
    int first = rowCount();
    int last = -1;
    for (const QString& date : dates) {
        const int row = rowOf(date);
        if (row < 0)
            continue;
        m_journal.days[size_t(row)].mark = JournalDay::Marked;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    if (last >= 0)
        emit dataChanged(index(first, MarkColumn), index(last, MarkColumn), {Qt::CheckStateRole});
}

void JournalModel::removeMarked()
{
    auto& days = m_journal.days;
    const auto marked = [](const JournalDay& day) { return day.mark == JournalDay::Marked; };
    int unusual = m_unusual;
    int runs = 0;
    // A run starts at a marked row whose row above is not marked: marks on rows 0, 1 and 4 make 2
    // runs.
    for (size_t row = 0; row < days.size(); ++row)
        runs += marked(days[row]) && (row == 0 || !marked(days[row - 1])) ? 1 : 0;
    // Each removal moves the rows behind it: beyond a few dozen runs one pass
    // and one reset cost less than thousands of removals.
    if (runs > 64) {
        beginResetModel();
        // Counted before the erase, while the marked rows are still there.
        unusual -= int(std::count_if(days.begin(), days.end(), [&](const JournalDay& day) {
            return marked(day) && day.isUnusual();
        }));
        days.erase(std::remove_if(days.begin(), days.end(), marked), days.end());
        endResetModel();
        setUnusual(unusual);
        return;
    }
    // From the end, so that the rows of a run still have the numbers the view knows.
    int row = rowCount() - 1;
    while (row >= 0) {
        if (!marked(days[size_t(row)])) {
            --row;
            continue;
        }
        // The inner loop walks up to the run's first row and leaves row on the row above it, or
        // -1. Marks on rows 3..5 remove 3..5, and the scan goes on from row 2.
        const int last = row;
        while (row >= 0 && marked(days[size_t(row)])) {
            unusual -= days[size_t(row)].isUnusual() ? 1 : 0;
            --row;
        }
        beginRemoveRows({}, row + 1, last);
        days.erase(days.begin() + row + 1, days.begin() + last + 1);
        endRemoveRows();
    }
    // One signal after all removals, and none if the count is unchanged.
    setUnusual(unusual);
}

QString JournalModel::dateText(int row) const
{
    // at() throws on a row out of range, unlike data, which returns an empty value.
    return m_journal.dateText(m_journal.days.at(size_t(row)).key);
}

QString JournalModel::levelText(int row) const
{
    const JournalDay& day = m_journal.days.at(size_t(row));
    return day.hasLevel() ? QString::number(day.level) : QString();
}

bool JournalModel::isMarked(int row) const
{
    // Any mark other than Clear counts, unlike the check box drawn by data.
    return m_journal.days.at(size_t(row)).mark != JournalDay::Clear;
}

void JournalModel::setUnusual(int count)
{
    if (count == m_unusual)
        return;
    m_unusual = count;
    emit unusualDayCountChanged(count);
}
