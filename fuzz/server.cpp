// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The server's request handling in-process, on a database of its own: any
// request gets an answer page and never a database failure; a request the
// server turns down (or that only reads) leaves the database byte for byte as
// it was; an answer it gives passes the program's own reading of answers.
#include "wire/wireanswers.h"
#include "fuzzinput.h"
#include "encoding/cp1251.h"
#include "server/service/exchangeservice.h"
#include "server/accounts/sqlite/sqliteaccountstore.h"
#include "server/accounts/storeperthread.h"

#include <QFile>
#include <QTemporaryDir>
#include <iterator>
#include <memory>

namespace {

// The account the seeds name, checked once so every script has something to do.
const QString kKnownKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

struct Route
{
    const char* method;
    const char* path;
};
const Route kRoutes[] = {{"POST", Wire::kAccountPath},    {"POST", Wire::kCheckPath},
                         {"POST", Wire::kMarkPath},       {"POST", Wire::kForecastPath},
                         {"GET", Wire::kProductPagePath}, {"HEAD", Wire::kProductPagePath},
                         {"GET", Wire::kCheckPath},       {"POST", "/scripts/other.php"}};

class Server
{
public:
    Server() : m_path(m_folder.filePath(QStringLiteral("server.db"))) { reset(); }

    const ExchangeService& service() const { return *m_service; }

    // The known account as the seeds expect it, every connection closed so
    // the file alone holds the database (SQLite folds its log in on the last close).
    void reset()
    {
        m_service.reset();
        m_stores.reset();
        {
            SqliteAccountStore store(m_path);
            store.deleteAccount(kKnownKey);
            store.createAccount(kKnownKey, QDateTime(QDate(1980, 5, 17), QTime(12, 0)));
            QList<Wire::DayLevel> journal;
            for (int i = 0; i < 40; ++i)
                journal.append({QDate(2020, 1, 1).addDays(i * 3), i % 2 ? 90 : 10});
            store.storeJudgement(kKnownKey, journal, 50, 28.0);
        }
        const QString path = m_path;
        m_stores = std::make_unique<StorePerThread>(
            [path] { return std::make_unique<SqliteAccountStore>(path); });
        m_service = std::make_unique<ExchangeService>(
            ServiceSettings{Theory::PeriodRange{}, QStringLiteral("1.2.3.4")}, *m_stores);
        m_stores->local(); // opened now: opening is no part of a request
    }

    // The database's files as they stand.
    QByteArray bytes() const
    {
        QByteArray all;
        for (const QString& name : {m_path, m_path + QStringLiteral("-wal")}) {
            QFile file(name);
            all += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
            all += '\0';
        }
        return all;
    }

private:
    QTemporaryDir m_folder;
    QString m_path;
    std::unique_ptr<StorePerThread> m_stores;
    std::unique_ptr<ExchangeService> m_service;
};

// The outcomes of requests that change what the server keeps.
bool writes(const QByteArray& outcome)
{
    return outcome == "created" || outcome == "deleted" || outcome.startsWith("check ") ||
           outcome.startsWith("marking ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Server server;
    FuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const Route& route = kRoutes[choice % std::size(kRoutes)];
    const bool tooLarge = choice & 0x80;
    const QByteArray body = input.rest();

    const QByteArray before = server.bytes();
    const Reply reply = server.service().handle(route.method, route.path, body, tooLarge);
    FUZZ_EXPECT(!reply.outcome.startsWith("failed"));
    FUZZ_EXPECT(!reply.page.isEmpty());
    const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(reply.page));
    if (reply.outcome.startsWith("refused"))
        FUZZ_EXPECT(answer.isError && answer.text.startsWith(QStringLiteral("Error: ")));
    else if (reply.outcome != "product page")
        FUZZ_EXPECT(!answer.isError && Wire::passesGate(answer.text));

    if (writes(reply.outcome)) {
        server.reset();
    } else {
        FUZZ_EXPECT(server.bytes() == before);
    }
    return 0;
}
