// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalcsv.h"

#include "base/apperror.h"
#include "base/daytext.h"
#include "encoding/cp1251.h"
#include "journal/daycheck.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

namespace {

// A journal of a whole life is about a megabyte; anything far larger is no journal.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

const QStringList kLevels = {QStringLiteral("0"), QStringLiteral("25"), QStringLiteral("50"),
                             QStringLiteral("75"), QStringLiteral("100")};

QByteArray quoted(const QString& field)
{
    QByteArray bytes = field.toUtf8();
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') &&
        !bytes.contains('\r'))
        return bytes;
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

// UTF-8 when the bytes are valid UTF-8 (a byte order mark dropped), else
// Windows-1251, which any byte sequence is.
QString decode(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return Cp1251::decode(view.toByteArray());
}

// One record and the number of the line it starts on.
struct Record
{
    int line = 0;
    QStringList fields;
    bool unterminated = false;
};

// Splits RFC 4180 records: quoted fields may hold the separator, doubled
// quotes and line breaks; CR LF, LF and CR all end a record.
QList<Record> split(const QString& text, QChar separator)
{
    QList<Record> records;
    Record record{1, {}, false};
    QString field;
    int line = 1;
    bool inQuotes = false;
    bool any = false;
    const auto endRecord = [&] {
        if (any || !field.isEmpty() || !record.fields.isEmpty()) {
            record.fields.append(field);
            records.append(record);
        }
        field.clear();
        record = Record{line, {}, false};
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
                    ++line;
                field.append(c);
            }
        } else if (c == u'"') {
            inQuotes = true;
            any = true;
        } else if (c == separator) {
            record.fields.append(field);
            field.clear();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            ++line;
            endRecord();
        } else {
            field.append(c);
        }
    }
    if (inQuotes)
        record.unterminated = true;
    endRecord();
    return records;
}

QDate parseDay(const QString& text)
{
    const QDate iso = DayText::parse(text);
    if (iso.isValid())
        return iso;
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

// The program writes "date"; a person who made the file in a spreadsheet with
// Russian headings starts it with "Дата".
bool isHeader(const QStringList& fields)
{
    const QString first = fields.value(0).trimmed();
    return first.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0
        || first.compare(QStringLiteral("дата"), Qt::CaseInsensitive) == 0;
}

QString plural(int n, const char* one, const char* few, const char* many)
{
    const int tens = n % 100;
    const int units = n % 10;
    const char* word = many;
    if (tens < 11 || tens > 14) {
        if (units == 1)
            word = one;
        else if (units >= 2 && units <= 4)
            word = few;
    }
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

} // namespace

namespace JournalCsv {

QByteArray write(const QList<JournalRecord>& days)
{
    QByteArray out = "date,level,mark\r\n";
    out.reserve(out.size() + days.size() * 18);
    for (const JournalRecord& day : days)
        out += quoted(day.date) + ',' + quoted(day.level) + ',' + (day.marked ? "1" : "0") + "\r\n";
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(
            QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(name, file.errorString()));
    if (file.size() > kMaxFileBytes)
        throw AppError(QStringLiteral("Файл «%1» слишком велик для журнала").arg(name));
    QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw AppError(
            QStringLiteral("Не удалось прочитать файл «%1»: %2").arg(name, file.errorString()));
    if (bytes.size() > kMaxFileBytes)
        throw AppError(QStringLiteral("Файл «%1» слишком велик для журнала").arg(name));
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Не удалось записать файл «%1»: %2")
                           .arg(QDir::toNativeSeparators(path), file.errorString()));
}

Reading read(const QByteArray& bytes, const QDateTime& birth, const QDate& today)
{
    Reading reading;
    const QString text = decode(bytes);
    // The header, or else the first line, tells the separator.
    const QString firstLine = text.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    const QChar separator = firstLine.contains(u';') && !firstLine.contains(u',') ? u';' : u',';
    QList<Record> records = split(text, separator);
    if (!records.isEmpty() && isHeader(records.first().fields))
        records.removeFirst();
    QHash<QString, int> seen;
    int lines = 0;
    for (const Record& record : records) {
        const auto refuse = [&](const QString& why) { reading.refused.append({record.line, why}); };
        QStringList fields = record.fields;
        for (QString& field : fields)
            field = field.trimmed();
        if (std::all_of(fields.cbegin(), fields.cend(),
                        [](const QString& field) { return field.isEmpty(); }))
            continue; // a blank line
        ++lines;
        if (record.unterminated) {
            refuse(QStringLiteral("кавычка не закрыта до конца файла"));
            continue;
        }
        if (fields.size() < 2 || fields.size() > 3) {
            refuse(QStringLiteral("ожидались дата, уровень и отметка"));
            continue;
        }
        const QDate day = parseDay(fields[0]);
        if (!day.isValid()) {
            refuse(QStringLiteral("«%1» не дата").arg(fields[0].left(40)));
            continue;
        }
        const QString dayRefusal = checkJournalDay(day, birth, today);
        if (!dayRefusal.isEmpty()) {
            refuse(QStringLiteral("%1: %2").arg(DayText::format(day), dayRefusal));
            continue;
        }
        if (!kLevels.contains(fields[1])) {
            refuse(QStringLiteral("уровень «%1» не из 0, 25, 50, 75, 100").arg(fields[1].left(40)));
            continue;
        }
        const QString mark = fields.value(2);
        if (!mark.isEmpty() && mark != QLatin1String("0") && mark != QLatin1String("1")) {
            refuse(QStringLiteral("отметка «%1» не 0 и не 1").arg(mark.left(40)));
            continue;
        }
        const QString date = DayText::format(day);
        if (const auto earlier = seen.constFind(date); earlier != seen.cend()) {
            refuse(QStringLiteral("день %1 уже есть в строке %2").arg(date).arg(*earlier));
            continue;
        }
        seen.insert(date, record.line);
        reading.days.append({date, fields[1], mark == QLatin1String("1")});
    }
    if (lines == 0)
        reading.failure = QStringLiteral("В файле нет ни одной строки журнала.");
    else if (reading.days.isEmpty())
        reading.failure = QStringLiteral("В файле нет ни одной верной строки журнала.");
    return reading;
}

Plan plan(const Reading& reading, const QSet<QString>& journalDates)
{
    Plan result;
    for (const JournalRecord& day : reading.days)
        ++(journalDates.contains(day.date) ? result.replaced : result.added);
    result.skipped = int(reading.refused.size());
    return result;
}

QString summary(const Plan& plan)
{
    return QStringLiteral("добавить %1, заменить %2, пропустить %3 с ошибками")
        .arg(plural(plan.added, "день", "дня", "дней"))
        .arg(plan.replaced)
        .arg(plural(plan.skipped, "строку", "строки", "строк"));
}

QString firstRefusals(const QList<Refusal>& refused, int count)
{
    QStringList lines;
    for (qsizetype i = 0; i < refused.size() && i < count; ++i)
        lines.append(QStringLiteral("строка %1: %2").arg(refused[i].line).arg(refused[i].reason));
    if (refused.size() > count)
        lines.append(QStringLiteral("…"));
    return lines.join(u'\n');
}

} // namespace JournalCsv
