// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/settings/inifile.h"

#include "base/apperror.h"
#include "encoding/cp1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

using Lines = QList<QString>;

// The file's lines without their line ends, and its bytes as they stand;
// false when it exists but cannot be read.
bool readLines(const QString& path, Lines* out, QByteArray* bytes = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return !file.exists();
    const QByteArray raw = file.readAll();
    if (bytes)
        *bytes = raw;
    const QString text = Cp1251::decode(raw);
    Lines lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    // A final line end leaves one empty piece behind: it is no line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    *out = std::move(lines);
    return true;
}

// "[name]" with optional blanks around: the section's name; otherwise none.
bool sectionName(const QString& line, QString* name)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    *name = t.mid(1, close - 1).trimmed();
    return true;
}

// "key=value": the trimmed key; comment lines and lines without '=' hold no key.
bool keyName(const QString& line, QString* key)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    return true;
}

QString valueOf(const QString& line)
{
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // A value enclosed in matching quotes is read without them.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(IniFile::MaxValueLength);
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A line break in a value would end its line and start a new key: keep the value on one line.
QString oneLine(const QString& value)
{
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\r') || value[i] == QLatin1Char('\n'))
            return value.left(i);
    }
    return value;
}

// Index of the first line of the section's body, or -1.
qsizetype findSection(const Lines& lines, const QString& section)
{
    QString name;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (sectionName(lines[i], &name) && sameName(name, section))
            return i + 1;
    }
    return -1;
}

void setValue(Lines& lines, const QString& section, const QString& key, const QString& value)
{
    const qsizetype body = findSection(lines, section);
    if (body < 0) {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(key + QLatin1Char('=') + value);
        return;
    }
    qsizetype lastContent = body - 1; // where a new key goes: after the section's last line
    QString name;
    for (qsizetype i = body; i < lines.size(); ++i) {
        if (sectionName(lines[i], &name))
            break;
        if (keyName(lines[i], &name) && sameName(name, key)) {
            // The key keeps the spelling it has in the file; only its value changes.
            lines[i] = name + QLatin1Char('=') + value;
            return;
        }
        if (!lines[i].trimmed().isEmpty())
            lastContent = i;
    }
    lines.insert(lastContent + 1, key + QLatin1Char('=') + value);
}

// Rewrites the file where it stands, so it keeps its inode, owner and mode.
// Unbuffered, so a full disk shows at the write itself.
bool overwriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    return file.write(bytes) == bytes.size() && file.resize(bytes.size());
}

// A file of another user would change hands if a new one replaced it.
bool ownedByAnotherUser(const QFileInfo& info)
{
#ifdef Q_OS_UNIX
    return info.exists() && info.ownerId() != uint(::geteuid());
#else
    Q_UNUSED(info);
    return false;
#endif
}

// Saves the bytes whole or not at all: on failure the file holds what it
// held before (original, or no file when there was none).
bool save(const QString& path, const QByteArray& bytes, bool existed, const QByteArray& original)
{
    if (ownedByAnotherUser(QFileInfo(path))) {
        if (overwriteInPlace(path, bytes))
            return true;
        overwriteInPlace(path, original);
        return false;
    }
    {
        QSaveFile file(path);
        // A folder that refuses the new file beside the old one still lets
        // the old one be written where it stands.
        file.setDirectWriteFallback(true);
        // QSaveFile buffers: a full disk shows only at the flush, which
        // commit() does not report, so flush first and check it.
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush() &&
            file.commit())
            return true;
    }
    // Written in place and cut short: put the old text back.
    QByteArray now;
    Lines ignored;
    if (existed && (!readLines(path, &ignored, &now) || now != original))
        overwriteInPlace(path, original);
    return false;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

QString IniFile::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    Lines lines;
    readLines(m_path, &lines);
    const qsizetype body = findSection(lines, section);
    if (body < 0)
        return defaultValue;
    QString name;
    for (qsizetype i = body; i < lines.size(); ++i) {
        if (sectionName(lines[i], &name))
            break;
        if (keyName(lines[i], &name) && sameName(name, key))
            return valueOf(lines[i]);
    }
    return defaultValue;
}

void IniFile::write(const QString& section, const QList<std::pair<QString, QString>>& values)
{
    const auto failure = [this] {
        return AppError(QStringLiteral("Unable to write to %1")
                            .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath())));
    };
    // Saving what could not be read would wipe the other sections and keys.
    Lines lines;
    QByteArray original;
    if (!readLines(m_path, &lines, &original))
        throw failure();
    const bool existed = QFileInfo::exists(m_path);
    for (const auto& [key, value] : values)
        setValue(lines, section, key, oneLine(value));

    QByteArray bytes;
    for (const QString& line : lines)
        bytes += Cp1251::encode(line) + "\r\n";

    if (!save(m_path, bytes, existed, original))
        throw failure();
}
