// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/commandline.h"

#include "app/settings/programpaths.h"
#include "base/apperror.h"
#include "base/datetimetext.h"
#include "journal/journalcsv.h"
#include "store/backup.h"
#include "store/dataset.h"
#include "store/localstore.h"
#include "store/schema.h"
#include "store/storeexecutor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <array>
#include <functional>

namespace {

// The read connection to the program's bl.db, which must exist.
void connect(SqliteConnection& connection, const ProgramPaths& paths)
{
    // The folder and the bare file name of paths.database() are set separately, and connect()
    // comes only after both are in place.
    connection.setDefaultFolder(paths.folder);
    connection.setDatabaseName(QFileInfo(paths.database()).fileName());
    connection.connect();
}

// The journal as the window opens it, with the tables it expects, for a
// command that writes into it.
void openForWriting(SqliteConnection& connection, StoreExecutor& store, const ProgramPaths& paths)
{
    // The read connection and the writing executor open the same bl.db; createMissingTables() runs
    // last, so every table a command writes to exists before anything is stored.
    connect(connection, paths);
    store.open(paths.database());
    Schema::createMissingTables(store);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Runs a command's work; its failure is told on err in the program's words.
int attempt(QTextStream& err, const std::function<void()>& work)
{
    // Only AppError is caught and turned into exit code 1 with its message; work that returns
    // normally gives 0, and any other exception passes on to the caller.
    try {
        work();
        return 0;
    } catch (const AppError& e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

// Window is a Request's default and means no command was given; run() then returns nothing, so the
// window opens.
enum class Command
{
    Window,
    Help,
    Export,
    Import,
    Backup,
    Restore
};

// name is the option exactly as typed; help is UTF-8 text for the help screen.
struct CommandOption
{
    const char* name;
    Command command;
    const char* help;
};

// The help screen lists the commands in this order. Help has no entry here because parse() checks
// -h and --help before looking this table up.
const std::array<CommandOption, 4> kOptions{{
    {"--export-journal", Command::Export, "Сохранить журнал в файл CSV."},
    {"--import-journal", Command::Import,
     "Загрузить журнал из файла CSV: при любой строке с ошибкой журнал не меняется, строки с "
     "ошибками выводятся."},
    {"--backup", Command::Backup,
     "Сохранить резервную копию журнала, прогноза и учетной записи в файл."},
    {"--restore", Command::Restore,
     "Заменить журнал, прогноз и учетную запись содержимым копии; прежние данные сохраняются в "
     "папке backups рядом с bl.db, как при восстановлении из окна."},
}};

// The words in lines of at most 79 characters, each after the indent but the first.
QString wrapped(const QString& text, int indent)
{
    // lineLength starts at the indent, so the first word goes in with no space and no break before
    // it.
    QString result;
    qsizetype lineLength = indent;
    for (const QString& word : text.split(u' ')) {
        // A word is never moved off an otherwise empty line, so a word longer than the space left
        // after the indent stays whole. Example with indent 27: lineLength 75 and a 6-letter word
        // gives 75 + 1 + 6 = 82 > 79, so a new line of 27 spaces starts, and lineLength becomes
        // 27, then 33 after the word.
        if (lineLength > indent && lineLength + 1 + word.size() > 79) {
            result += u'\n' + QString(indent, u' ');
            lineLength = indent;
        } else if (lineLength > indent) {
            result += u' ';
            ++lineLength;
        }
        result += word;
        lineLength += word.size();
    }
    return result;
}

QString helpText()
{
    // The help texts are wrapped at the same column where the padded names end.
    constexpr int column = 27;
    const auto item = [](const QString& name, const QString& help) {
        // A negative field width pads the name on the right to 25 characters. With the two leading
        // spaces that is 27, the indent passed to wrapped(). A longer name is not cut, and its
        // help text is pushed further right.
        return QStringLiteral("  %1").arg(name, -(column - 2)) + wrapped(help, column) + u'\n';
    };
    QString text =
        QStringLiteral("Использование: selvane [команда ФАЙЛ]\n\n") +
        wrapped(QStringLiteral("Электронный Зельвар: журнал везучих и невезучих дней. Без "
                               "команды открывается окно программы. Команда выполняется без "
                               "окна, с файлом bl.db, который открыло бы окно; код выхода 0, "
                               "когда она выполнена, и 1 с причиной в потоке ошибок, когда нет."),
                0) +
        QStringLiteral("\n\nКоманды:\n") +
        item(QStringLiteral("-h, --help"), QStringLiteral("Показать эту справку."));
    // Option names are Latin-1 and the help texts are Cyrillic UTF-8 literals, hence the two
    // conversions.
    for (const CommandOption& option : kOptions)
        text += item(QLatin1String(option.name) + QStringLiteral(" <ФАЙЛ>"),
                     QString::fromUtf8(option.help));
    return text;
}

struct Request
{
    Command command = Command::Window;
    QString file;
    QString error; // a mistake in the arguments, said in Russian
};

// Our commands, each with its file ("--backup FILE" or "--backup=FILE"). An
// argument of no command of ours is Qt's (-platform, -style, ...) and
// belongs to the window's run, unless a command of ours is given too.
Request parse(const QStringList& arguments)
{
    Request request;
    QStringList others;
    // Repeating the same command only replaces its file. A different second command sets the
    // error, which also ends the loop.
    const auto choose = [&](Command command, const QString& file) {
        if (request.command != Command::Window && request.command != command)
            request.error = QStringLiteral("Укажите одну команду: --export-journal, "
                                           "--import-journal, --backup или --restore.");
        request.command = command;
        request.file = file;
    };
    // Index 0 is the program itself. The loop stops once an error is recorded.
    for (qsizetype i = 1; i < arguments.size() && request.error.isEmpty(); ++i) {
        const QString& argument = arguments[i];
        // Help returns at once, so arguments after it, unknown ones included, are never checked.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            request.command = Command::Help;
            return request;
        }
        // Only the exact name or the name followed by '=' matches, so "--backupx" goes to others.
        const auto option = std::find_if(kOptions.begin(), kOptions.end(), [&](const auto& o) {
            return argument == QLatin1String(o.name) ||
                   argument.startsWith(QLatin1String(o.name) + u'=');
        });
        if (option == kOptions.end()) {
            others.append(argument);
            continue;
        }
        const QString name = QLatin1String(option->name);
        QString file;
        // A longer argument is "name=..." and the file follows the '='; "--backup=" leaves it
        // empty. Otherwise the next argument is taken as the file whatever it looks like, so
        // "--backup --restore" names a file "--restore".
        if (argument.size() > name.size())
            file = argument.mid(name.size() + 1);
        else if (i + 1 < arguments.size())
            file = arguments[++i];
        // A command with no file, whether nothing follows it or only '=', is an error and stops
        // parsing.
        if (file.isEmpty()) {
            request.error = QStringLiteral("После «%1» не указан файл.").arg(name);
            break;
        }
        choose(option->command, file);
    }
    // Unknown arguments are accepted only for the window run; beside a command, the first of them
    // is reported.
    if (request.error.isEmpty() && request.command != Command::Window && !others.isEmpty())
        request.error = QStringLiteral("Неизвестный параметр «%1».").arg(others.first());
    // Every argument error ends with the pointer to the help.
    if (!request.error.isEmpty())
        request.error += QStringLiteral(" Список команд: selvane --help");
    return request;
}

} // namespace

namespace CommandLine {

int exportJournal(const ProgramPaths& paths, const QString& file, QTextStream& err)
{
    return attempt(err, [&] {
        // Export only reads through the connection. No executor is opened and no table is created,
        // so the journal is left as it is.
        SqliteConnection connection;
        connect(connection, paths);
        JournalCsv::writeFile(file, JournalCsv::write(LocalStore::journalDays(connection)));
    });
}

int importJournal(const ProgramPaths& paths, const QString& file, QTextStream& out,
                  QTextStream& err)
{
    return attempt(err, [&] {
        // Without bl.db there is no account to check the days against; none
        // is created here.
        SqliteConnection connection;
        StoreExecutor store;
        openForWriting(connection, store, paths);
        // A null birthday means bl.db has no account. The import stops before reading the file.
        const QString birthday = LocalStore::birthday(connection);
        if (birthday.isNull())
            throw AppError(
                QStringLiteral("Нет учетной записи: без даты рождения дни журнала не проверить."));

        const JournalCsv::Reading reading =
            JournalCsv::read(JournalCsv::readFile(file), DateTimeText::toDateTime(birthday));
        const QString name = native(file);
        // A file of junk must not flood the terminal: the first refused lines, then a count.
        for (const JournalCsv::Refusal& refusal : reading.refused)
            err << name << ':' << refusal.line << ": " << refusal.reason << Qt::endl;
        if (reading.moreRefused > 0)
            err << name << QStringLiteral(": и еще строк с ошибками: %1").arg(reading.moreRefused)
                << Qt::endl;
        // A failure of the reading as a whole aborts with its own text, after any refused lines
        // were printed.
        if (!reading.failure.isEmpty())
            throw AppError(reading.failure);
        // All or none: one refused line stores no day.
        if (reading.refusedCount() > 0)
            throw AppError(QStringLiteral("Журнал не изменен: в файле есть строки с ошибками."));

        // The plan compares the file's days with the journal as it stands, so it must be made
        // before storeDays() changes that journal.
        const JournalCsv::Plan plan =
            JournalCsv::plan(reading, LocalStore::journalDays(connection));
        LocalStore(store).storeDays(reading.days);
        out << JournalCsv::summary(plan) << Qt::endl;
    });
}

int backup(const ProgramPaths& paths, const QString& file, QTextStream& out, QTextStream& err)
{
    return attempt(err, [&] {
        // The copy is made from the database file path; no connection is opened for it.
        Backup::save(paths.database(), file);
        out << QStringLiteral("Резервная копия сохранена в файл «%1».").arg(native(file))
            << Qt::endl;
    });
}

int restore(const ProgramPaths& paths, const QString& file, QTextStream& out, QTextStream& err)
{
    return attempt(err, [&] {
        // The journal restored into is the one the window opens; none is made here.
        SqliteConnection connection;
        StoreExecutor store;
        openForWriting(connection, store, paths);
        // The copy is read first, so a copy that cannot be read changes nothing.
        const StoreContents contents = Backup::read(file);
        // The account message is worked out from the current birthday, which replaceContents()
        // would overwrite.
        const QString account = Backup::accountChange(LocalStore::birthday(connection), contents);
        const QString safety =
            Backup::automaticName(paths.database(), QDateTime::currentDateTime());
        // The automatic copy of the present data is saved before the replacement; if saving it
        // throws, the journal is never replaced.
        Backup::saveAutomatic(paths.database(), safety);
        LocalStore(store).replaceContents(contents);
        out << QStringLiteral("Журнал, прогноз и учетная запись восстановлены из копии «%1» "
                              "(дней в журнале: %2). Прежние данные сохранены в «%3».")
                   .arg(native(file))
                   .arg(contents.journal.size())
                   .arg(native(safety))
            << Qt::endl;
        // A line about the account is printed only when accountChange() gave text.
        if (!account.isEmpty())
            out << account << Qt::endl;
    });
}

std::optional<int> run(int argc, char** argv)
{
    // Read before any application object exists: a run builds exactly one,
    // the window's, or this core one for the commands, which must run where
    // no display is.
    QStringList arguments;
    // Arguments are decoded with the local 8-bit encoding, argv[0] included.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Request request = parse(arguments);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!request.error.isEmpty()) {
        err << request.error << Qt::endl;
        return 1;
    }
    // The window run returns before any application object is made, so main() can build its own.
    if (request.command == Command::Window)
        return std::nullopt;

    // A core application needs no display. The name matches the window's application, so
    // AppDataLocation, and with it the paths forExecutable() chooses, are the same in both runs.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Selvane"));
    switch (request.command) {
    case Command::Help:
        out << helpText();
        return 0;
    case Command::Export:
        return exportJournal(ProgramPaths::forExecutable(), request.file, err);
    case Command::Import:
        return importJournal(ProgramPaths::forExecutable(), request.file, out, err);
    case Command::Backup:
        return backup(ProgramPaths::forExecutable(), request.file, out, err);
    case Command::Restore:
        return restore(ProgramPaths::forExecutable(), request.file, out, err);
    // Window has already returned above; the case only makes the switch cover every command.
    case Command::Window:
        break;
    }
    return std::nullopt;
}

} // namespace CommandLine
