// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "store/journaldays.h"

#include <QAbstractTableModel>

// The journal grid's rows: date, level, mark, newest first, kept in memory as
// typed rows. The whole journal is read once (start-up, or whatever replaces
// it); after that each write the program makes is applied to the rows in
// place, so one change is one row inserted, changed or removed. The mark
// column is checkable, but a click only reports the row: the handler stores
// the toggled mark and then applies it here.
class JournalModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        DateColumn,
        LevelColumn,
        MarkColumn,
        ColumnCount
    };

    explicit JournalModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Replaces every row (one reset).
    void reload(JournalDays journal);
    // A stored day: replaces the row of its date (level new, mark cleared) or
    // inserts it in date order.
    void storeDay(const QString& date, int level);
    void setMarked(int row, bool marked);
    // Marks the rows of the dates that are in the journal, in one update.
    void markDays(const QStringList& dates);
    // Removes the marked rows, one removal per run of neighbouring rows.
    void removeMarked();

    // The row of a date; -1 when the journal has none.
    int rowOf(const QString& date) const;
    QString dateText(int row) const;
    // The level as stored; a null text for a day without one.
    QString levelText(int row) const;
    // Any mark other than 0 or none counts as set, so a toggle clears it.
    bool isMarked(int row) const;
    int unusualDayCount() const { return m_unusual; }
    // The typed rows, newest first, for whatever writes the whole journal out.
    const JournalDays& journal() const { return m_journal; }

signals:
    void markClicked(int row);
    void unusualDayCountChanged(int count);

private:
    // Where a key belongs in the newest-first order.
    int insertionRow(std::int32_t key) const;
    bool newer(std::int32_t a, std::int32_t b) const;
    void setUnusual(int count);

    JournalDays m_journal;
    int m_unusual = 0;
};
