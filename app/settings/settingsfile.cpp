// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/settings/settingsfile.h"

#include "app/settings/inifile.h"
#include "base/datetimetext.h"
#include "encoding/base64.h"
#include "encoding/cp1251.h"

#include <QFileInfo>

namespace {

// The section and key names exactly as they stand in the file; renaming one leaves values stored
// under the old name unread, so reads fall back to their defaults.
const QString kSection = QStringLiteral("Settings");
const QString kUseProxy = QStringLiteral("UseProxy");
const QString kProxy = QStringLiteral("Proxy");
const QString kProxyPort = QStringLiteral("ProxyPort");
const QString kProxyLogin = QStringLiteral("ProxyLogin");
const QString kProxyPassword = QStringLiteral("ProxyPassword");
const QString kAgree = QStringLiteral("Agree");
const QString kLastDate = QStringLiteral("LastDate");
const QString kServerAddress = QStringLiteral("ServerAddress");
const QString kProductSiteAddress = QStringLiteral("ProductSiteAddress");

// An address given as a bare host gets the scheme the exchange speaks; a
// trailing slash would double the one every path starts with.
QString normalisedAddress(QString address)
{
    address = address.trimmed();
    if (address.isEmpty())
        address = SettingsFile::defaultServerAddress();
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("http://"));
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

// The password becomes Windows-1251 bytes, then Base64; Base64 text is ASCII, so Latin-1 widens it
// to a QString unchanged.
QString encodePassword(const QString& password)
{
    return QString::fromLatin1(Base64Encode(Cp1251::encode(password)));
}

QString decodePassword(const QString& stored)
{
    // The reverse of encodePassword: the stored Base64 characters go back to bytes one to one, are
    // decoded, and the result is read as Windows-1251.
    return Cp1251::decode(Base64Decode(Cp1251::encode(stored)));
}

// A whole number as the original read it: decimal with an optional sign, or
// hexadecimal after "0x"/"0X"; anything else is no number.
bool parseWholeNumber(const QString& text, qint64* value)
{
    bool ok = false;
    // For example "0x1F" yields 31, while "0x-1" and a bare "0x" fail; hexadecimal is read
    // unsigned, so values up to 0xFFFFFFFF fit the qint64.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QStringView digits = QStringView(text).mid(2);
        // toUInt would accept a sign or blanks after the prefix; the original did not.
        if (digits.isEmpty() || digits.front() == QLatin1Char('+') ||
            digits.front() == QLatin1Char('-') || digits.front().isSpace())
            return false;
        *value = digits.toUInt(&ok, 16);
    } else {
        *value = text.toInt(&ok, 10);
    }
    // On failure ok stays false and the caller treats the text as no number; an empty string fails
    // the decimal parse this way.
    return ok;
}

} // namespace

SettingsFile::SettingsFile(QString path) : m_path(std::move(path)) {}

QString SettingsFile::pathForExecutable(const QString& executablePath)
{
    const QFileInfo info(executablePath);
    QString name = info.fileName();
    // Only the last dot, and only past the first character: "selvane.exe" gives "selvane.ini",
    // "a.b.exe" gives "a.b.ini", and ".hidden" keeps its whole name to become ".hidden.ini".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.truncate(dot);
    return info.absolutePath() + QLatin1Char('/') + name + QStringLiteral(".ini");
}

ProxySettings SettingsFile::proxy() const
{
    ProxySettings proxy;
    proxy.useProxy = readBool(kUseProxy, false);
    proxy.host = readString(kProxy, QString());
    // The port stays text, as typed, with "80" as the default handed to the read.
    proxy.port = readString(kProxyPort, QStringLiteral("80"));
    proxy.login = readString(kProxyLogin, QString());
    // A missing password reads as "=", which then passes through the same decoding as any stored
    // value.
    proxy.password = decodePassword(readString(kProxyPassword, QStringLiteral("=")));
    return proxy;
}

void SettingsFile::writeProxy(const ProxySettings& proxy)
{
    writeStrings({
        {kUseProxy, proxy.useProxy ? QStringLiteral("1") : QStringLiteral("0")},
        {kProxy, proxy.host},
        {kProxyPort, proxy.port},
        {kProxyLogin, proxy.login},
        {kProxyPassword, encodePassword(proxy.password)},
    });
}

void SettingsFile::writeUseProxy(bool use)
{
    writeBool(kUseProxy, use);
}

bool SettingsFile::agree() const
{
    return readBool(kAgree, false);
}

void SettingsFile::writeAgree(bool agree)
{
    writeBool(kAgree, agree);
}

QDate SettingsFile::lastDate(const QDate& defaultValue) const
{
    return readDate(kLastDate, defaultValue);
}

void SettingsFile::writeLastDate(const QDate& day)
{
    writeDate(kLastDate, day);
}

QString SettingsFile::defaultServerAddress()
{
    return QStringLiteral("http://127.0.0.1:8290");
}

QString SettingsFile::serverAddress() const
{
    return normalisedAddress(readString(kServerAddress, QString()));
}

QString SettingsFile::productSiteAddress() const
{
    return normalisedAddress(readString(kProductSiteAddress, QString()));
}

QString SettingsFile::readString(const QString& key, const QString& defaultValue) const
{
    return IniFile(m_path).read(kSection, key, defaultValue);
}

bool SettingsFile::readBool(const QString& key, bool defaultValue) const
{
    qint64 value = 0;
    // Any nonzero number is true ("2" or "0x10"); empty or non-numeric text such as "yes" gives
    // the default, and so does a decimal outside int's range.
    if (!parseWholeNumber(readString(key, QString()), &value))
        return defaultValue;
    return value != 0;
}

QDate SettingsFile::readDate(const QString& key, const QDate& defaultValue) const
{
    const QString text = readString(key, QString());
    // An empty value skips parsing; text that does not parse to a valid date also falls back to
    // the default.
    if (text.isEmpty())
        return defaultValue;
    const QDate date = DateTimeText::parseDate(text);
    return date.isValid() ? date : defaultValue;
}

void SettingsFile::writeString(const QString& key, const QString& value)
{
    // Even one key goes through writeStrings, so every write takes the same single
    // open-write-close path.
    writeStrings({{key, value}});
}

void SettingsFile::writeBool(const QString& key, bool value)
{
    // "1" and "0" are what readBool parses back to true and false.
    writeString(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void SettingsFile::writeDate(const QString& key, const QDate& value)
{
    writeString(key, DateTimeText::formatDate(value));
}

void SettingsFile::writeStrings(const QList<std::pair<QString, QString>>& values)
{
    IniFile(m_path).write(kSection, values);
}
