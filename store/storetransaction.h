// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

class StoreExecutor;

// One store write: begins on construction and rolls back on destruction unless
// committed, so a failing statement never leaves a transaction open that would
// refuse every later write.
class StoreTransaction
{
public:
    explicit StoreTransaction(StoreExecutor& store);
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    void commit();

private:
    StoreExecutor& m_store;
    bool m_done = false;
};
