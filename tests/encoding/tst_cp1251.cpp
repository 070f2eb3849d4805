// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "encoding/cp1251.h"

#include <QStringDecoder>
#include <QtTest>

// Checks the Cp1251 converter three ways. Each single byte is decoded against Qt's windows-1251
// decoder where one exists, all 256 byte values must survive decode and then encode, and fixed
// texts are encoded, including characters the set lacks.
class TstCp1251 : public QObject
{
    Q_OBJECT
private slots:
    void decodeMatchesSystemConverter();
    void everyByteRoundTrips();
    void encode_data();
    void encode();
};

// Qt's named converter needs ICU; where it is there, it is the independent oracle.
void TstCp1251::decodeMatchesSystemConverter()
{
    QStringDecoder reference("windows-1251");
    if (!reference.isValid())
        QSKIP("Qt has no windows-1251 converter here (built without ICU)");
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        // Each byte gets a fresh decoder, so an error on one byte carries no state into the next.
        // Bytes the reference flags as errors or turns into U+FFFD are left out of the comparison.
        QStringDecoder one("windows-1251");
        const QString expected = one.decode(byte);
        if (one.hasError() || expected == QString(QChar::ReplacementCharacter))
            continue; // a byte the converter leaves undefined
        QCOMPARE(Cp1251::decode(byte), expected);
        ++compared;
    }
    // At most one of the 256 bytes may be left out, so the comparison cannot pass by skipping most
    // of them.
    QVERIFY(compared >= 255);
}

void TstCp1251::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(Cp1251::encode(Cp1251::decode(all)), all);
}

void TstCp1251::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("proxy:8080") << QByteArray("proxy:8080");
    QTest::newRow("cyrillic") << QStringLiteral("Пароль ёЁ")
                              << QByteArray("\xCF\xE0\xF0\xEE\xEB\xFC \xB8\xA8");
    QTest::newRow("punctuation") << QStringLiteral("«№€—»") << QByteArray("\xAB\xB9\x88\x97\xBB");
    QTest::newRow("missing from set") << QStringLiteral("aÄ中b") << QByteArray("a??b");
    // Each character outside the set becomes one '?': the emoji is two UTF-16 units, yet it yields
    // a single '?'.
    QTest::newRow("outside BMP is one char") << QStringLiteral("x😀y") << QByteArray("x?y");
}

void TstCp1251::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(Cp1251::encode(text), bytes);
}

QTEST_GUILESS_MAIN(TstCp1251)
#include "tst_cp1251.moc"
