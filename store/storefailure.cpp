// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "store/storefailure.h"

#include "sqlite/sqlitestatement.h"

#include <QDir>
#include <sqlite3.h>

namespace StoreFailure {

QString text(int code)
{
    // Masking with 0xff turns an extended code into its primary one, e.g. SQLITE_IOERR_WRITE (10 |
    // 3 << 8 = 778) becomes 778 & 0xff = 10 and takes the SQLITE_IOERR case; a primary code passes
    // through unchanged.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("На диске нет места: данные не записаны. Освободите место на "
                              "диске и повторите.");
    case SQLITE_IOERR:
        return QStringLiteral("Не удалось записать или прочитать файл на диске (возможно, на "
                              "нем нет места или он отключен): данные не записаны. Проверьте "
                              "диск и повторите.");
    // Both lock codes get the text about another copy writing the journal; the command-line test
    // looks for its first words when an import waits out the busy timeout.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Этот журнал сейчас записывает другая копия программы: данные не "
                              "записаны. Дождитесь, пока она закончит, и повторите.");
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Нет права записи в файл или его папку: данные не записаны. "
                              "Проверьте права доступа к ним.");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("Файл поврежден или это не база данных журнала.");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Не удалось открыть файл. Проверьте, что он и его папка есть и "
                              "доступны.");
    case SQLITE_NOMEM:
        return QStringLiteral("Не хватило памяти: действие не выполнено. Закройте другие "
                              "программы и повторите.");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Запись противоречит данным журнала (например, такой день уже "
                              "есть): данные не записаны.");
    // Any code without a case, including ones SQLite may add, gets the general text saying nothing
    // was changed.
    default:
        return QStringLiteral("Не удалось выполнить действие с файлом журнала: данные не "
                              "изменены.");
    }
}

AppError of(sqlite3* db, const QString& lead, const QString& statement)
{
    // The connection's extended code picks the user's text, while the lead followed by
    // sqliteErrorDetail's text about the statement goes only into the details.
    return AppError(text(sqlite3_extended_errcode(db)), lead + sqliteErrorDetail(db, statement));
}

AppError notOpen()
{
    return AppError(
        QStringLiteral("Файл журнала не открыт: действие не выполнено. Перезапустите программу."),
        QStringLiteral("Database is not open"));
}

AppError opening(const QString& path, int code, const QString& reason)
{
    // The user sees the path with the platform's separators; the details keep it exactly as given.
    const QString name = QDir::toNativeSeparators(path);
    // A file that cannot be opened gets its own sentence naming it; any other code puts text(code)
    // after the same opening, e.g. SQLITE_NOTADB adds the damaged-file sentence.
    const QString said =
        (code & 0xff) == SQLITE_CANTOPEN
            ? QStringLiteral("Не удалось открыть файл «%1». Проверьте, что он и его папка есть и "
                             "доступны.")
                  .arg(name)
            : QStringLiteral("Не удалось открыть файл «%1». %2").arg(name, text(code));
    return AppError(said, QStringLiteral("Failed to open database \"%1\" : %2").arg(path, reason));
}

} // namespace StoreFailure
