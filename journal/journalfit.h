// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "store/localstore.h"
#include "theory/theory.h"

#include <QDate>
#include <QList>
#include <vector>

// The journal fitted on this machine with the theory the server uses, on the
// days the server would take: from the birth date on, as the program sends
// them (newest first).
struct JournalFit
{
    QDate birth;
    std::vector<Theory::Sample> samples;
    Theory::Verdict verdict; // period 0 when there is no day to fit
    bool fitted() const { return verdict.period > 0; }
    // The theory's luck at a moment (whole and fractional days since birth), -1..1.
    double luckAt(double t) const;
};

JournalFit fitJournal(const QList<JournalRecord>& days, const QDate& birth,
                      Theory::PeriodRange range = {});
