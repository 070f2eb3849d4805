// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "calendar/mxcalendar.h"

// The day cell of the month calendar that shows the given day of the given
// month (the grid shows the ends of the months around it too), or null.
inline TmxPanel* cellOf(const TmxCustomCalendar& cal, int month, int day)
{
    for (int r = 1; r < 7; ++r)
        for (int c = 1; c < 8; ++c)
            if (cal.cell(r, c)->month() == month && cal.cell(r, c)->caption().toInt() == day)
                return cal.cell(r, c);
    return nullptr;
}
