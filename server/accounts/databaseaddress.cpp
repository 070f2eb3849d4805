// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/accounts/databaseaddress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <libpq-fe.h>
#include <memory>

namespace DatabaseAddress {

namespace {

// Options from PQconninfoParse must go back through PQconninfoFree, so the unique_ptr uses this
// deleter.
struct OptionsFree
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Options = std::unique_ptr<PQconninfoOption, OptionsFree>;

bool isUri(const QString& database)
{
    // Only these two schemes count as a URI; anything else with "://" is rejected by problem.
    return database.startsWith(QLatin1String("postgresql://")) ||
           database.startsWith(QLatin1String("postgres://"));
}

// libpq's other form starts with a keyword and "=", as "host=db.example".
bool isKeywordForm(const QString& database)
{
    // Optional blanks, a word of letters and underscores, then "=".
    static const QRegularExpression form(QStringLiteral("^\\s*[A-Za-z_]+\\s*="));
    return form.match(database).hasMatch();
}

// The address with every password replaced, so that libpq's message about
// the rest may be shown: it quotes the token it stumbled on, which may be
// part of the password. In the key=value form a password runs to the next
// keyword, whatever libpq would make of its blanks.
QString withoutPassword(const QString& database)
{
    // Scheme, "://", the user and a colon are kept, and everything up to "@" becomes "secret".
    static const QRegularExpression userInfo(QStringLiteral("^([A-Za-z]+://[^:/@?#]*:)[^/?#]*@"));
    static const QRegularExpression uriParameter(QStringLiteral("([?&]password=)[^&#]*"));
    // A value is either a quoted text with backslash escapes, even one left unclosed, or the
    // shortest text up to the next keyword and "=" or the end.
    static const QRegularExpression keyword(
        QStringLiteral("(\\bpassword\\s*=\\s*)(?:'(?:[^'\\\\]|\\\\.)*'?|.*?)"
                       "(?=\\s+[A-Za-z_]+\\s*=|\\s*$)"));
    QString masked = database;
    if (isUri(database)) {
        masked.replace(userInfo, QStringLiteral("\\1secret@"));
        masked.replace(uriParameter, QStringLiteral("\\1secret"));
    } else {
        masked.replace(keyword, QStringLiteral("\\1secret"));
    }
    return masked;
}

Options parsed(const QString& database, QString* error)
{
    char* message = nullptr;
    // Without an error pointer, libpq writes no message.
    Options options(PQconninfoParse(database.toUtf8().constData(), error ? &message : nullptr));
    if (error && !options)
        *error =
            message ? QString::fromUtf8(message).simplified() : QStringLiteral("out of memory");
    PQfreemem(message);
    return options;
}

} // namespace

bool isPostgres(const QString& database)
{
    return isUri(database) || isKeywordForm(database);
}

QString problem(const QString& database)
{
    if (!isPostgres(database)) {
        if (database.contains(QLatin1String("://")))
            return QStringLiteral("not a PostgreSQL address; expected postgresql://USER@HOST/NAME, "
                                  "libpq's key=value form or a file path");
        return {};
    }
    // The first parse asks for no message, so a failure quoting the password is never read.
    if (parsed(database, nullptr))
        return {};
    QString message;
    // If the masked address parses, the password alone broke the original, and no message from
    // libpq is shown.
    if (parsed(withoutPassword(database), &message))
        return QStringLiteral("libpq cannot read the password as written");
    return message;
}

QString shown(const QString& database)
{
    if (!isPostgres(database)) {
        const qsizetype scheme = database.indexOf(QLatin1String("://"));
        // Only the scheme is shown, since the rest may carry a password.
        if (scheme >= 0)
            return database.left(scheme) + QStringLiteral("://...");
        // Relative paths are shown resolved against the working directory.
        return QDir::toNativeSeparators(QFileInfo(database).absoluteFilePath());
    }
    const Options options = parsed(database, nullptr);
    if (!options)
        return QStringLiteral("postgresql://(unusable)");
    QString user;
    QString host;
    QString port;
    QString name;
    // libpq ends the option array with an entry whose keyword is null.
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
    // "@" and ":" are added only when user and port are set; host and name may stay empty.
    return QStringLiteral("postgresql://%1%2%3/%4")
        .arg(user.isEmpty() ? QString() : user + QLatin1Char('@'), host,
             port.isEmpty() ? QString() : QLatin1Char(':') + port, name);
}

} // namespace DatabaseAddress
