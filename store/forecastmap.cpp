// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/forecastmap.h"

// Only a date's first position in m_entries is indexed. A later duplicate is kept in entries() but
// lookup never returns it.
void ForecastMap::append(const QString& date, int level)
{
    if (!m_first.contains(date))
        m_first.insert(date, m_entries.size());
    m_entries.append({date, level});
}

void ForecastMap::clear()
{
    m_entries.clear();
    m_first.clear();
}

// Lookup is one hash find plus one list access, whatever the number of entries.
std::optional<int> ForecastMap::lookup(const QString& date) const
{
    const auto it = m_first.constFind(date);
    if (it == m_first.constEnd())
        return std::nullopt;
    return m_entries.at(*it).level;
}
