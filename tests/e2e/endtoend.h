// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

// The whole system as a user meets it: the real selvane-server process on a
// database of its own (or, with SELVANE_E2E_BEHIND_HAPROXY set, two of them on
// one real PostgreSQL behind a real HAProxy), a real tinyproxy with Basic
// authentication in between,
// and the real main window driven through its controls, from accepting the
// terms to removing the account. Each step checks what the user sees and what
// both ends stored; the steps run in order and build on each other.
#include "haproxy.h"
#include "isoday.h"
#include "mainwindowfixture.h"
#include "mainwindowpage.h"
#include "postgrescluster.h"
#include "serverprocess.h"
#include "tinyproxy.h"
#include "truecycle.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

class QAbstractButton;
class QPushButton;

namespace EndToEnd {

using Page = MainWindowPage::Page;
using enum MainWindowPage::Page;

inline const QDateTime birth(QDate(1990, 5, 10), QTime(13, 45));
inline const QString proxyUser = QStringLiteral("selvane");
inline const QString proxyPassword = QStringLiteral("Luck-28-days");
constexpr int JournalSize = 25;
// Days the user re-enters with the opposite luck before asking which days fit worst.
constexpr int FlippedDays = 3;

// The journal as "date|level" lines, oldest first.
inline QStringList lines(const QList<TrueCycle::Day>& days, const QString& suffix = {})
{
    QStringList out;
    for (const TrueCycle::Day& d : days)
        out.prepend(iso(d.day) + QLatin1Char('|') + QString::number(d.level) + suffix);
    return out;
}

} // namespace EndToEnd

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void termsComeFirst();
    void createAccount();
    void journalFromATrueCycle();
    void checkFindsExcellentFit();
    void forecastColoursLuckyAndUnluckyDays();
    void markingFindsTheFlippedDays();
    void sameMachineGetsTheAccountBack();
    void deleteAccountEmptiesEverything();
    void aboutPageAnnouncesNewerVersion();
    void everyRequestWentThroughTheProxy();

private:
    void startServers();
    void openWindow(bool agreed);
    TfmMain& window() const { return m_fixture->window(); }
    MessageRecorder& messages() const { return m_fixture->messages; }
    TestDb& db() const { return m_fixture->folder.db(); }
    QStringList serverRows(const QString& sql) const;
    QString diagnosis();

    void clickTab(EndToEnd::Page page);
    void click(QAbstractButton* button);
    // Clicks a button that sends a request and waits until its answer is handled.
    bool post(QPushButton* button);
    void typeBirthDate(const QDateTime& value);
    // Presses "Добавить дату" and enters the day and level in the real dialog.
    void enterDay(const QDate& day, int level);

    QTemporaryDir m_serverDir;
    std::unique_ptr<PostgresCluster> m_cluster;
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<ServerProcess> m_secondServer;
    std::unique_ptr<HaProxy> m_balancer;
    // Where the window sends its requests: the server, or HAProxy.
    QString m_address;
    std::unique_ptr<TinyProxy> m_proxy;
    std::unique_ptr<MainWindowFixture> m_fixture;
    Ui::TfmMain* ui = nullptr;
    QList<TrueCycle::Day> m_days;
    int m_checkedPercent = 0;
    int m_markedPercent = 0;
    bool m_stepFailed = false;
};
