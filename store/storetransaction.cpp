// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/storetransaction.h"

#include "base/apperror.h"
#include "store/storeexecutor.h"

StoreTransaction::StoreTransaction(StoreExecutor& store) : m_store(store)
{
    m_store.begin();
}

StoreTransaction::~StoreTransaction()
{
    if (m_done)
        return;
    try {
        m_store.rollback();
    } catch (const AppError&) {
        // The error that brought us here is the one the user is shown.
    }
}

void StoreTransaction::commit()
{
    m_store.commit();
    m_done = true;
}
