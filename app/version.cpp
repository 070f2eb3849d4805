// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/version.h"

#ifdef _WIN32
#include <vector>
#include <windows.h>
#endif

namespace {

// Each failed step of reading the running executable's fixed file information gives empty text.
QString versionOfExecutable()
{
#ifdef _WIN32
    wchar_t path[MAX_PATH];
    if (GetModuleFileNameW(nullptr, path, MAX_PATH) == 0)
        return QString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return QString();
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return QString();
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The root block "\\" yields the fixed file information, and the length check makes sure the
    // whole structure is there before its fields are read.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return QString();
    return versionFromFileVersion(info->dwFileVersionMS, info->dwFileVersionLS);
#else
    // Elsewhere the version is compiled in from the same project version the
    // Windows resource is generated from.
    return QStringLiteral(SELVANE_VERSION_TEXT);
#endif
}

std::function<QString()>& source()
{
    // A function-local static exists by the first call, whatever order statics start in, and
    // setVersionSource assigns into this same object.
    static std::function<QString()> current = versionOfExecutable;
    return current;
}

} // namespace

QString VersionText()
{
    return source()();
}

QString versionFromFileVersion(quint32 mostSignificant, quint32 leastSignificant)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(mostSignificant >> 16)
        .arg(mostSignificant & 0xFFFF)
        .arg(leastSignificant >> 16)
        .arg(leastSignificant & 0xFFFF);
}

void setVersionSource(std::function<QString()> newSource)
{
    // Passing an empty function puts the executable's own version back.
    source() = newSource ? std::move(newSource) : std::function<QString()>(versionOfExecutable);
}
