// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "identity/accountkey.h"

#include "identity/machinesource.h"
#include "identity/md5.h"
#include "identity/systemmachinesource.h"

QByteArray VolumeSerialText(std::uint32_t serial)
{
    // The cast to qulonglong selects the unsigned overload, so a serial such as 3000000000 prints
    // as "3000000000".
    return QByteArray::number(static_cast<qulonglong>(serial));
}

QByteArray MachineFingerprint(const MachineSource& machine)
{
    QByteArray fingerprint = machine.productId();
    // With no serial nothing is appended, so the BIOS date follows the product id directly; the
    // order of the three pieces fixes the key.
    if (const auto serial = machine.volumeSerial())
        fingerprint += VolumeSerialText(*serial);
    fingerprint += machine.biosDate();
    return fingerprint;
}

QString MakeAccountKey(const MachineSource& machine)
{
    return DigestToHex(MD5Digest(MachineFingerprint(machine)));
}

QString MakeAccountKey()
{
    return MakeAccountKey(SystemMachineSource());
}
