/*
 * Keeps accounts and their day-by-day journals in one SQLite file opened in WAL mode, creating the
 * two tables on every open if they are not there. Each public method runs inside one Transaction:
 * reads begin deferred, writes take the optional write gate and then begin IMMEDIATE, and an early
 * return or exception rolls back in the destructor. Statements are compiled once into members
 * through prepared() and used through a StatementUse that resets them and clears their values on
 * every exit. Each SQLite failure becomes an AppError through fail(), which reads the connection's
 * latest message.
 */
#include "server/sqliteaccountstore.h"

#include "base/apperror.h"
#include "base/daytext.h"
#include "exchange/wirerequests.h"
#include "exchange/wireserver.h"

#include <sqlite3.h>

namespace {

// Writers wait this long for one another before a request is refused.
constexpr int kBusyTimeoutMs = 10000;

// Run as several statements through execute(), and IF NOT EXISTS lets every open repeat it. The
// journal holds one level per account and day, keyed by (uid, date). Period is NULL from
// createAccount until storeJudgement writes it.
const char kSchema[] = "CREATE TABLE IF NOT EXISTS account ("
                       " uid TEXT PRIMARY KEY NOT NULL,"
                       " birthday TEXT NOT NULL,"
                       " compatible INTEGER NOT NULL DEFAULT 0,"
                       " period REAL,"
                       " updated TEXT NOT NULL);"
                       "CREATE TABLE IF NOT EXISTS journal ("
                       " uid TEXT NOT NULL,"
                       " date TEXT NOT NULL,"
                       " level INTEGER NOT NULL,"
                       " PRIMARY KEY (uid, date)) WITHOUT ROWID;";

void bindText(sqlite3_stmt* stmt, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text at once, because utf8 is freed when this
    // function returns.
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* stmt, int column)
{
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the
    // UTF-8 text.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Resets a statement when its use ends, so no read stays open by accident.
class StatementUse
{
public:
    explicit StatementUse(SqliteStatement& statement) : m_stmt(statement.get()) {}
    ~StatementUse()
    {
        // Resetting ends a read left part way and makes the next use start from the first row.
        // Clearing the bindings keeps one use's values out of the next.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
};

} // namespace

// Rolls back unless committed. Writers start with IMMEDIATE so that two of
// them never deadlock upgrading a read, and queue at the gate first: a thread
// waiting on a mutex wakes the moment the writer before it is done, where
// SQLite's busy handler would sleep in steps of up to 100 ms.
class SqliteAccountStore::Transaction
{
public:
    Transaction(SqliteAccountStore& store, bool write) : m_store(store)
    {
        // The gate is taken before BEGIN, so waiting writers queue on the mutex and not inside
        // SQLite. It is held for the life of the transaction, and reads never take it.
        if (write && store.m_writeGate)
            m_gate = std::unique_lock(*store.m_writeGate);
        m_store.execute(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    // This body runs before m_gate is destroyed, so the gate is released only after the rollback.
    // The next writer therefore never finds this transaction still open.
    ~Transaction()
    {
        if (!m_committed)
            sqlite3_exec(m_store.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit()
    {
        // If COMMIT throws, m_committed stays false and the destructor still rolls back.
        m_store.execute("COMMIT");
        m_committed = true;
    }

private:
    SqliteAccountStore& m_store;
    std::unique_lock<std::mutex> m_gate;
    bool m_committed = false;
};

SqliteAccountStore::SqliteAccountStore(const QString& path, std::mutex* writeGate)
    : m_writeGate(writeGate)
{
    // SQLITE_OPEN_NOMUTEX turns off SQLite's own locking of the connection, so only one thread may
    // use it at a time.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open may still return a handle that holds the reason. Only when there is no
        // handle does the result code give it. The handle is closed either way.
        const QString reason =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw AppError(QStringLiteral("cannot open database %1: %2").arg(path, reason));
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    try {
        execute("PRAGMA journal_mode=WAL");
        execute("PRAGMA synchronous=NORMAL");
        Transaction schema(*this, true);
        execute(kSchema);
        schema.commit();
    } catch (...) {
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

SqliteAccountStore::~SqliteAccountStore()
{
    // The statements are finalised after this body; close_v2 waits for them.
    sqlite3_close_v2(m_db);
}

void SqliteAccountStore::fail(const char* sql)
{
    // Always throws, and callers count on not continuing past it.
    throw AppError(QStringLiteral("database error in \"%1\": %2")
                       .arg(QString::fromUtf8(sql), QString::fromUtf8(sqlite3_errmsg(m_db))));
}

void SqliteAccountStore::execute(const char* sql)
{
    // sqlite3_exec runs every statement of the text and skips result rows
    // (the journal mode pragma answers with one).
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

SqliteStatement& SqliteAccountStore::prepared(SqliteStatement& statement, const char* sql)
{
    // The statement is compiled on its first use and kept in the member. Later calls reuse it as
    // it is, and the sql they pass is then ignored.
    if (!statement && statement.prepare(m_db, QString::fromUtf8(sql)) != SQLITE_OK)
        fail(sql);
    return statement;
}

void SqliteAccountStore::step(sqlite3_stmt* stmt, const char* sql)
{
    // Meant for statements that return no rows: a returned row counts as a failure, like any
    // error.
    if (sqlite3_step(stmt) != SQLITE_DONE)
        fail(sql);
}

std::optional<AccountRecord> SqliteAccountStore::account(const QString& uid, bool withJournal)
{
    static const char kAccountSql[] =
        "SELECT birthday, compatible, period FROM account WHERE uid=?";
    static const char kJournalSql[] = "SELECT date, level FROM journal WHERE uid=? ORDER BY date";
    // One read transaction: the account and its journal from the same moment.
    Transaction read(*this, false);
    // The deferred read lock, taken by the first SELECT and held until commit, makes both queries
    // see one snapshot.
    AccountRecord record;
    {
        StatementUse use(prepared(m_selectAccount, kAccountSql));
        bindText(use.get(), 1, uid);
        const int rc = sqlite3_step(use.get());
        // No such account: the read transaction rolls back as it goes out of scope.
        if (rc == SQLITE_DONE)
            return std::nullopt;
        if (rc != SQLITE_ROW)
            fail(kAccountSql);
        record.birthday = Wire::parseBirthdayText(columnText(use.get(), 0));
        record.compatible = sqlite3_column_int(use.get(), 1);
        // A NULL period leaves record.period as AccountRecord sets it.
        if (sqlite3_column_type(use.get(), 2) != SQLITE_NULL)
            record.period = sqlite3_column_double(use.get(), 2);
    }
    if (withJournal) {
        StatementUse use(prepared(m_selectJournal, kJournalSql));
        bindText(use.get(), 1, uid);
        int rc;
        // Rows come ordered by date, so the journal list is in day order. Any day that does not
        // parse aborts the whole read.
        while ((rc = sqlite3_step(use.get())) == SQLITE_ROW) {
            const QDate day = DayText::parse(columnText(use.get(), 0));
            if (!day.isValid())
                throw AppError(QStringLiteral("stored journal day is not a date"));
            record.journal.append({day, sqlite3_column_int(use.get(), 1)});
        }
        if (rc != SQLITE_DONE)
            fail(kJournalSql);
    }
    if (!record.birthday.isValid())
        throw AppError(QStringLiteral("stored birthday is not a date"));
    read.commit();
    return record;
}

bool SqliteAccountStore::createAccount(const QString& uid, const QDateTime& birthday)
{
    static const char kSql[] = "INSERT INTO account (uid, birthday, compatible, period, updated)"
                               " VALUES (?, ?, 0, NULL, ?) ON CONFLICT (uid) DO NOTHING";
    Transaction write(*this, true);
    {
        StatementUse use(prepared(m_insertAccount, kSql));
        bindText(use.get(), 1, uid);
        bindText(use.get(), 2, Wire::birthdayText(birthday));
        bindText(use.get(), 3, now());
        step(use.get(), kSql);
    }
    // Counts the rows of the last INSERT: 1 for a new account and 0 when the uid already existed,
    // which makes the result false.
    const bool created = sqlite3_changes(m_db) > 0;
    write.commit();
    return created;
}

void SqliteAccountStore::deleteAccount(const QString& uid)
{
    static const char kJournalSql[] = "DELETE FROM journal WHERE uid=?";
    static const char kAccountSql[] = "DELETE FROM account WHERE uid=?";
    // Journal and account are removed in one write. A uid that does not exist deletes nothing and
    // still succeeds.
    Transaction write(*this, true);
    {
        // m_deleteJournal is shared with storeJudgement and compiled from whichever text runs
        // first, so the two texts must stay equal.
        StatementUse use(prepared(m_deleteJournal, kJournalSql));
        bindText(use.get(), 1, uid);
        step(use.get(), kJournalSql);
    }
    {
        StatementUse use(prepared(m_deleteAccount, kAccountSql));
        bindText(use.get(), 1, uid);
        step(use.get(), kAccountSql);
    }
    write.commit();
}

bool SqliteAccountStore::storeJudgement(const QString& uid, const QList<Wire::DayLevel>& journal,
                                        int compatible, double period)
{
    static const char kAccountSql[] =
        "UPDATE account SET compatible=?, period=?, updated=? WHERE uid=?";
    static const char kClearSql[] = "DELETE FROM journal WHERE uid=?";
    static const char kDaySql[] = "INSERT INTO journal (uid, date, level) VALUES (?, ?, ?)";
    // Update, clear and refill run in one transaction, so account() sees either the old judgement
    // or the new one.
    Transaction write(*this, true);
    {
        StatementUse use(prepared(m_updateAccount, kAccountSql));
        sqlite3_bind_int(use.get(), 1, compatible);
        sqlite3_bind_double(use.get(), 2, period);
        bindText(use.get(), 3, now());
        bindText(use.get(), 4, uid);
        step(use.get(), kAccountSql);
    }
    // The account went away while its journal was being judged.
    if (sqlite3_changes(m_db) == 0)
        return false;
    {
        // The journal is replaced whole: every stored day is deleted, then each day of the given
        // list is inserted.
        StatementUse use(prepared(m_deleteJournal, kClearSql));
        bindText(use.get(), 1, uid);
        step(use.get(), kClearSql);
    }
    // The insert is compiled once before the loop. Each pass takes a fresh StatementUse, so the
    // statement is reset and unbound between days.
    SqliteStatement& insert = prepared(m_insertDay, kDaySql);
    const QByteArray uidUtf8 = uid.toUtf8();
    for (const Wire::DayLevel& day : journal) {
        StatementUse use(insert);
        const QByteArray date = DayText::format(day.day).toLatin1();
        // SQLITE_STATIC makes SQLite read these buffers in place without copying them. uidUtf8 and
        // date are both still alive when the step runs.
        sqlite3_bind_text(use.get(), 1, uidUtf8.constData(), int(uidUtf8.size()), SQLITE_STATIC);
        sqlite3_bind_text(use.get(), 2, date.constData(), int(date.size()), SQLITE_STATIC);
        sqlite3_bind_int(use.get(), 3, day.level);
        // A day listed twice breaks the (uid, date) key, so the insert fails. The throw then rolls
        // back the whole judgement, the update included.
        step(use.get(), kDaySql);
    }
    write.commit();
    return true;
}
