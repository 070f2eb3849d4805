// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/commandline.h"

#include "app/settings/programpaths.h"
#include "base/apperror.h"
#include "base/datetimetext.h"
#include "journal/journalcsv.h"
#include "store/dataset.h"
#include "store/localstore.h"
#include "store/schema.h"
#include "store/storeexecutor.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstdio>

namespace {

// The read connection to the program's bl.db, which must exist.
void connect(SqliteConnection& connection, const ProgramPaths& paths)
{
    connection.setDefaultFolder(paths.folder);
    connection.setDatabaseName(QFileInfo(paths.database()).fileName());
    connection.connect();
}

} // namespace

namespace CommandLine {

int exportJournal(const ProgramPaths& paths, const QString& file, QTextStream& err)
{
    try {
        SqliteConnection connection;
        connect(connection, paths);
        JournalCsv::writeFile(file, JournalCsv::write(LocalStore::journalDays(connection)));
        return 0;
    } catch (const AppError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

int importJournal(const ProgramPaths& paths, const QString& file, QTextStream& out,
                  QTextStream& err)
{
    try {
        // Without bl.db there is no account to check the days against; none
        // is created here.
        SqliteConnection connection;
        connect(connection, paths);
        StoreExecutor store;
        store.open(paths.database());
        Schema::createMissingTables(store);
        const QString birthday = LocalStore::birthday(connection);
        if (birthday.isNull())
            throw AppError(
                QStringLiteral("Нет учетной записи: без даты рождения дни журнала не проверить."));

        const JournalCsv::Reading reading =
            JournalCsv::read(JournalCsv::readFile(file), DateTimeText::toDateTime(birthday));
        const QString name = QDir::toNativeSeparators(file);
        for (const JournalCsv::Refusal& refusal : reading.refused)
            err << name << ':' << refusal.line << ": " << refusal.reason << Qt::endl;
        if (!reading.failure.isEmpty())
            throw AppError(reading.failure);
        if (!reading.refused.isEmpty())
            throw AppError(QStringLiteral("Журнал не изменен: в файле есть строки с ошибками."));

        QSet<QString> dates;
        for (const JournalRecord& day : LocalStore::journalDays(connection))
            dates.insert(day.date);
        const JournalCsv::Plan plan = JournalCsv::plan(reading, dates);
        LocalStore(store).storeDays(reading.days);
        out << JournalCsv::summary(plan) << Qt::endl;
        return 0;
    } catch (const AppError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

std::optional<int> run(int argc, char** argv)
{
    // Read before any application object exists: a run builds exactly one,
    // the window's, or this core one for the commands, which must run where
    // no display is.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Электронный Зельвар: журнал везучих и невезучих дней."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку."));
    const QCommandLineOption exportOption(
        QStringLiteral("export-journal"),
        QStringLiteral("Сохранить журнал в файл CSV и выйти, не открывая окна."),
        QStringLiteral("FILE"));
    const QCommandLineOption importOption(
        QStringLiteral("import-journal"),
        QStringLiteral("Загрузить журнал из файла CSV и выйти, не открывая окна: при любой "
                       "строке с ошибкой журнал не меняется, строки с ошибками выводятся, "
                       "код выхода 1."),
        QStringLiteral("FILE"));
    parser.addOption(help);
    parser.addOption(exportOption);
    parser.addOption(importOption);
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Qt's own options (-platform, -style, ...) belong to the window's run;
    // a mistake in one of ours (a missing FILE) must not open the window.
    if (!parser.parse(arguments)) {
        for (const QString& argument : arguments)
            if (argument.startsWith(QLatin1String("--export-journal")) ||
                argument.startsWith(QLatin1String("--import-journal"))) {
                err << parser.errorText() << Qt::endl;
                return 1;
            }
    }
    const bool exporting = parser.isSet(exportOption);
    const bool importing = parser.isSet(importOption);
    if (!parser.isSet(help) && !exporting && !importing)
        return std::nullopt;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Selvane"));
    if (parser.isSet(help)) {
        out << parser.helpText();
        return 0;
    }
    if (exporting && importing) {
        err << QStringLiteral("Укажите что-то одно: --export-journal или --import-journal.")
            << Qt::endl;
        return 1;
    }
    if (exporting)
        return exportJournal(ProgramPaths::forExecutable(), parser.value(exportOption), err);
    return importJournal(ProgramPaths::forExecutable(), parser.value(importOption), out, err);
}

} // namespace CommandLine
