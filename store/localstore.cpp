// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/localstore.h"

#include "base/apperror.h"
#include "base/daytext.h"
#include "sqlite/sqlitestatement.h"
#include "store/dataset.h"
#include "store/forecastmap.h"
#include "store/storeexecutor.h"
#include "store/storefailure.h"
#include "store/storetransaction.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>

namespace {

// A date is stored by deleting its rows and then inserting, so it ends with exactly one row.
// insertDay writes chkbox 0, so storing a day again also clears its mark.
const QString deleteDay = QStringLiteral("DELETE FROM stat WHERE date=?;");
const QString insertDay = QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES (?,?,0);");
const QString dropForecast = QStringLiteral("DELETE FROM forecast;");
const QString insertDayMarked =
    QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES (?,?,?);");
const QString deleteForecastDay = QStringLiteral("DELETE FROM forecast WHERE date=?;");
const QString insertForecastDay =
    QStringLiteral("INSERT INTO forecast (date, level) VALUES (?,?);");
const QString markDay = QStringLiteral("UPDATE stat SET chkbox=1 WHERE date=?;");

} // namespace

// The delete and the insert share one transaction, and the commit comes only after both.
void LocalStore::storeDay(const QString& date, const QVariant& level)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(deleteDay, {date});
    m_executor.execute(insertDay, {date, level});
    transaction.commit();
}

// Every row with that date is updated. A date with no row changes nothing and reports nothing.
void LocalStore::setMark(const QString& date, bool marked)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE stat SET chkbox=? WHERE date=?;"),
                       {marked ? 1 : 0, date});
    transaction.commit();
}

// Only chkbox exactly 1 is removed; other non-zero marks stay. The compatible value is zeroed in
// the same transaction.
void LocalStore::deleteMarkedDays()
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM stat WHERE chkbox=1;"));
    m_executor.execute(QStringLiteral("UPDATE user SET compatible = 0;"));
    transaction.commit();
}

// Both statements are prepared once and rerun for each day inside one transaction. The level goes
// through QVariant::toInt, so a level that is no number is stored as 0.
void LocalStore::storeDays(const QList<JournalRecord>& days)
{
    StoreTransaction transaction(m_executor);
    SqliteStatement remove;
    SqliteStatement insert;
    m_executor.prepare(remove, deleteDay);
    m_executor.prepare(insert, insertDayMarked);
    for (const JournalRecord& day : days) {
        m_executor.run(remove, deleteDay, {day.date});
        m_executor.run(insert, insertDayMarked, {day.date, day.level.toInt(), day.marked ? 1 : 0});
    }
    transaction.commit();
}

// The three tables are emptied and refilled under one transaction, committed after the last
// insert. Journal levels are bound as given, without the toInt of storeDays. A row shorter than
// its columns supplies a default-constructed text from value() for each missing one.
void LocalStore::replaceContents(const StoreContents& contents)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM stat;"));
    m_executor.execute(QStringLiteral("DELETE FROM user;"));
    m_executor.execute(dropForecast);
    for (const JournalRecord& day : contents.journal)
        m_executor.execute(insertDayMarked, {day.date, day.level, day.marked ? 1 : 0});
    for (const QStringList& row : contents.forecast)
        m_executor.execute(QStringLiteral("INSERT INTO forecast (date, level) VALUES (?,?);"),
                           {row.value(0), row.value(1)});
    for (const QStringList& row : contents.user)
        m_executor.execute(
            QStringLiteral("INSERT INTO user (birthday, gender, compatible) VALUES (?,?,?);"),
            {row.value(0), row.value(1), row.value(2)});
    transaction.commit();
}

// The UPDATE statement is prepared once for the whole list. Dates without a row are passed over
// silently.
void LocalStore::markDays(const QStringList& dates)
{
    StoreTransaction transaction(m_executor);
    SqliteStatement mark;
    m_executor.prepare(mark, markDay);
    for (const QString& date : dates)
        m_executor.run(mark, markDay, {date});
    transaction.commit();
}

// This leaves exactly one user row: the given birth date, with gender and compatible 0.
void LocalStore::replaceAccount(const QString& birthday)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM user;"));
    m_executor.execute(
        QStringLiteral("INSERT INTO user (birthday, gender, compatible) VALUES (?,0,0);"),
        {birthday});
    transaction.commit();
}

// Every user row is updated. With an empty user table nothing is stored.
void LocalStore::setCompatible(const QVariant& percent)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE user SET compatible=?;"), {percent});
    transaction.commit();
}

// As with setCompatible, this touches every user row and does nothing when there is none.
void LocalStore::setBirthday(const QString& birthday)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE user SET birthday=?;"), {birthday});
    transaction.commit();
}

// The new percent and the emptied forecast table land in the same commit.
void LocalStore::setCompatibleDroppingForecast(const QVariant& percent)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE user SET compatible=?;"), {percent});
    m_executor.execute(dropForecast);
    transaction.commit();
}

// With a percent, this does what setCompatibleDroppingForecast does and then marks the dates, all
// in one commit. Without one, it only marks.
void LocalStore::storeMarking(std::optional<int> percent, const QStringList& dates)
{
    StoreTransaction transaction(m_executor);
    if (percent) {
        m_executor.execute(QStringLiteral("UPDATE user SET compatible=?;"), {*percent});
        m_executor.execute(dropForecast);
    }
    SqliteStatement mark;
    m_executor.prepare(mark, markDay);
    for (const QString& date : dates)
        m_executor.run(mark, markDay, {date});
    transaction.commit();
}

// Unlike replaceContents, nothing is inserted afterwards, so all three tables are left empty.
void LocalStore::deleteEverything()
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM stat;"));
    m_executor.execute(QStringLiteral("DELETE FROM user;"));
    m_executor.execute(dropForecast);
    transaction.commit();
}

// Same delete-then-insert pattern as storeDay, applied to the forecast table.
void LocalStore::storeForecastDay(const QString& date, const QVariant& level)
{
    StoreTransaction transaction(m_executor);
    m_executor.execute(deleteForecastDay, {date});
    m_executor.execute(insertForecastDay, {date, level});
    transaction.commit();
}

// The two forecast statements are prepared once and reused for each pair under one transaction.
void LocalStore::storeForecastDays(const QList<std::pair<QString, int>>& days)
{
    StoreTransaction transaction(m_executor);
    SqliteStatement remove;
    SqliteStatement insert;
    m_executor.prepare(remove, deleteForecastDay);
    m_executor.prepare(insert, insertForecastDay);
    for (const auto& [date, level] : days) {
        m_executor.run(remove, deleteForecastDay, {date});
        m_executor.run(insert, insertForecastDay, {date, level});
    }
    transaction.commit();
}

// The dataset keeps whatever connection it already has. The table name is only for conversion
// error messages.
void LocalStore::openAccount(Dataset& dataset)
{
    dataset.setSql(QStringLiteral("SELECT * FROM user;"), QStringLiteral("user"));
    dataset.open();
}

void LocalStore::openForecast(Dataset& dataset)
{
    dataset.setSql(QStringLiteral("SELECT * FROM forecast;"), QStringLiteral("forecast"));
    dataset.open();
}

// Rows come oldest first, and levels stay as text. A row counts as marked for any chkbox text
// other than empty or "0". So NULL and "" are unmarked, while "2" is marked here even though
// JournalDay shows it unmarked.
QList<JournalRecord> LocalStore::journalDays(SqliteConnection& connection)
{
    Dataset journal;
    journal.setConnection(&connection);
    journal.setSql(QStringLiteral("SELECT date, level, chkbox FROM stat ORDER BY date;"),
                   QStringLiteral("stat"));
    journal.open();
    QList<JournalRecord> days;
    days.reserve(journal.rowCount());
    const QString date = QStringLiteral("date");
    const QString level = QStringLiteral("level");
    const QString mark = QStringLiteral("chkbox");
    for (int row = 0; row < journal.rowCount(); ++row) {
        const QString marked = journal.text(row, mark);
        days.append({journal.text(row, date), journal.text(row, level),
                     !marked.isEmpty() && marked != QLatin1String("0")});
    }
    return days;
}

// Without a user row this gives a null text. With several rows, the first one read wins.
QString LocalStore::birthday(SqliteConnection& connection)
{
    Dataset account;
    account.setConnection(&connection);
    openAccount(account);
    return account.isEmpty() ? QString() : account.fieldText(QStringLiteral("birthday"));
}

// The map is cleared only after the query has run, so a failed open leaves it intact. A level that
// is no whole number fails in fieldInt and leaves the map holding the rows read before it.
void LocalStore::loadForecast(Dataset& dataset, ForecastMap& map)
{
    openForecast(dataset);
    map.clear();
    for (dataset.first(); !dataset.eof(); dataset.next())
        map.append(dataset.fieldText(QStringLiteral("date")),
                   dataset.fieldInt(QStringLiteral("level")));
}

namespace {

// Names are compared ignoring ASCII case, and the first match wins. A column the statement lacks
// gives -1.
int columnNamed(sqlite3_stmt* stmt, const char* name)
{
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        if (sqlite3_stricmp(sqlite3_column_name(stmt, c), name) == 0)
            return c;
    return -1;
}

// The lower clamp bound is INT32_MIN + 1, so no stored number can turn into NoLevel. For example,
// -3000000000 reads as -2147483647, and 5000000000 as INT32_MAX.
std::int32_t levelAt(sqlite3_stmt* stmt, int column)
{
    if (column < 0 || sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return JournalDay::NoLevel;
    // Levels are whole numbers; anything else reads as SQLite turns it into one.
    const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
    return std::int32_t(std::clamp<sqlite3_int64>(value, INT32_MIN + 1, INT32_MAX));
}

// Only an integer 1 is Marked. A value stored as text or real is Other even when it reads "1", and
// a missing column reads Clear.
JournalDay::Mark markAt(sqlite3_stmt* stmt, int column)
{
    if (column < 0)
        return JournalDay::Clear;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return JournalDay::Clear;
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
        return value == 0 ? JournalDay::Clear : value == 1 ? JournalDay::Marked : JournalDay::Other;
    }
    default:
        return JournalDay::Other;
    }
}

// A read of table stat: the statement, and where in its rows the date, the
// level and the mark stand (-1 for a column the table lacks).
class JournalRead
{
public:
    // Column positions are found once, when the statement is prepared, and reused for every row.
    JournalRead(sqlite3* db, const QString& sql) : m_db(db), m_sql(sql)
    {
        if (m_stmt.prepare(db, sql) != SQLITE_OK)
            throw StoreFailure::of(db, QStringLiteral("Error executing SQL"), sql);
        m_date = columnNamed(m_stmt.get(), "date");
        m_level = columnNamed(m_stmt.get(), "level");
        m_mark = columnNamed(m_stmt.get(), "chkbox");
    }

    bool hasDates() const { return m_date >= 0; }
    // Steps to the next row; false after the last.
    bool next()
    {
        const int rc = sqlite3_step(m_stmt.get());
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw StoreFailure::of(m_db, QStringLiteral("Could not retrieve data"),
                                   m_stmt.expandedText(m_sql));
        return false;
    }
    bool dateIsText() const { return sqlite3_column_type(m_stmt.get(), m_date) == SQLITE_TEXT; }
    // This is valid only after next() has returned true. The view points into SQLite's memory and
    // holds only until the next step.
    QByteArrayView dateBytes() const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), m_date));
        return QByteArrayView(text, sqlite3_column_bytes(m_stmt.get(), m_date));
    }
    std::int32_t level() const { return levelAt(m_stmt.get(), m_level); }
    JournalDay::Mark mark() const { return markAt(m_stmt.get(), m_mark); }

private:
    sqlite3* m_db;
    QString m_sql;
    SqliteStatement m_stmt;
    int m_date = -1;
    int m_level = -1;
    int m_mark = -1;
};

// The journal when every date is a plain "YYYY-MM-DD" text of a real day and
// no day is there twice, as the program writes it: read in the table's own
// order, with the keys sorted here. Walking the date index newest first with
// a row lookup per day cost several times more. Nothing when a row is
// anything else, for the ordered read to show it exactly as SQLite sorts it.
std::optional<JournalDays> readPlainJournal(sqlite3* db)
{
    // Any of these gives nothing: no date column, a date that is not text, a text that is no day,
    // a year of 0 or earlier, or a repeated day.
    JournalRead read(db, QStringLiteral("SELECT * FROM stat;"));
    if (!read.hasDates())
        return std::nullopt;
    JournalDays journal;
    while (read.next()) {
        const QDate day = read.dateIsText() ? DayText::parseUtf8(read.dateBytes()) : QDate();
        if (!day.isValid() || day.year() <= 0)
            return std::nullopt;
        journal.days.push_back({std::int32_t(day.toJulianDay()), read.level(), read.mark()});
    }
    // A four-digit year's text sorts as its day does, so newest first by key
    // is the order of the date texts. Days are mostly entered in order, so
    // the table is often sorted one way or the other already.
    const auto newer = [](const JournalDay& a, const JournalDay& b) { return a.key > b.key; };
    std::vector<JournalDay>& days = journal.days;
    // For keys read as 100, 101, 102, the reversed range is newest first, so one reverse gives
    // 102, 101, 100 in linear time. A table already newest first is left alone, and only other
    // orders pay for a sort.
    if (std::is_sorted(days.rbegin(), days.rend(), newer))
        std::reverse(days.begin(), days.end());
    else if (!std::is_sorted(days.begin(), days.end(), newer))
        std::sort(days.begin(), days.end(), newer);
    const auto sameDay = [](const JournalDay& a, const JournalDay& b) { return a.key == b.key; };
    // After the sort, two rows of the same day sit next to each other, so one pass finds any
    // duplicate.
    if (std::adjacent_find(days.begin(), days.end(), sameDay) != days.end())
        return std::nullopt;
    return journal;
}

JournalDays readOrderedJournal(sqlite3* db)
{
    // Here SQLite does the sorting, so mixed types and odd texts appear in its own order. Every
    // date, whatever its type, is read as text and keyed through keyOf.
    JournalRead read(db, QStringLiteral("SELECT * FROM stat ORDER BY date DESC;"));
    JournalDays journal;
    // A table without dates shows no rows, as before.
    if (!read.hasDates())
        return journal;
    while (read.next()) {
        const QByteArrayView date = read.dateBytes();
        journal.days.push_back({journal.keyOf(QString::fromUtf8(date.data(), date.size())),
                                read.level(), read.mark()});
    }
    return journal;
}

} // namespace

// When the fast read gives up, the table is read a second time in the ordered form. Both paths
// return the journal newest first.
JournalDays LocalStore::readJournal(SqliteConnection& connection)
{
    sqlite3* db = connection.handle();
    if (std::optional<JournalDays> plain = readPlainJournal(db))
        return std::move(*plain);
    return readOrderedJournal(db);
}

// SQLite changes this value when another connection commits to the file, but not for this
// connection's own commits. Only two values read through the same connection are worth comparing.
qint64 LocalStore::changeCounter(SqliteConnection& connection)
{
    const QString sql = QStringLiteral("PRAGMA data_version;");
    sqlite3* db = connection.handle();
    SqliteStatement stmt;
    if (stmt.prepare(db, sql) != SQLITE_OK || sqlite3_step(stmt.get()) != SQLITE_ROW)
        throw StoreFailure::of(db, QStringLiteral("Could not retrieve data"), sql);
    return sqlite3_column_int64(stmt.get(), 0);
}
