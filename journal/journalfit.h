// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "store/journaldays.h"
#include "store/localstore.h"
#include "theory/theory.h"

#include <QDate>
#include <QList>
#include <vector>

// The fewest unusual days the window sends for a check: with fewer, a
// percentage says nothing about the journal, so no cycle is fitted either.
constexpr int kUnusualDaysForCheck = 3;

// A journal day as the chart draws it.
struct JournalPoint
{
    qint64 day = 0; // Julian day
    int level = 50;
    bool marked = false;
};

// The days that carry a real date and a level, oldest first.
std::vector<JournalPoint> journalPoints(const QList<JournalRecord>& days);
std::vector<JournalPoint> journalPoints(const JournalDays& journal);

// The journal fitted on this machine with the theory the server uses, on the
// days the server would take: from the birth date on, as the program sends
// them (newest first). Without a birth date (no account) nothing is fitted.
struct JournalFit
{
    QDate birth; // invalid without an account
    std::vector<Theory::Sample> samples;
    int unusual = 0;         // unusual days among the samples
    Theory::Verdict verdict; // period 0 until fitted
    bool fitted() const { return verdict.period > 0; }
    bool canFit() const { return birth.isValid() && unusual >= kUnusualDaysForCheck; }
    // The theory's luck at a moment (whole and fractional days since birth), -1..1.
    double luckAt(double t) const;
    // The day of the cycle a moment falls on, 0 up to the period.
    double phaseOf(double t) const;
};

// The days to fit, without fitting them: cheap enough for the window.
JournalFit journalSamples(const std::vector<JournalPoint>& points, const QDate& birth);
// The verdict on the samples; an empty one when there are too few to fit.
Theory::Verdict judgeSamples(const JournalFit& fit, Theory::PeriodRange range = {});
// Both at once.
JournalFit fitJournal(const QList<JournalRecord>& days, const QDate& birth,
                      Theory::PeriodRange range = {});
