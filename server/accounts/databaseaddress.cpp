// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/databaseaddress.h"

#include <QDir>
#include <QFileInfo>
#include <libpq-fe.h>
#include <memory>

namespace DatabaseAddress {

namespace {

struct OptionsFree
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

} // namespace

bool isPostgres(const QString& database)
{
    return database.startsWith(QLatin1String("postgresql://")) ||
           database.startsWith(QLatin1String("postgres://"));
}

QString postgresProblem(const QString& database)
{
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, OptionsFree> options(
        PQconninfoParse(database.toUtf8().constData(), &error));
    if (options)
        return {};
    const QString text =
        error ? QString::fromUtf8(error).trimmed() : QStringLiteral("out of memory");
    PQfreemem(error);
    return text;
}

QString shown(const QString& database)
{
    if (!isPostgres(database))
        return QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath());
    std::unique_ptr<PQconninfoOption, OptionsFree> options(
        PQconninfoParse(database.toUtf8().constData(), nullptr));
    if (!options)
        return QStringLiteral("postgresql://(unusable)");
    QString user;
    QString host;
    QString port;
    QString name;
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        const QString value = option->val ? QString::fromUtf8(option->val) : QString();
        const QByteArray keyword(option->keyword);
        if (keyword == "user")
            user = value;
        else if (keyword == "host")
            host = value;
        else if (keyword == "port")
            port = value;
        else if (keyword == "dbname")
            name = value;
    }
    return QStringLiteral("postgresql://%1%2%3/%4")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), host,
             port.isEmpty() ? QString() : QLatin1Char(':') + port, name);
}

} // namespace DatabaseAddress
