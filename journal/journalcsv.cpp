// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/journalcsv.h"

#include "base/apperror.h"
#include "base/daytext.h"
#include "encoding/cp1251.h"
#include "journal/daycheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>
#include <utility>

namespace {

// The only level texts a line may carry. The match is exact after trimming, so "050" or "50.0" is
// refused.
const QStringList kLevels = {QStringLiteral("0"), QStringLiteral("25"), QStringLiteral("50"),
                             QStringLiteral("75"), QStringLiteral("100")};

// The field goes out as UTF-8 and is wrapped only when it holds the comma separator, a quote or a
// line break. Inner quotes are doubled, so a"b,c is written as "a""b,c".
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
    // A leading UTF-8 byte order mark is cut off before decoding, so it never reaches the first
    // field.
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // A stateless decoder keeps nothing back between calls, so hasError reports any bad sequence
    // in the whole view, including one cut off at the end. A single bad byte sends the whole text
    // to Windows-1251.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return Cp1251::decode(view.toByteArray());
}

// One record and the number of the line it starts on.
struct Record
{
    // The line the record starts on, counted from 1; a quoted line break makes a record span
    // several lines.
    int line = 0;
    QStringList fields;
    // Set when the text ended inside quotes; the record then holds everything up to the end.
    bool unterminated = false;
};

// Reads RFC 4180 records one at a time, so a large file is never held as
// records all at once: quoted fields may hold the separator, doubled quotes
// and line breaks; CR LF, LF and CR all end a record.
class RecordReader
{
public:
    // Only a reference to the text is kept, so the text must outlive the reader.
    RecordReader(const QString& text, QChar separator) : m_text(text), m_separator(separator) {}

    // Characters of the decoded text consumed so far; read passes it to its progress callback.
    qsizetype position() const { return m_pos; }
    // The next record; false after the last.
    bool next(Record& record)
    {
        // The loop runs once more after the text is used up, so a last record with no line break
        // after it is still handed out. m_done keeps that from happening twice.
        while (m_pos < m_text.size() || !m_done) {
            if (m_pos >= m_text.size()) {
                m_done = true;
                // Ending while still inside quotes marks the record unterminated.
                return finish(record, m_inQuotes);
            }
            const QChar c = m_text[m_pos++];
            if (m_inQuotes) {
                if (c == u'"') {
                    // Inside quotes, a doubled quote stands for one literal quote.
                    if (m_pos < m_text.size() && m_text[m_pos] == u'"') {
                        m_field.append(u'"');
                        ++m_pos;
                    } else {
                        // A single quote closes the quoting. Characters up to the next separator
                        // join the same field, so "ab"c reads as abc.
                        m_inQuotes = false;
                    }
                } else {
                    // Line breaks inside quotes are counted so that later records keep their true
                    // line numbers. A CR LF pair counts once, at its LF.
                    if (c == u'\n' ||
                        (c == u'\r' && (m_pos >= m_text.size() || m_text[m_pos] != u'\n')))
                        ++m_line;
                    m_field.append(c);
                }
            } else if (c == u'"') {
                // Setting m_any makes a line holding only "" a record with one empty field rather
                // than a blank line.
                m_inQuotes = true;
                m_any = true;
            } else if (c == m_separator) {
                m_fields.append(m_field);
                m_field.clear();
                m_any = true;
            } else if (c == u'\r' || c == u'\n') {
                // A CR LF pair is taken as one break.
                if (c == u'\r' && m_pos < m_text.size() && m_text[m_pos] == u'\n')
                    ++m_pos;
                ++m_line;
                // An empty line gives false, and reading goes on to the next line.
                if (finish(record, false))
                    return true;
            } else {
                m_field.append(c);
            }
        }
        return false;
    }

private:
    // Hands out the record read so far, unless the line was empty.
    bool finish(Record& record, bool unterminated)
    {
        // A record exists if anything was seen: a quote, a separator or some text.
        const bool any = m_any || !m_field.isEmpty() || !m_fields.isEmpty();
        if (any) {
            m_fields.append(m_field);
            // The fields are moved out; m_fields is reset below so the next record starts empty.
            record = Record{m_start, std::move(m_fields), unterminated};
        }
        m_fields = QStringList();
        m_field.clear();
        m_any = false;
        // m_line has already moved past the break, so the next record starts on the following
        // line.
        m_start = m_line;
        return any;
    }

    const QString& m_text;
    const QChar m_separator;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_start = 1;
    bool m_inQuotes = false;
    bool m_any = false;
    bool m_done = false;
    QStringList m_fields;
    QString m_field;
};

// The day of a date as a spreadsheet writes it, in this locale or in the C
// locale: "2012-04-28", "2012/04/28", "28.04.2012" or "28.4.2012", maybe with
// a time after it ("2012/04/28 00:00", "28.04.2012 00:00:00"); the time says
// nothing of the day.
QDate parseDay(const QString& text)
{
    // The back-reference \2 makes both date separators match, so "2012-04/28" fails. Groups 8 to
    // 10 hold an optional time, with a space or a T before it.
    static const QRegularExpression form(QStringLiteral(
        "^(?:(\\d{4})([-/])(\\d{1,2})\\2(\\d{1,2})|(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4}))"
        "(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {};
    // A time that cannot exist, such as 25:00, rejects the whole date even though the time is not
    // kept.
    if (match.hasCaptured(8)) {
        const QTime time(match.captured(8).toInt(), match.captured(9).toInt(),
                         match.hasCaptured(10) ? match.captured(10).toInt() : 0);
        if (!time.isValid())
            return {};
    }
    // The year-first form is captured in groups 1, 3 and 4; otherwise groups 5, 6 and 7 hold day,
    // month and year. QDate turns an impossible day such as 2012-02-30 into an invalid date, and
    // the caller refuses it.
    if (match.hasCaptured(1))
        return QDate(match.captured(1).toInt(), match.captured(3).toInt(),
                     match.captured(4).toInt());
    return QDate(match.captured(7).toInt(), match.captured(6).toInt(), match.captured(5).toInt());
}

// The program writes "date"; a person who made the file in a spreadsheet
// heads the column "Дата" or "Date", or "День" or "Day".
bool isHeader(const QStringList& fields)
{
    static const QStringList names = {QStringLiteral("date"), QStringLiteral("дата"),
                                      QStringLiteral("day"), QStringLiteral("день")};
    // Only the first field is tested, trimmed and case-insensitively.
    return names.contains(fields.value(0).trimmed(), Qt::CaseInsensitive);
}

// Picks the Russian plural form. 21 takes one, 23 takes few, and 12, 112 or 25 take many, because
// tens from 11 to 14 always take many.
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
    // A typical line, "2012-04-28,100,0" plus CR LF, is 18 bytes; the reserve is sized for that.
    out.reserve(out.size() + days.size() * 18);
    for (const JournalRecord& day : days)
        out += quoted(day.date) + ',' + quoted(day.level) + ',' + (day.marked ? "1" : "0") + "\r\n";
    return out;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    const QString name = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // The checks run in order: the file exists, it is not a folder, it opens, and it fits the size
    // limit. Each failure gets its own message.
    if (!info.exists())
        throw AppError(QStringLiteral("Файл «%1» не найден.").arg(name));
    if (info.isDir())
        throw AppError(QStringLiteral("«%1» — это папка, а не файл журнала.").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(file.error() == QFileDevice::PermissionsError || !info.isReadable()
                           ? QStringLiteral("Нет права читать файл «%1». Проверьте права "
                                            "доступа к нему.")
                                 .arg(name)
                           : QStringLiteral("Не удалось прочитать файл «%1».").arg(name),
                       file.errorString());
    const auto tooLarge = [&] {
        return AppError(QStringLiteral("Файл «%1» слишком велик для журнала (больше %2 МБ): "
                                       "журнал за всю жизнь занимает меньше мегабайта. "
                                       "Проверьте, тот ли это файл.")
                            .arg(name)
                            .arg(MaxFileBytes / (1024 * 1024)));
    };
    // A size over the limit is refused before anything is read.
    if (file.size() > MaxFileBytes)
        throw tooLarge();
    // At most one byte past the limit is read. A file that grew after the size check, or reports
    // no size, is still caught by the second size check.
    QByteArray bytes = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw AppError(QStringLiteral("Не удалось прочитать файл «%1».").arg(name),
                       file.errorString());
    if (bytes.size() > MaxFileBytes)
        throw tooLarge();
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and only commit replaces the target, so a failed open,
    // short write or commit leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Не удалось записать файл «%1». Проверьте, что его папка "
                                      "доступна для записи и на диске есть место.")
                           .arg(QDir::toNativeSeparators(path)),
                       file.errorString());
}

Reading read(const QByteArray& bytes, const QDateTime& birth, const QDate& today,
             const Progress& progress)
{
    Reading reading;
    const QString text = decode(bytes);
    // The header, or else the first line, tells the separator.
    const qsizetype firstEnd = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    const QStringView firstLine = QStringView(text).left(firstEnd < 0 ? text.size() : firstEnd);
    const QChar separator = firstLine.contains(u';') && !firstLine.contains(u',') ? u';' : u',';
    RecordReader records(text, separator);
    // Maps each accepted day's normalized date to the line it first appeared on, for the duplicate
    // check.
    QHash<QString, int> seen;
    int lines = 0;
    bool first = true;
    Record record;
    // n counts every record handed out, the header and blank lines included.
    for (int n = 0; records.next(record); ++n) {
        // A look at the clock every few thousand lines costs nothing.
        if (progress && n % 4096 == 0 && !progress(records.position(), text.size())) {
            Reading stopped;
            stopped.cancelled = true;
            return stopped;
        }
        // Only the very first record may be a header; exchange clears the flag whatever the
        // outcome.
        if (std::exchange(first, false) && isHeader(record.fields))
            continue;
        // The first KeptRefusals refusals are kept with their line numbers; later ones only add to
        // moreRefused.
        const auto refuse = [&](const QString& why) {
            if (reading.refused.size() < KeptRefusals)
                reading.refused.append({record.line, why});
            else
                ++reading.moreRefused;
        };
        QStringList fields = record.fields;
        for (QString& field : fields)
            field = field.trimmed();
        // Blank lines are skipped without counting in lines, so a file of only blank lines fails
        // as having no journal line.
        if (std::all_of(fields.cbegin(), fields.cend(),
                        [](const QString& field) { return field.isEmpty(); }))
            continue; // a blank line
        // lines counts every non-blank line, refused or not; at the end it tells "no lines" apart
        // from "no valid lines".
        ++lines;
        // An unterminated quote is checked first because its last field has swallowed the rest of
        // the file.
        if (record.unterminated) {
            refuse(QStringLiteral("кавычка не закрыта до конца файла"));
            continue;
        }
        // Two fields are enough; a missing mark reads as unmarked.
        if (fields.size() < 2) {
            refuse(QStringLiteral("ожидались дата, уровень и отметка"));
            continue;
        }
        // A spreadsheet's further columns (a note, a formula) are the
        // person's own; they are not the journal's.
        if (fields.size() > 3) {
            reading.extraColumns = true;
            fields.resize(3);
        }
        const QDate day = parseDay(fields[0]);
        if (!day.isValid()) {
            refuse(QStringLiteral("«%1» не дата").arg(fields[0].left(40)));
            continue;
        }
        // An empty result means the day passes the entry rules.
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
        // Dates are normalized first, so "28.04.2012" and "2012-04-28" count as the same day for
        // duplicates. The first occurrence wins.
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

Plan plan(const Reading& reading, const QList<JournalRecord>& journal)
{
    // The pointers point into journal and are used only within this call. A date stored twice
    // keeps its later record, since insert replaces.
    QHash<QString, const JournalRecord*> stored;
    stored.reserve(journal.size());
    for (const JournalRecord& day : journal)
        stored.insert(day.date, &day);
    Plan result;
    for (const JournalRecord& day : reading.days) {
        const JournalRecord* old = stored.value(day.date);
        if (!old)
            ++result.added;
        else if (old->level.toInt() == day.level.toInt() && old->marked == day.marked)
            ++result.unchanged;
        else
            ++result.replaced;
    }
    result.skipped = reading.refusedCount();
    result.extraColumns = reading.extraColumns;
    return result;
}

QString summary(const Plan& plan)
{
    // Added and skipped counts carry a plural word; replaced and unchanged are bare numbers. For
    // 1, 2, 0 and 3: "добавить 1 день, заменить 2, пропустить 3 строки с ошибками".
    QString text = QStringLiteral("добавить %1, заменить %2")
                       .arg(plural(plan.added, "день", "дня", "дней"))
                       .arg(plan.replaced);
    if (plan.unchanged > 0)
        text += QStringLiteral(", без изменений %1").arg(plan.unchanged);
    text += QStringLiteral(", пропустить %1 с ошибками")
                .arg(plural(plan.skipped, "строку", "строки", "строк"));
    if (plan.extraColumns)
        text += QStringLiteral("; столбцы после третьего не учтены");
    return text;
}

QString firstRefusals(const Reading& reading, int count)
{
    const QList<Refusal>& refused = reading.refused;
    QStringList lines;
    for (qsizetype i = 0; i < refused.size() && i < count; ++i)
        lines.append(QStringLiteral("строка %1: %2").arg(refused[i].line).arg(refused[i].reason));
    // more covers both the kept refusals not shown and those only counted. With 7 kept and count
    // 5, the last line reads "и еще 2 строки с ошибками".
    const int more = reading.refusedCount() - int(lines.size());
    if (more > 0)
        lines.append(
            QStringLiteral("и еще %1 с ошибками").arg(plural(more, "строка", "строки", "строк")));
    return lines.join(u'\n');
}

} // namespace JournalCsv
