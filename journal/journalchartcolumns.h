// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <cstddef>
#include <vector>

// What falls on each narrow column of the chart, counted by level row
// (0, 25, 50, 75, 100; another level counts in the nearest row), with
// whether a marked day is among them and the mean level of the column.
// A long journal is drawn from this instead of one glyph per day, so a
// column of a hundred days reads as how many of each level it holds.
class ChartColumns
{
public:
    static constexpr int kRows = 5;
    struct Cell
    {
        int count = 0;
        bool marked = false;
    };

    explicit ChartColumns(int columns);
    static int rowOf(int level);
    static int levelOf(int row) { return row * 25; }

    // A day outside the columns is left out.
    void add(int column, int level, bool marked);
    int columns() const { return int(m_cells.size()); }
    const Cell& cell(int column, int row) const
    {
        return m_cells[std::size_t(column)][std::size_t(row)];
    }
    int days(int column) const { return m_days[std::size_t(column)]; }
    // The mean level of the column's days; only for a column with days.
    double meanLevel(int column) const;
    int largestCount() const { return m_largest; }

private:
    std::vector<std::array<Cell, kRows>> m_cells;
    std::vector<int> m_days;
    std::vector<double> m_levelSums;
    int m_largest = 0;
};
