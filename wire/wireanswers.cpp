// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/wireanswers.h"

#include "base/apperror.h"
#include "base/daytext.h"

namespace Wire {

namespace {

// Shared by parseCheckAnswer, parseMarkingAnswer, parseForecastAnswer and passesGate, so all of
// them look for exactly the same tag.
constexpr QLatin1StringView kResultTag("RESULT=");

// The line that starts at from: up to the next line feed, or to the end.
QStringView lineFrom(const QString& text, qsizetype from)
{
    // from must lie within 0 to text.size(); for "BD=x\nCO=7" and from 3 the result is "x",
    // without the line feed.
    const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    return QStringView(text).sliced(from, (end < 0 ? text.size() : end) - from);
}

// Calls each(line) for every line of text, the last one (without a line feed) included.
template <typename Each> void forEachLine(QStringView text, Each each)
{
    qsizetype from = 0;
    // Looping while from <= size makes "a\nb\n" give "a", "b" and a final empty line, and an empty
    // text give one empty line; callers trim and skip empty lines.
    while (from <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0)
            end = text.size();
        each(text.sliced(from, end - from));
        from = end + 1;
    }
}

// "TS=" line after the tag: the date before the first blank, the level after the first ";".
std::optional<DayLevel> journalLine(QStringView rest)
{
    // For "2024-01-05 00:00:00;40" the blank is at 10 and the semicolon at 19, giving the day
    // 2024-01-05 and level 40; a line lacking either separator is rejected.
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const qsizetype semicolon = rest.indexOf(QLatin1Char(';'));
    if (blank < 0 || semicolon < 0)
        return std::nullopt;
    const QDate day = DayText::parse(rest.left(blank));
    const std::optional<int> level = levelValue(trimControls(rest.sliced(semicolon + 1)));
    if (!day.isValid() || !level)
        return std::nullopt;
    return DayLevel{day, *level};
}

// Forecast entry "YYYY-MM-DD;level".
std::optional<DayLevel> forecastEntry(QStringView entry)
{
    // For "2024-01-06;55" the text before the semicolon is the day and "55" is the level; the
    // level is trimmed, the date part is not.
    const qsizetype semicolon = entry.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return std::nullopt;
    const QDate day = DayText::parse(entry.left(semicolon));
    const std::optional<int> level = levelValue(trimControls(entry.sliced(semicolon + 1)));
    if (!day.isValid() || !level)
        return std::nullopt;
    return DayLevel{day, *level};
}

} // namespace

Answer cutAnswer(const QString& page)
{
    // The 6 added below is the length of "<body>", so the text starts just after the tag.
    const qsizetype bodyTag = page.indexOf(QLatin1StringView("<body>"));
    // Without "<body>" the whole answer is the text: nothing of it is lost.
    const qsizetype start = bodyTag < 0 ? 0 : bodyTag + 6;
    const qsizetype bodyEnd = page.indexOf(QLatin1StringView("</body>"), start);
    // "Error" is searched in the whole page, head and title included, so an answer page must never
    // hold that word anywhere.
    if (page.contains(QLatin1StringView("Error"))) {
        // The server's error text stops where a result would begin.
        qsizetype end = page.indexOf(QLatin1StringView("RESULT"), start);
        if (end < 0)
            end = bodyEnd < 0 ? page.size() : bodyEnd;
        return {true, page.mid(start, end - start)};
    }
    const qsizetype end = bodyEnd < 0 ? page.size() : bodyEnd;
    // The closing tag is searched only from start on, so end is never before start.
    return {false, trimControls(QStringView(page).sliced(start, end - start)).toString()};
}

bool passesGate(const QString& body)
{
    // Any one of the three words, anywhere in the body, lets the answer through; this only gates,
    // it does not parse.
    return body.contains(QLatin1StringView("Successful")) || body.contains(kResultTag) ||
           body.contains(QLatin1StringView("Exist"));
}

int percentValue(const QString& text)
{
    // Checked before levelValue so that a missing value counts as 0 instead of throwing.
    if (text.isEmpty())
        return 0;
    if (const std::optional<int> value = levelValue(text))
        return *value;
    throw AppError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

void LineFaults::add(QStringView line, QStringView tag)
{
    // Only the first bad line is kept, prefixed by its tag; later ones only raise the count.
    if (skipped == 0)
        firstBadLine = tag.toString() + line.toString();
    ++skipped;
}

QString faultMessage(const LineFaults& faults)
{
    if (!faults.any())
        return {};
    // A line over 80 characters is cut to 80 and closed with an ellipsis, so a 200-character line
    // shows as 81 characters.
    constexpr qsizetype kShown = 80;
    QString line = faults.firstBadLine;
    if (line.size() > kShown)
        line = line.left(kShown) + QChar(0x2026);
    return QStringLiteral("Сервер прислал строки, которые не удалось прочитать, они пропущены "
                          "(%1). Первая из них: «%2»")
        .arg(faults.skipped)
        .arg(line);
}

AccountAnswer parseAccountAnswer(const QString& body)
{
    AccountAnswer answer;
    // Only the first "BD=" is read; its value runs to the end of that line and is trimmed before
    // being checked.
    if (const qsizetype tag = body.indexOf(QLatin1StringView("BD=")); tag >= 0) {
        const QStringView value = trimControls(lineFrom(body, tag + 3));
        const QDateTime birthday = dateTimeValue(value);
        if (birthday.isValid())
            answer.birthday = birthday;
        else
            answer.faults.add(value, u"BD=");
    }
    if (const qsizetype tag = body.indexOf(QLatin1StringView("CO=")); tag >= 0) {
        // At most four characters are taken before the line feed check: for "CO=100\nTS=…" the
        // slice "100\n" is cut to "100", and "CO=12345" keeps "1234".
        QStringView value = QStringView(body).sliced(tag + 3).left(4);
        const qsizetype lineFeed = value.indexOf(QLatin1Char('\n'));
        if (lineFeed >= 0)
            value = value.left(lineFeed);
        answer.compatible = trimControls(value).toString();
    }
    // Each "TS=" starts a journal day that runs to the line's end; the search
    // goes on from the next line, so a line is read once however many tags it holds.
    for (qsizetype tag = body.indexOf(QLatin1StringView("TS=")); tag >= 0;) {
        answer.hasJournal = true;
        const QStringView rest = lineFrom(body, tag + 3);
        if (const std::optional<DayLevel> day = journalLine(rest))
            answer.journal.append(*day);
        else
            answer.faults.add(trimControls(rest), u"TS=");
        // The search resumes at the line feed that ended rest, so "TS=a TS=b" on one line is one
        // entry, counted as one fault.
        tag = body.indexOf(QLatin1StringView("TS="), tag + 3 + rest.size());
    }
    return answer;
}

std::optional<QString> parseCheckAnswer(const QString& body)
{
    const qsizetype tag = body.indexOf(kResultTag);
    if (tag < 0)
        return std::nullopt;
    return trimControls(QStringView(body).sliced(tag + kResultTag.size())).toString();
}

MarkingAnswer parseMarkingAnswer(const QString& body)
{
    MarkingAnswer answer;
    // The percentage is the trimmed rest of the line holding the first "RESULT=", not the whole
    // remaining body.
    if (const qsizetype tag = body.indexOf(kResultTag); tag >= 0)
        answer.percent = trimControls(lineFrom(body, tag + kResultTag.size())).toString();
    // The first line is taken to carry the result, so date lines are read only from the second
    // line on.
    const qsizetype firstLineFeed = body.indexOf(QLatin1Char('\n'));
    if (firstLineFeed < 0)
        return answer;
    const QStringView rest = QStringView(body).sliced(firstLineFeed + 1);
    // A date line has its first blank right after the ten characters of the date.
    const qsizetype firstBlank = rest.indexOf(QLatin1Char(' '));
    // The first blank of everything after the first line must be at index 9 or later; -1 (no blank
    // at all) also stops here. For "2024-01-05 theory=1 journal=0" the blank is at 10.
    if (firstBlank < 9)
        return answer;
    forEachLine(rest, [&answer](QStringView line) {
        line = trimControls(line);
        if (line.isEmpty())
            return;
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        // The day is the text before the line's first blank, or the whole line when there is none;
        // bad lines are counted with no tag.
        const QDate day = DayText::parse(blank < 0 ? line : line.left(blank));
        if (day.isValid())
            answer.days.append(day);
        else
            answer.faults.add(line);
    });
    return answer;
}

ForecastAnswer parseForecastAnswer(const QString& body)
{
    ForecastAnswer answer;
    // Only the first "RESULT=" counts; without it hasResult stays false and no entries are read.
    const qsizetype tag = body.indexOf(kResultTag);
    if (tag < 0)
        return answer;
    answer.hasResult = true;
    // The first entry shares the line of "RESULT=": "RESULT=2024-01-05;40\n2024-01-06;55" gives
    // two days. A bare "RESULT=" gives hasResult with no days.
    forEachLine(QStringView(body).sliced(tag + kResultTag.size()), [&answer](QStringView entry) {
        entry = trimControls(entry);
        if (entry.isEmpty())
            return;
        if (const std::optional<DayLevel> day = forecastEntry(entry))
            answer.days.append(*day);
        else
            answer.faults.add(entry);
    });
    return answer;
}

QString noResultMessage()
{
    return QStringLiteral("В ответе сервера нет результата («RESULT=»); ничего не сохранено.");
}

} // namespace Wire
