#pragma once

#include <QString>
#include <QVariant>

class Dataset;
class ForecastMap;
class SqliteConnection;
class StoreExecutor;

// Every statement the program runs on bl.db. Each write is one transaction on
// the executor and fails with AppError after rolling back; values from
// outside (the user, the server) are bound, never spliced into the text.
// Reads go through the window's datasets on the second connection.
class LocalStore
{
public:
    explicit LocalStore(StoreExecutor& executor) : m_executor(executor) {}

    // The journal.
    void storeDay(const QString& date, const QVariant& level);
    void setMark(const QString& date, bool marked);
    void deleteMarkedDays();

    // The account.
    void replaceAccount(const QString& birthday);
    void setCompatible(const QVariant& percent);
    // The birth date the server keeps for the account, in the stored text form.
    void setBirthday(const QString& birthday);
    // A new percentage invalidates every stored forecast.
    void setCompatibleDroppingForecast(const QVariant& percent);
    void deleteEverything();

    // The forecast.
    void storeForecastDay(const QString& date, const QVariant& level);

    // The datasets the window shows, (re)opened in one step each.
    static void openJournal(Dataset& dataset);
    static void openAccount(Dataset& dataset);
    static void openForecast(Dataset& dataset);
    static int unusualDayCount(SqliteConnection& connection);
    // Reopens the dataset over table forecast and refills the map from it.
    static void loadForecast(Dataset& dataset, ForecastMap& map);

private:
    StoreExecutor& m_executor;
};
