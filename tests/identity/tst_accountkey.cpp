// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "identity/accountkey.h"
#include "encoding/base64.h"
#include "identity/machinesource.h"
#include "identity/md5.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

// Stands in for the machine with a product id, an optional volume serial and a BIOS date fixed at
// construction, so MachineFingerprint and MakeAccountKey can be checked against known inputs.
class KnownMachine : public MachineSource
{
public:
    KnownMachine(QByteArray id, std::optional<std::uint32_t> serial, QByteArray bios)
        : m_id(std::move(id)), m_serial(serial), m_bios(std::move(bios))
    {
    }
    QByteArray productId() const override { return m_id; }
    std::optional<std::uint32_t> volumeSerial() const override { return m_serial; }
    QByteArray biosDate() const override { return m_bios; }

private:
    QByteArray m_id;
    std::optional<std::uint32_t> m_serial;
    QByteArray m_bios;
};

} // namespace

using OptionalSerial = std::optional<std::uint32_t>;
// Registers std::optional<std::uint32_t> with the meta-type system so it can serve as a QTest data
// column and be read back with QFETCH.
Q_DECLARE_METATYPE(OptionalSerial)

class TstAccountKey : public QObject
{
    Q_OBJECT
private slots:
    void fingerprint_data();
    void fingerprint();
    void anyPieceChangesTheKey();
    void thisMachine();
};

// The rows build the fingerprint as product id, then the serial in unsigned decimal, then the BIOS
// date, leaving out any piece that is absent: "all pieces" joins the id, "1234567" and "03/14/05".
// A serial of 0 is still written ("no product id" gives "0x"), so an absent serial differs from a
// zero one, and 2147483648 and 4294967295 must come out as they are rather than as negative
// numbers.
void TstAccountKey::fingerprint_data()
{
    QTest::addColumn<QByteArray>("productId");
    QTest::addColumn<OptionalSerial>("serial");
    QTest::addColumn<QByteArray>("bios");
    QTest::addColumn<QByteArray>("fingerprint");
    const QByteArray id("55274-640-1011873-23081");
    QTest::newRow("all pieces") << id << OptionalSerial(1234567) << QByteArray("03/14/05")
                                << QByteArray("55274-640-1011873-23081123456703/14/05");
    QTest::newRow("no BIOS date") << id << OptionalSerial(42) << QByteArray()
                                  << QByteArray("55274-640-1011873-2308142");
    QTest::newRow("no serial") << id << OptionalSerial() << QByteArray("03/14/05")
                               << QByteArray("55274-640-1011873-2308103/14/05");
    QTest::newRow("no product id")
        << QByteArray() << OptionalSerial(0) << QByteArray("x") << QByteArray("0x");
    QTest::newRow("top bit set") << QByteArray() << OptionalSerial(2147483648u) << QByteArray()
                                 << QByteArray("2147483648");
    QTest::newRow("largest serial")
        << QByteArray() << OptionalSerial(4294967295u) << QByteArray() << QByteArray("4294967295");
    QTest::newRow("nothing readable")
        << QByteArray() << OptionalSerial() << QByteArray() << QByteArray();
}

// Each row also checks that the key is the hex MD5 of exactly that fingerprint, so the key depends
// on nothing else.
void TstAccountKey::fingerprint()
{
    QFETCH(QByteArray, productId);
    QFETCH(OptionalSerial, serial);
    QFETCH(QByteArray, bios);
    QFETCH(QByteArray, fingerprint);
    const KnownMachine machine(productId, serial, bios);
    QCOMPARE(MachineFingerprint(machine), fingerprint);
    QCOMPARE(MakeAccountKey(machine), DigestToHex(MD5Digest(fingerprint)));
}

// Each of the three variants changes one piece of the base machine, so the key must react to the
// id, the serial and the BIOS date alike.
void TstAccountKey::anyPieceChangesTheKey()
{
    const QString base = MakeAccountKey(KnownMachine("id", 7, "01/02/03"));
    QVERIFY(MakeAccountKey(KnownMachine("id2", 7, "01/02/03")) != base);
    QVERIFY(MakeAccountKey(KnownMachine("id", 8, "01/02/03")) != base);
    QVERIFY(MakeAccountKey(KnownMachine("id", 7, "01/02/04")) != base);
    // With every piece empty or absent the fingerprint is empty, so the key is the MD5 of empty
    // input, the same hex as the "empty" row of the MD5 test.
    QCOMPARE(MakeAccountKey(KnownMachine("", {}, "")),
             QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

void TstAccountKey::thisMachine()
{
    // Reads the real machine, so only the key's form and its repeatability can be checked, not its
    // value.
    const QString key = MakeAccountKey();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(key).hasMatch(),
             qPrintable(key));
    // A second call must give the same key, so nothing random or time-based may enter it.
    QCOMPARE(MakeAccountKey(), key);
    // The key's 32 Latin-1 characters are 32 bytes; Base64 writes them as 11 groups of 4, which is
    // 44 characters, and because 32 mod 3 is 2 the last group ends in one '='.
    const QByteArray uid = Base64Encode(key.toLatin1());
    QCOMPARE(uid.size(), 44);
    QVERIFY(uid.endsWith('='));
}

// Runs the tests with a core application only, as no widget is involved.
QTEST_GUILESS_MAIN(TstAccountKey)
#include "tst_accountkey.moc"
