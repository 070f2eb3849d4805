// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Birth dates at a local time that the zone skipped or went through twice,
// through the real window and the real server process, both running in that
// zone: the account is created, judged, forecast and read back like any other.
#include "app/tfmmain.h"
#include "base/datetimetext.h"
#include "base/daytext.h"
#include "calendar/mxcalendar.h"
#include "mainwindowfixture.h"
#include "mainwindowpage.h"
#include "serverprocess.h"
#include "skiporfail.h"
#include "testdb.h"
#include "truecycle.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"
#include "windowdriver.h"
#include "wire/wirerequests.h"
#include "wire/wireserver.h"

#include <QTcpSocket>
#include <QtTest>
#include <ctime>

using Page = MainWindowPage::Page;

class TestBirthGap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void accountThroughWindowAndServer_data();
    void accountThroughWindowAndServer();
    void serverAloneInTheZone_data() { accountThroughWindowAndServer_data(); }
    void serverAloneInTheZone();

private:
    bool post(QPushButton* button);
    QString diagnosis() { return m_server ? m_server->log() : QString(); }

    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void TestBirthGap::initTestCase()
{
    if (ServerProcess::program().isEmpty())
        SKIP_OR_FAIL("selvane-server is not built in this tree");
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestBirthGap::cleanup()
{
    // The window goes before the server it talks to, then the zone is reset.
    m_fixture.reset();
    m_server.reset();
    qunsetenv("TZ");
    tzset();
}

bool TestBirthGap::post(QPushButton* button)
{
    return WindowDriver::post(m_fixture->window(), button, 30000);
}

void TestBirthGap::accountThroughWindowAndServer_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("dayHours"); // the day's length in that zone
    QTest::addColumn<bool>("skipped"); // the local time does not exist there
    const QTime midnight(0, 0);
    QTest::newRow("Moscow, summer time from midnight")
        << QByteArray("Europe/Moscow") << QDate(1981, 4, 1) << midnight << 23 << true;
    QTest::newRow("São Paulo, summer time from midnight")
        << QByteArray("America/Sao_Paulo") << QDate(2018, 11, 4) << midnight << 23 << true;
    QTest::newRow("Berlin, 23-hour day, in the skipped hour")
        << QByteArray("Europe/Berlin") << QDate(2021, 3, 28) << QTime(2, 30) << 23 << true;
    QTest::newRow("Berlin, 25-hour day, in the hour gone through twice")
        << QByteArray("Europe/Berlin") << QDate(2021, 10, 31) << QTime(2, 30) << 25 << false;
}

void TestBirthGap::accountThroughWindowAndServer()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    QFETCH(int, dayHours);
    QFETCH(bool, skipped);
    qputenv("TZ", zone);
    tzset();
    // Qt itself sees the zone: the day has its odd length, the birth time is
    // (or is not) one that a local date-time cannot hold.
    QCOMPARE(day.startOfDay().secsTo(day.addDays(1).startOfDay()), dayHours * 3600);
    QCOMPARE(QDateTime(day, time).isValid(), !skipped);

    // The server is started in the zone too (the child takes TZ along).
    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    const QList<TrueCycle::Day> journal = TrueCycle::journal(day, day.addDays(1200), 25);
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->folder.writeSettings(WindowDriver::exchangeSettings(m_server->address(), true));
    QStringList rows;
    for (const TrueCycle::Day& d : journal)
        rows.append(QStringLiteral("('%1', %2, 0)").arg(d.day.toString(Qt::ISODate)).arg(d.level));
    m_fixture->folder.seed({QStringLiteral("INSERT INTO stat VALUES ") + rows.join(u',') + u';'});
    Ui::TfmMain* ui = m_fixture->open().form();
    ui->PageControl1->setCurrentIndex(Page::Account);

    // The user types the birth date and creates the account.
    QLineEdit* edit = ui->edBD->lineEdit();
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClicks(edit, QLocale::c().toString(day, QStringLiteral("dd.MM.yyyy ")) +
                               time.toString(QStringLiteral("HH:mm:ss")));
    QVERIFY2(post(ui->btCreateAcc), qPrintable(diagnosis()));
    QCOMPARE(m_fixture->messages.texts(), QStringList());
    const QDateTime birth = DateTimeText::calendarDateTime(day, time);
    QCOMPARE(ui->edBD->dateTime(), birth);
    const QString serverBirthday = day.toString(Qt::ISODate) + u' ' + time.toString(u"HH:mm:ss");
    TestDb serverDb(m_server->databasePath());
    QCOMPARE(serverDb.rows(QStringLiteral("SELECT birthday FROM account;")),
             QStringList{serverBirthday});
    QCOMPARE(m_fixture->folder.db().rows(QStringLiteral("SELECT birthday FROM user;")),
             QStringList{DateTimeText::formatDateTime(birth)});

    // The stored birth date serves the check: the true cycle counted from it fits.
    ui->PageControl1->setCurrentIndex(Page::Statistics);
    QVERIFY2(post(ui->btCheckCompatimle), qPrintable(diagnosis()));
    QVERIFY2(ui->prCompatible->value() >= 90,
             qPrintable(QString::number(ui->prCompatible->value()) + u'\n' + diagnosis()));

    // The forecast calendar may rest on the birth day itself, not before it,
    // and the birth month's forecast comes.
    ui->PageControl1->setCurrentIndex(Page::Forecast);
    ui->calForecast->SetDate(day);
    ui->calForecast->monthMinusBtn()->click();
    QCOMPARE(ui->calForecast->GetDate(), day);
    QVERIFY2(post(ui->btForecast), qPrintable(diagnosis()));
    QVERIFY(!m_fixture->folder.db().rows(QStringLiteral("SELECT date FROM forecast;")).isEmpty());

    // Opened again, the window reads the stored birth date back.
    m_fixture->messages.clear();
    ui = m_fixture->open().form();
    QCOMPARE(ui->edBD->dateTime(), birth);
    QVERIFY(!ui->btCreateAcc->isEnabled());
    QCOMPARE(m_fixture->messages.texts(), QStringList());
    QVERIFY2(!diagnosis().contains(QStringLiteral(" 500 ")), qPrintable(diagnosis()));
}

namespace {

// One form post on a connection of its own; the answer's body.
QByteArray postForm(quint16 port, const char* path, const QByteArray& body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(QByteArray("POST ") + path +
                 " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        answer += socket.readAll();
    return answer.mid(answer.indexOf("\r\n\r\n") + 4);
}

} // namespace

// The server on its own in the zone: it takes the birthday, and reads it back
// from its database for the check and the forecast.
void TestBirthGap::serverAloneInTheZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);
    QFETCH(QTime, time);
    QFETCH(bool, skipped);
    qputenv("TZ", zone);
    tzset();
    QCOMPARE(QDateTime(day, time).isValid(), !skipped);
    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    const QString key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    const QString birthday = Wire::birthdayText(DateTimeText::calendarDateTime(day, time));
    const QByteArray created =
        postForm(m_server->port(), Wire::kAccountPath, Wire::createAccountBody(birthday, key));
    QVERIFY2(created.contains("Successful"), created.constData());
    QStringList entries;
    for (const TrueCycle::Day& d : TrueCycle::journal(day, day.addDays(1200), 25))
        entries.append(DayText::format(d.day) + u';' + QString::number(d.level));
    entries.first() += u';';
    const QByteArray checked =
        postForm(m_server->port(), Wire::kCheckPath, Wire::journalBody(key, entries.join(u'#')));
    QVERIFY2(checked.contains("RESULT=") && !checked.contains("Error"), checked.constData());
    const QByteArray forecast = postForm(m_server->port(), Wire::kForecastPath,
                                         Wire::forecastBody(key, Wire::monthText(day)));
    QVERIFY2(forecast.contains("RESULT=") && !forecast.contains("Error"), forecast.constData());
    // The same account asked for again: the birthday as it was given.
    const QByteArray again =
        postForm(m_server->port(), Wire::kAccountPath, Wire::createAccountBody(birthday, key));
    QVERIFY2(again.contains("BD=" + birthday.toLatin1()), again.constData());
}

QTEST_MAIN(TestBirthGap)
#include "tst_birthgap.moc"
