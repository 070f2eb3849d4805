// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/tfmmain.h"
#include "exchange/proxysettings.h"
#include "encoding/base64.h"
#include "encoding/cp1251.h"
#include "mainwindowfixture.h"
#include "testfiles.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

namespace {

// The form ProxyPassword takes in the file: the password turned into cp1251 bytes, then Base64, so
// expected file contents can be built for any password.
QByteArray passwordValue(const QString& password)
{
    return Base64Encode(Cp1251::encode(password));
}

// The fixture's main window, opened on the account page when the terms are
// agreed; active, so focus behaves as for the user.
class Window
{
public:
    // Uses the fixture folder's own paths; the second constructor lets a test point the window at
    // other paths.
    explicit Window(MainWindowFixture& fixture) : Window(fixture, fixture.folder.paths()) {}
    Window(MainWindowFixture& fixture, const ProgramPaths& paths) : m_window(fixture.open(paths))
    {
        // The init-statement fetches the tab widget and the condition reads chkAgree, so the
        // account page is selected only when agreement is already checked; otherwise the window
        // stays on its first page.
        if (auto* pages = child<QTabWidget>("PageControl1"); check<QCheckBox>("chkAgree"))
            pages->setCurrentIndex(1);
    }
    template <typename T> T* child(const char* name)
    {
        auto* widget = m_window.findChild<T*>(QLatin1String(name));
        // A missing widget ends the whole run through qFatal instead of returning null, so callers
        // dereference the result without a check.
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    template <typename T> bool check(const char* name) { return child<T>(name)->isChecked(); }
    TfmMain& window() { return m_window; }

    // Focuses the edit as a click would, then types one character at a time:
    // keyClicks cannot send Cyrillic.
    void type(const char* editName, const QString& text, const std::function<void()>& afterEach)
    {
        auto* edit = child<QLineEdit>(editName);
        // The click gives the edit focus as a user's click would; a failed QVERIFY here only
        // returns from type, and QtTest still records the failure.
        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(edit->hasFocus());
        for (const QChar ch : text) {
            // Key_unknown with the character as event text delivers it as typed input; afterEach
            // then runs once per character, so callers can inspect the file between keystrokes.
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            afterEach();
        }
    }

private:
    // A reference to what fixture.open returned, so a Window depends on its fixture staying alive.
    TfmMain& m_window;
};

} // namespace

class TstProxyControls : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void noSettingsFile();
    void startupReadsAndNeverWrites_data();
    void startupReadsAndNeverWrites();
    void typedPasswordStoresAllKeysEachKeystroke();
    void clearingCheckBoxKeepsOtherKeys();
    void unwritableFileIsReportedAndRunGoesOn();

private:
    ProgramPaths paths() const { return m_fixture->folder.paths(); }
    MessageRecorder& messages() { return m_fixture->messages; }

    // Created anew in init and destroyed in cleanup, so each test gets its own fixture, folder and
    // message recorder.
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TstProxyControls::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
}

void TstProxyControls::cleanup()
{
    m_fixture.reset();
}

// Without a settings file the controls show defaults, port 80 among them, and opening the window
// neither creates the file nor raises a message.
void TstProxyControls::noSettingsFile()
{
    Window w(*m_fixture);
    QVERIFY(!w.check<QCheckBox>("chkProxy"));
    QVERIFY(!w.child<QGroupBox>("grProxy")->isEnabled());
    QCOMPARE(w.child<QLineEdit>("edProxy")->text(), QString());
    QCOMPARE(w.child<QLineEdit>("edPort")->text(), QStringLiteral("80"));
    QCOMPARE(w.child<QLineEdit>("edLogin")->text(), QString());
    QCOMPARE(w.child<QLineEdit>("edPassword")->text(), QString());
    QVERIFY(!w.check<QCheckBox>("chkAgree"));
    QVERIFY(!QFile::exists(paths().settingsFile));
    QCOMPARE(messages().texts(), QStringList());
}

// Each row is a file's raw bytes and the proxy values the window must read from it: mixed-case
// section and key names, a hexadecimal boolean, LF line ends, and a boolean that cannot be parsed.
void TstProxyControls::startupReadsAndNeverWrites_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("password");
    QTest::newRow("UseProxy=1")
        << QByteArray("[Settings]\r\nUseProxy=1\r\nProxy=gate\r\nProxyPort=8080\r\n") << true
        << "gate"
        << "8080"
        << "";
    QTest::newRow("older copy's file")
        << QByteArray("[other]\r\nx=1\r\n[settings]\r\nuseproxy=0x0\r\nPROXYPORT=port\r\n"
                      "ProxyPassword=" +
                      passwordValue(QStringLiteral("Секрет")) + "\r\n")
        << false << ""
        << "port" << QStringLiteral("Секрет");
    // Any write would turn 0x01 into 1 and the bare LF into CR LF.
    QTest::newRow("hexadecimal true, LF lines")
        << QByteArray("[Settings]\nUseProxy=0x01\nProxyPort=3128\n") << true << ""
        << "3128"
        << "";
    // "on" is not a number, so UseProxy reads as its default, false.
    QTest::newRow("non-numeric boolean")
        << QByteArray("[Settings]\nUseProxy=on\nAgree=1\n") << false << ""
        << "80"
        << "";
}

void TstProxyControls::startupReadsAndNeverWrites()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, useProxy);
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, password);
    writeBytes(paths().settingsFile, file);
    Window w(*m_fixture);
    QCOMPARE(w.check<QCheckBox>("chkProxy"), useProxy);
    QCOMPARE(w.child<QGroupBox>("grProxy")->isEnabled(), useProxy);
    const ProxySettings proxy = w.window().proxySettings();
    QCOMPARE(proxy.useProxy, useProxy);
    QCOMPARE(proxy.host, host);
    QCOMPARE(proxy.port, port);
    QCOMPARE(proxy.password, password);
    // Byte-for-byte equality shows startup only reads: any rewrite would change key spelling,
    // booleans or line ends.
    QCOMPARE(readBytes(paths().settingsFile), file);
}

void TstProxyControls::typedPasswordStoresAllKeysEachKeystroke()
{
    // Agree=1 makes the window open on the account page; the login is stored as cp1251 bytes.
    writeBytes(paths().settingsFile, "[Settings]\r\nAgree=1\r\nUseProxy=1\r\nProxy=gate\r\n"
                                     "ProxyPort=8080\r\nProxyLogin=\xE8\xE2\xE0\xED\r\n");
    const QString password = QStringLiteral("Пар0ль");
    {
        Window w(*m_fixture);
        QString typed;
        // After each character the file must already hold the password typed so far, e.g. after
        // three characters the Base64 of the first three letters appended as a new last line, with
        // every other line unchanged.
        w.type("edPassword", password, [&] {
            // typed grows by one character per call, so its size is the index of the character
            // just sent.
            typed += password.at(typed.size());
            QCOMPARE(readBytes(paths().settingsFile),
                     "[Settings]\r\nAgree=1\r\nUseProxy=1\r\nProxy=gate\r\nProxyPort=8080\r\n"
                     "ProxyLogin=\xE8\xE2\xE0\xED\r\nProxyPassword=" +
                         passwordValue(typed) + "\r\n");
        });
        QCOMPARE(w.window().proxySettings().password, password);
    }
    // A second window on the same folder reads back what was stored, so both password and login
    // survive the round trip through Base64 and cp1251.
    Window again(*m_fixture);
    QCOMPARE(again.child<QLineEdit>("edPassword")->text(), password);
    QCOMPARE(again.child<QLineEdit>("edLogin")->text(), QStringLiteral("иван"));
    QCOMPARE(messages().texts(), QStringList());
}

void TstProxyControls::clearingCheckBoxKeepsOtherKeys()
{
    const QByteArray before = "[Settings]\r\nAgree=1\r\nUseProxy=1\r\nProxy=gate\r\n"
                              "ProxyPort=8080\r\nProxyLogin=me\r\nProxyPassword=cHc=\r\n";
    writeBytes(paths().settingsFile, before);
    Window w(*m_fixture);
    auto* box = w.child<QCheckBox>("chkProxy");
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(!box->isChecked());
    QVERIFY(!w.child<QGroupBox>("grProxy")->isEnabled());
    QByteArray expected = before;
    // Unchecking rewrites only the UseProxy line and leaves login and password as they were;
    // checking again must restore the original bytes exactly.
    expected.replace("UseProxy=1", "UseProxy=0");
    QCOMPARE(readBytes(paths().settingsFile), expected);

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(w.child<QGroupBox>("grProxy")->isEnabled());
    QCOMPARE(readBytes(paths().settingsFile), before);
}

void TstProxyControls::unwritableFileIsReportedAndRunGoesOn()
{
    // The settings file's folder is missing: reads give defaults, writes fail.
    ProgramPaths gone = paths();
    // The gone folder does not exist, so reads find no file and every write attempt fails.
    gone.settingsFile = m_fixture->folder.filePath(QStringLiteral("gone/selvane.ini"));
    Window w(*m_fixture, gone);
    w.child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    QTest::mouseClick(w.child<QCheckBox>("chkProxy"), Qt::LeftButton);
    QVERIFY(w.check<QCheckBox>("chkProxy"));
    QVERIFY(w.child<QGroupBox>("grProxy")->isEnabled());
    w.type("edProxy", QStringLiteral("gw"), [] {});
    QCOMPARE(w.child<QLineEdit>("edProxy")->text(), QStringLiteral("gw"));
    QCOMPARE(w.window().proxySettings().host, QStringLiteral("gw"));

    const QString text = QStringLiteral("Unable to write to ") + gone.settingsFile;
    // Three failed writes: one for the checkbox click and one for each of the two typed
    // characters; each is reported, yet the window keeps the edited values.
    QCOMPARE(messages().texts(Messages::Kind::General), QStringList({text, text, text}));
    QVERIFY(!QFile::exists(gone.settingsFile));
}

QTEST_MAIN(TstProxyControls)
#include "tst_proxycontrols.moc"
