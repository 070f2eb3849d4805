#pragma once

class StoreExecutor;

// One store write: begins on construction and rolls back on destruction unless
// committed, so a failing statement never leaves a transaction open that would
// refuse every later write.
class Transaction
{
public:
    explicit Transaction(StoreExecutor& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    StoreExecutor& m_store;
    bool m_done = false;
};
