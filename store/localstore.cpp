#include "store/localstore.h"

#include "store/dataset.h"
#include "store/forecastmap.h"
#include "store/storeexecutor.h"
#include "store/transaction.h"

namespace {

const QString deleteDay = QStringLiteral("DELETE FROM stat WHERE date=?;");
const QString insertDay = QStringLiteral("INSERT INTO stat (date, level, chkbox) VALUES (?,?,0);");
const QString dropForecast = QStringLiteral("DELETE FROM forecast;");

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

void LocalStore::loadForecast(Dataset& dataset, ForecastMap& map)
{
    openForecast(dataset);
    map.clear();
    for (dataset.first(); !dataset.eof(); dataset.next())
        map.append(dataset.fieldText(QStringLiteral("date")),
                   dataset.fieldInt(QStringLiteral("level")));
}
