// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "wire/versionmark.h"

#include <QtTest>

using namespace Wire;

// The version mark of the product page and which version counts as newer.
class TstVersionMark : public QObject
{
    Q_OBJECT
private slots:
    void mark_data();
    void mark();
    void newer_data();
    void newer();
};

void TstVersionMark::mark_data()
{
    // The version is the text after ver and one more character, up to the next ):, trimmed of
    // blanks; ver is matched case-sensitively wherever it occurs, even inside a word.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("version"); // "-": absent
    QTest::newRow("the mark") << "<p>Selvane (ver. 1.0.2.0): дневник</p>"
                              << "1.0.2.0";
    QTest::newRow("blank instead of the dot, blanks before ):") << "ver 1.0.2.0  ):"
                                                                << "1.0.2.0";
    // Whatever versionMark writes must read back to the same version.
    QTest::newRow("the mark our writer makes") << "<b>" + versionMark("2.3.4.5") + "</b>"
                                               << "2.3.4.5";
    // The first ver is the one inside server, so the result is everything after it: (ver. 1.0.2.0.
    QTest::newRow("server before the mark") << "a server (ver. 1.0.2.0):"
                                            << "(ver. 1.0.2.0";
    QTest::newRow("version before the mark") << "version (ver. 1.0.2.0):"
                                             << "ion (ver. 1.0.2.0";
    QTest::newRow("hover in a style") << "<style>a:hover{}</style>(ver. 1.0.2.0):"
                                      << "}</style>(ver. 1.0.2.0";
    // Upper-case VER is passed over and the later ver is used.
    QTest::newRow("case matters") << "VER. 1.0.0.0 (ver. 1.0.2.0):"
                                  << "1.0.2.0";
    QTest::newRow("no ver") << "<html>1.0.2.0):</html>"
                            << "-";
    QTest::newRow("no ):") << "(ver. 1.0.2.0)"
                           << "-";
    // A ): that comes before ver yields a present but empty version, not an absent one.
    QTest::newRow("): before the mark") << "x): (ver. 1.0.2.0):"
                                        << "";
    // Nothing follows ver, so there is no version.
    QTest::newRow("ver at the very end") << "ver"
                                         << "-";
    QTest::newRow("empty page") << ""
                                << "-";
}

void TstVersionMark::mark()
{
    QFETCH(QString, page);
    QFETCH(QString, version);
    // value_or turns an absent version into the - of the data rows.
    QCOMPARE(publishedVersion(page).value_or("-"), version);
}

void TstVersionMark::newer_data()
{
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("published");
    QTest::addColumn<bool>("newer");
    // Parts are compared as numbers from the left, the fourth last; a published text that is not
    // exactly four parts of plain digits gives false.
    QTest::newRow("1.0.1.0 running, 1.0.0.7 published") << "1.0.1.0"
                                                        << "1.0.0.7" << false;
    QTest::newRow("1.0.0.7 running, 1.0.1.0 published") << "1.0.0.7"
                                                        << "1.0.1.0" << true;
    QTest::newRow("1.2.0.0 running, 2.0.0.0 published") << "1.2.0.0"
                                                        << "2.0.0.0" << true;
    QTest::newRow("equal") << "1.0.11.24"
                           << "1.0.11.24" << false;
    QTest::newRow("numbers, not texts: 10 > 9") << "1.0.9.0"
                                                << "1.0.10.0" << true;
    // 07 and 7 are the same number, so equal versions are not newer.
    QTest::newRow("leading zeros") << "1.0.0.7"
                                   << "1.0.0.07" << false;
    QTest::newRow("build decides last") << "1.0.0.7"
                                        << "1.0.0.8" << true;
    // An empty running version makes nothing newer here.
    QTest::newRow("no version information running") << ""
                                                    << "9.9.9.9" << false;
    QTest::newRow("three parts published") << "1.0.0.0"
                                           << "2.0.0" << false;
    QTest::newRow("five parts published") << "1.0.0.0"
                                          << "2.0.0.0.1" << false;
    QTest::newRow("empty part") << "1.0.0.0"
                                << "2..0.0" << false;
    QTest::newRow("not a number") << "1.0.0.0"
                                  << "2.0.0.x" << false;
    QTest::newRow("sign") << "1.0.0.0"
                          << "+2.0.0.0" << false;
    // Twenty digits exceed even the 64-bit unsigned range, so the part is refused, while the next
    // row's 4294967296, one past the 32-bit unsigned limit, is still read.
    QTest::newRow("huge part") << "1.0.0.0"
                               << "99999999999999999999.0.0.0" << false;
    QTest::newRow("large but whole") << "1.0.0.0"
                                     << "4294967296.0.0.0" << true;
}

void TstVersionMark::newer()
{
    QFETCH(QString, running);
    QFETCH(QString, published);
    QFETCH(bool, newer);
    QCOMPARE(IsNewerVersion(running, published), newer);
}

// No widgets are needed, so no GUI application is built.
QTEST_GUILESS_MAIN(TstVersionMark)
#include "tst_versionmark.moc"
