// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The scenario's fixture: the server, the proxy and the window, and the
// user's hands on the window (tabs, buttons, the birth date, the day-entry dialog).
#include "endtoend.h"

#include "app/tfmmain.h"
#include "encoding/base64.h"
#include "encoding/cp1251.h"
#include "exchange/httpclient.h"
#include "journal/badday.h"
#include "skiporfail.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"
#include "windowdriver.h"

#include <QStyleOptionSlider>
#include <QtTest>

using namespace EndToEnd;

void TestEndToEnd::initTestCase()
{
    if (ServerProcess::program().isEmpty())
        SKIP_OR_FAIL("selvane-server is not built in this tree (no server/ folder yet): the "
                     "end-to-end run needs the real server");
    if (TinyProxy::program().isEmpty())
        SKIP_OR_FAIL("tinyproxy is not installed (Debian package tinyproxy-bin; tools/bootstrap "
                     "installs it)");
    // The steps compare Russian message texts and type dates as dd.MM.yyyy, so the default locale
    // is fixed first.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QVERIFY(m_serverDir.isValid());
    startServers();
    // A QVERIFY failure inside startServers returns only from startServers, and a skip there
    // leaves m_server null, so both cases must be caught here before the proxy starts.
    if (QTest::currentTestFailed() || !m_server)
        return;
    m_proxy = std::make_unique<TinyProxy>();
    QVERIFY2(m_proxy->start(proxyUser, proxyPassword), qPrintable(m_proxy->error()));
    // m_days is newest first (lines() prepends to put it oldest first); it holds JournalSize days
    // drawn from the true cycle of the birth date and ends two days before today.
    m_days = TrueCycle::journal(birth.date(), QDate::currentDate().addDays(-2), JournalSize);
    // Opened without agreement, so termsComeFirst can check the terms gate.
    openWindow(false);
}

void TestEndToEnd::startServers()
{
    // aboutPageAnnouncesNewerVersion expects the window to announce exactly this published
    // version.
    const QStringList options{QStringLiteral("--published-version"), QStringLiteral("9.0.0.0")};
    if (!qEnvironmentVariableIsSet("SELVANE_E2E_BEHIND_HAPROXY")) {
        m_server = std::make_unique<ServerProcess>(
            m_serverDir.filePath(QStringLiteral("selvane-server.db")));
        QVERIFY2(m_server->start(options), qPrintable(m_server->errorText()));
        m_address = m_server->address();
        return;
    }
    if (PostgresCluster::programFolder().isEmpty() || HaProxy::program().isEmpty())
        SKIP_OR_FAIL("PostgreSQL 15 or HAProxy is not installed (tools/bootstrap installs both)");
    m_cluster = std::make_unique<PostgresCluster>();
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    const QString database = m_cluster->createDatabase(QStringLiteral("selvane"));
    // An empty string means the schema was set up; any other text is the error.
    const QString migration = ServerProcess::migrate(database);
    QVERIFY2(migration.isEmpty(), qPrintable(migration));
    m_server = std::make_unique<ServerProcess>(database);
    // Both servers use one database, so whichever one HAProxy picks sees the same account and
    // journal.
    m_secondServer = std::make_unique<ServerProcess>(database);
    QVERIFY2(m_server->start(options), qPrintable(m_server->errorText()));
    QVERIFY2(m_secondServer->start(options), qPrintable(m_secondServer->errorText()));
    m_balancer = std::make_unique<HaProxy>();
    QVERIFY2(m_balancer->start({m_server->port(), m_secondServer->port()}),
             qPrintable(m_balancer->error()));
    // The window sends its requests to HAProxy, never directly to either server.
    m_address = QStringLiteral("http://127.0.0.1:%1").arg(m_balancer->port());
}

QString TestEndToEnd::diagnosis()
{
    // Collects every process log for failure messages; the second server and the balancer only
    // exist behind HAProxy.
    QString text = m_server->log() + QString::fromUtf8(m_proxy->log());
    if (m_balancer)
        text += m_secondServer->log() + QString::fromUtf8(m_balancer->output());
    return text;
}

void TestEndToEnd::init()
{
    // The steps build on each other's state, so after one failure the rest are skipped instead of
    // failing on missing data.
    if (m_stepFailed)
        QSKIP("an earlier step of the scenario failed");
    messages().clear();
}

void TestEndToEnd::cleanup()
{
    // cleanup runs after every step, so the failure flag is latched once and never cleared.
    m_stepFailed = m_stepFailed || QTest::currentTestFailed();
}

void TestEndToEnd::cleanupTestCase()
{
    // The window goes before the proxy and the server it talks to.
    m_fixture.reset();
    // The proxy goes next, then the balancer, then the servers, and the cluster last, since the
    // servers use its database.
    m_proxy.reset();
    m_balancer.reset();
    m_server.reset();
    m_secondServer.reset();
    m_cluster.reset();
}

void TestEndToEnd::openWindow(bool agreed)
{
    // A folder's recorder must go before the next one takes the messages.
    m_fixture.reset();
    m_fixture = std::make_unique<MainWindowFixture>();
    // The proxy password is stored as Base64 of its CP1251 bytes; the two checks below confirm
    // that the window decodes it back to the original text.
    m_fixture->folder.writeSettings(WindowDriver::exchangeSettings(
        m_address, agreed,
        "UseProxy=1\r\nProxy=127.0.0.1\r\nProxyPort=" + QByteArray::number(m_proxy->port()) +
            "\r\nProxyLogin=" + proxyUser.toLatin1() +
            "\r\nProxyPassword=" + Base64Encode(Cp1251::encode(proxyPassword)) + "\r\n"));
    ui = m_fixture->open().form();
    QVERIFY(ui->chkProxy->isChecked());
    QCOMPARE(ui->edPassword->text(), proxyPassword);
}

QStringList TestEndToEnd::serverRows(const QString& sql) const
{
    // Reads the server's database in either setup, so the steps compare against it without knowing
    // which one runs.
    if (m_cluster)
        return m_cluster->rows(QStringLiteral("selvane"), sql);
    TestDb server(m_serverDir.filePath(QStringLiteral("selvane-server.db")));
    return server.rows(sql);
}

void TestEndToEnd::clickTab(Page page)
{
    WindowDriver::clickTab(ui, page);
}

void TestEndToEnd::click(QAbstractButton* button)
{
    WindowDriver::click(button);
}

bool TestEndToEnd::post(QPushButton* button)
{
    return WindowDriver::post(window(), button, 30000);
}

void TestEndToEnd::typeBirthDate(const QDateTime& value)
{
    QLineEdit* edit = ui->edBD->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selecting everything first makes the typed text replace the current value instead of being
    // inserted into it.
    edit->selectAll();
    QTest::keyClicks(edit, value.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
}

namespace {

// Clicks the track where the step lies, as the user aims at it.
void clickStep(QSlider* track, int step)
{
    // Fills the style option the way QSlider does, so the style places the groove and handle
    // exactly where the real slider paints them.
    QStyleOptionSlider option;
    option.initFrom(track);
    option.orientation = track->orientation();
    option.minimum = track->minimum();
    option.maximum = track->maximum();
    option.sliderPosition = option.sliderValue = track->value();
    option.singleStep = track->singleStep();
    option.pageStep = track->pageStep();
    option.tickPosition = track->tickPosition();
    option.tickInterval = track->tickInterval();
    // QSlider's own rule for a vertical track; only the y coordinate is computed below, so a
    // vertical track is what is aimed at.
    option.upsideDown = !track->invertedAppearance();
    option.subControls = QStyle::SC_All;
    QStyle* style = track->style();
    const QRect groove =
        style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, track);
    const int handle =
        style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, track).height();
    // The handle's centre moves over the groove height minus one handle. For example, with the
    // groove at y 10, height 110, a handle 10 high, a range of 0..4 and step 1 upside down: the
    // offset is 75, so y = 10 + 5 + 75 = 90.
    const int y = groove.y() + handle / 2 +
                  QStyle::sliderPositionFromValue(option.minimum, option.maximum, step,
                                                  groove.height() - handle, option.upsideDown);
    QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 2, y));
}

// Types the day, aims at the level and presses "Добавить"; the reason when
// the dialog did not take them.
QString driveDialog(TfmBadDay* dialog, const QDate& day, int level)
{
    QLineEdit* edit = dialog->edBadDay()->lineEdit();
    if (!QTest::qWaitForWindowActive(dialog) || !QTest::qWaitFor([&] { return edit->hasFocus(); }))
        return QStringLiteral("the dialog opened without the focus in its date");
    edit->selectAll();
    QTest::keyClicks(edit, day.toString(QStringLiteral("dd.MM.yyyy")));
    // The click on the track takes the focus, so the typed date is checked.
    clickStep(dialog->tbLevel(), level / 25);
    // Levels map to track steps by level / 25, so 0, 25, 50, 75 and 100 become steps 0 to 4; level
    // 75 must leave the track at step 3.
    if (dialog->edBadDay()->date() != day || dialog->tbLevel()->value() != level / 25)
        return QStringLiteral("the dialog holds %1 at step %2 instead of %3 at step %4")
            .arg(iso(dialog->edBadDay()->date()))
            .arg(dialog->tbLevel()->value())
            .arg(iso(day))
            .arg(level / 25);
    // The dialog's OK button is found by its object name, as the form defines it.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btOK")), Qt::LeftButton);
    return {};
}

} // namespace

void TestEndToEnd::enterDay(const QDate& day, int level)
{
    // Stays at "did not open" unless the timer finds the modal dialog and drives it.
    QString fault = QStringLiteral("the day-entry dialog did not open");
    // A zero-delay timer fires inside the event loop that is running while the dialog is open, so
    // this can drive the dialog and close it before the click below returns.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<TfmBadDay*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        fault = driveDialog(dialog, day, level);
        // A dialog left open would block the test for good.
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    click(ui->btAddDate);
    // Checked after the click, once the timer has run and set fault.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_MAIN(TestEndToEnd)
