// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "identity/winmachinereaders.h"

#include <stdexcept>
#include <vector>
#include <windows.h>

namespace {

// Owns an opened key and closes it once; copying is deleted so two objects never close one handle,
// and a failed open leaves the key null so every read is empty.
class RegistryKey
{
public:
    RegistryKey(HKEY root, const char* path, REGSAM access)
    {
        if (RegOpenKeyExA(root, path, 0, access, &m_key) != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~RegistryKey()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // The string value, up to its first zero character; empty when missing.
    std::string readString(const char* name) const
    {
        if (!m_key)
            return {};
        DWORD type = 0;
        DWORD size = 0;
        // This first query passes no buffer and only learns the value's type and its size in
        // bytes; a missing value ends here as the empty text.
        if (RegQueryValueExA(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return {};
        // A missing value is empty, but a present value of a non-string type throws, which the
        // caller turns into AppError.
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw std::runtime_error(std::string("Invalid data type for '") + name + "'");
        std::vector<char> buffer(size + 1, '\0');
        if (RegQueryValueExA(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &size) != ERROR_SUCCESS)
            return {};
        // The stored text need not be terminated; the extra byte is.
        return std::string(buffer.data());
    }

private:
    HKEY m_key = nullptr;
};

} // namespace

namespace WinMachine {

std::string readProductId()
{
    // Any failure to open with KEY_ALL_ACCESS leaves the key null, so the product id is then the
    // empty text rather than an error.
    const RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                          KEY_ALL_ACCESS);
    return key.readString("ProductId");
}

std::string readBiosDate()
{
    const RegistryKey key(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System", KEY_READ);
    return key.readString("SystemBiosDate");
}

bool readVolumeSerial(std::uint32_t& serial)
{
    char volumeName[256] = {};
    DWORD value = 0;
    // Only the serial number is asked for; the other outputs are null or zero.
    if (!GetVolumeInformationA("c:\\", volumeName, sizeof volumeName, &value, nullptr, nullptr,
                               nullptr, 0))
        return false;
    // The serial is written only on success and is otherwise left as the caller set it.
    serial = value;
    return true;
}

} // namespace WinMachine
