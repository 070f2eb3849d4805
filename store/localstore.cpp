#include "store/localstore.h"

#include "store/dataset.h"
#include "store/forecastmap.h"
#include "store/storeexecutor.h"
#include "store/transaction.h"

namespace {

const QString deleteDay = QStringLiteral("DELETE FROM stat WHERE date=?;");
const QString insertDay = QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES (?,?,0);");
const QString dropForecast = QStringLiteral("DELETE FROM forecast;");
const QString insertDayMarked =
    QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES (?,?,?);");

} // namespace

void LocalStore::storeDay(const QString& date, const QVariant& level)
{
    Transaction transaction(m_executor);
    m_executor.execute(deleteDay, {date});
    m_executor.execute(insertDay, {date, level});
    transaction.commit();
}

void LocalStore::setMark(const QString& date, bool marked)
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE stat SET chkbox=? WHERE date=?;"),
                       {marked ? 1 : 0, date});
    transaction.commit();
}

void LocalStore::deleteMarkedDays()
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM stat WHERE chkbox=1;"));
    m_executor.execute(QStringLiteral("UPDATE user SET compatible = 0;"));
    transaction.commit();
}

void LocalStore::storeDays(const QList<JournalDay>& days)
{
    Transaction transaction(m_executor);
    for (const JournalDay& day : days) {
        m_executor.execute(deleteDay, {day.date});
        m_executor.execute(insertDayMarked, {day.date, day.level.toInt(), day.marked ? 1 : 0});
    }
    transaction.commit();
}

void LocalStore::replaceContents(const StoreContents& contents)
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM stat;"));
    m_executor.execute(QStringLiteral("DELETE FROM user;"));
    m_executor.execute(dropForecast);
    for (const JournalDay& day : contents.journal)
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

void LocalStore::replaceAccount(const QString& birthday)
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM user;"));
    m_executor.execute(
        QStringLiteral("INSERT INTO user (birthday, gender, compatible) VALUES (?,0,0);"),
        {birthday});
    transaction.commit();
}

void LocalStore::setCompatible(const QVariant& percent)
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE user SET compatible=?;"), {percent});
    transaction.commit();
}

void LocalStore::setBirthday(const QString& birthday)
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE user SET birthday=?;"), {birthday});
    transaction.commit();
}

void LocalStore::setCompatibleDroppingForecast(const QVariant& percent)
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("UPDATE user SET compatible=?;"), {percent});
    m_executor.execute(dropForecast);
    transaction.commit();
}

void LocalStore::deleteEverything()
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM stat;"));
    m_executor.execute(QStringLiteral("DELETE FROM user;"));
    m_executor.execute(dropForecast);
    transaction.commit();
}

void LocalStore::storeForecastDay(const QString& date, const QVariant& level)
{
    Transaction transaction(m_executor);
    m_executor.execute(QStringLiteral("DELETE FROM forecast WHERE date=?;"), {date});
    m_executor.execute(QStringLiteral("INSERT INTO forecast (date, level) VALUES (?,?);"),
                       {date, level});
    transaction.commit();
}

void LocalStore::openJournal(Dataset& dataset)
{
    dataset.setSql(QStringLiteral("SELECT * FROM stat ORDER BY date DESC;"),
                   QStringLiteral("stat"));
    dataset.open();
}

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

int LocalStore::unusualDayCount(SqliteConnection& connection)
{
    Dataset count;
    count.setConnection(&connection);
    count.setSql(QStringLiteral("SELECT count(*) as cnt FROM stat WHERE (abs(50-level)>25);"),
                 QStringLiteral("stat"));
    count.open();
    return count.fieldInt(QStringLiteral("cnt"));
}

QList<JournalDay> LocalStore::journalDays(SqliteConnection& connection)
{
    Dataset journal;
    journal.setConnection(&connection);
    journal.setSql(QStringLiteral("SELECT date, level, chkbox FROM stat ORDER BY date;"),
                   QStringLiteral("stat"));
    journal.open();
    QList<JournalDay> days;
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

QString LocalStore::birthday(SqliteConnection& connection)
{
    Dataset account;
    account.setConnection(&connection);
    openAccount(account);
    return account.isEmpty() ? QString() : account.fieldText(QStringLiteral("birthday"));
}

void LocalStore::loadForecast(Dataset& dataset, ForecastMap& map)
{
    openForecast(dataset);
    map.clear();
    for (dataset.first(); !dataset.eof(); dataset.next())
        map.append(dataset.fieldText(QStringLiteral("date")),
                   dataset.fieldInt(QStringLiteral("level")));
}
