// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The settings file: any bytes read without fault; a write sets its key so that
// a read gives the value back, and keeps what every other key read before.
#include "app/settings/inifile.h"
#include "base/apperror.h"
#include "fuzzinput.h"
#include "encoding/cp1251.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// A section or key name the program could write: letters and digits.
QString nameOf(const QByteArray& bytes)
{
    QString name;
    for (const char c : bytes) {
        if (QChar::isLetterOrNumber(uchar(c)) && uchar(c) < 0x80)
            name += QLatin1Char(c);
    }
    return name.isEmpty() ? QStringLiteral("Settings") : name;
}

// A value that reads back as written: one line, no blanks or quotes around it,
// no longer than a read returns.
bool plain(const QString& value)
{
    if (value.size() > IniFile::MaxValueLength || value.trimmed() != value)
        return false;
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        return false;
    return value.size() < 2 ||
           !(value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) ||
           value.back() != value.front();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    FuzzInput input(data, size);
    const QString section = nameOf(input.piece());
    const QString key = nameOf(input.piece());
    const QString otherSection = nameOf(input.piece());
    const QString otherKey = nameOf(input.piece());
    const QString value = Cp1251::decode(input.piece());
    const QByteArray fileBytes = input.rest();

    const QString path = folder.filePath(QStringLiteral("selvane.ini"));
    {
        QFile file(path);
        FUZZ_EXPECT(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_EXPECT(file.write(fileBytes) == fileBytes.size());
    }
    IniFile ini(path);
    const QString absent = QStringLiteral("\x01absent");
    const QString before = ini.read(otherSection, otherKey, absent);
    FUZZ_EXPECT(before.size() <= IniFile::MaxValueLength);
    ini.read(section, key, absent);

    try {
        ini.write(section, {{key, value}});
    } catch (const AppError&) {
        FUZZ_EXPECT(false); // the folder is ours and writable
    }
    const QString written = ini.read(section, key, absent);
    if (plain(value))
        FUZZ_EXPECT(written == value);
    const bool sameKey = section.compare(otherSection, Qt::CaseInsensitive) == 0 &&
                         key.compare(otherKey, Qt::CaseInsensitive) == 0;
    if (!sameKey)
        FUZZ_EXPECT(ini.read(otherSection, otherKey, absent) == before);
    return 0;
}
