// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalchartcolumns.h"

#include <algorithm>

ChartColumns::ChartColumns(int columns)
    : m_cells(size_t(std::max(columns, 0))), m_days(m_cells.size(), 0),
      m_levelSums(m_cells.size(), 0.0)
{
}

int ChartColumns::rowOf(int level)
{
    // Adding 12 before dividing by 25 picks the nearest row: 37 falls in row 1 (level 25), 38 in
    // row 2 (level 50).
    return std::clamp((std::clamp(level, 0, 100) + 12) / 25, 0, kRows - 1);
}

void ChartColumns::add(int column, int level, bool marked)
{
    if (column < 0 || column >= columns())
        return;
    Cell& cell = m_cells[size_t(column)][size_t(rowOf(level))];
    ++cell.count;
    // A marked day keeps the cell marked; m_largest is the fullest cell in any column.
    cell.marked = cell.marked || marked;
    m_largest = std::max(m_largest, cell.count);
    ++m_days[size_t(column)];
    m_levelSums[size_t(column)] += std::clamp(level, 0, 100);
}

double ChartColumns::meanLevel(int column) const
{
    const int count = m_days[size_t(column)];
    // An empty column reads as the middle level 50.
    return count ? m_levelSums[size_t(column)] / count : 50.0;
}
