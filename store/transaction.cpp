#include "store/transaction.h"

#include "base/apperror.h"
#include "store/storeexecutor.h"

Transaction::Transaction(StoreExecutor& store) : m_store(store)
{
    m_store.begin();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_store.rollback();
    } catch (const AppError&) {
        // The error that brought us here is the one the user is shown.
    }
}

void Transaction::commit()
{
    m_store.commit();
    m_done = true;
}
