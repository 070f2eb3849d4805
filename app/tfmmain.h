// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "app/settings/programpaths.h"
#include "app/settings/settingsfile.h"
#include "store/dataset.h"
#include "store/forecastmap.h"
#include "store/localstore.h"
#include "store/storeexecutor.h"

#include <QDate>
#include <QWidget>
#include <memory>
#include <optional>

namespace Ui {
class TfmMain;
}
class ExchangeSession;
class JournalModel;
class QMenu;
struct AccountOutcome;
struct ForecastOutcome;
struct MarkingOutcome;
struct ProxySettings;
enum class ExchangeFailure;
enum class RequestKind;
namespace Wire {
class JournalTextWriter;
}

// The one main window: five pages, the journal, the account and proxy settings,
// the forecast calendar. Slots carry the handler names the design uses; each is
// a few lines that read controls, call the subsystem and show the result.
class TfmMain : public QWidget
{
    Q_OBJECT
public:
    explicit TfmMain(const ProgramPaths& paths = ProgramPaths::forExecutable(),
                     QWidget* parent = nullptr);
    ~TfmMain() override;

    Ui::TfmMain* form() const { return ui.get(); }
    const ForecastMap& forecastMap() const { return m_forecastMap; }
    StoreExecutor& store() { return m_store; }
    int unusualDayCount();
    // True from start-up until the journal has been read, right after the
    // first frame or when it is first needed.
    bool journalPending() const { return m_journalPending; }

    // Journal writes used by the server exchange.
    void StoreStatDay(const QString& date, const QString& level);
    void MarkStatDay(const QString& date);
    // Re-reads the whole journal from bl.db, for whatever replaced it.
    void RefreshJournal();
    // Stores a day as the dialog does, after the dialog; false when the store failed.
    bool addDay(const QDate& day, int level);
    void ReloadForecast();
    // The answers that write many rows, as the exchange reports them.
    void markingAnswer(const MarkingOutcome& outcome);
    void forecastAnswer(const ForecastOutcome& outcome);
    // The proxy settings in force, read before each request.
    ProxySettings proxySettings() const;
    // The exchange with the server and the product page.
    ExchangeSession& session() const { return *m_session; }

public slots:
    // Start-up and lifecycle (app/tfmmain.cpp)
    void PageControl1Change(int index);
    void chkAgreeClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Proxy settings (app/tfmmain_proxy.cpp)
    void chkProxyClick();
    void edProxyPropertiesChange();
    // Account (app/tfmmain_account.cpp)
    void btCreateAccClick();
    void btDelAccClick();
    // Server checks of the journal (app/tfmmain_check.cpp)
    void btCheckCompatimleClick();
    void btUnCompatClick();
    // Journal (app/tfmmain_journal.cpp)
    void btAddDateClick();
    void Grid1DBTableView1Column3PropertiesEditValueChanged(int row);
    void btDelCheckedClick();
    // Forecast view (app/tfmmain_forecast.cpp)
    void calForecastClick();
    void MTodayClick();
    void MNextMonthClick();
    void MPrevMonthClick();
    void MNextYearClick();
    void PrevYearClick();
    void btForecastClick();
    void MRequestClick();
    // The journal's chart, files and copies, from the grid's context menu
    // (app/tfmmain_data.cpp); each file item asks for the file, then does its
    // work below.
    void MJournalChartClick();
    void MSaveJournalClick();
    void MLoadJournalClick();
    void MSaveBackupClick();
    void MRestoreBackupClick();

public:
    void saveJournalToFile(const QString& path);
    void loadJournalFromFile(const QString& path);
    void saveBackup(const QString& path);
    void restoreBackup(const QString& path);
    // Shows all that bl.db holds now, after something replaced it whole.
    void showStoredContents();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupStaticContent();
    void fillDisclaimer();
    void fillAbout();
    void drawAboutPictures();
    void setAccountPresent(bool present);
    bool hasAccount() const;
    void FormCreate();
    void FormDestroy();
    void loadSettings();
    void createMissingTables();
    void loadAccount();
    void loadStoredForecast();
    void setupJournalGrid();
    void setupForecastView();
    void setupDataMenu();
    void syncJournalCursorToGrid();
    // The journal is read when it is first needed, not before the first frame.
    void ensureJournalRead();
    // Whether the grid still shows bl.db as it is: nothing was committed to
    // it since the grid was last read or changed along with it.
    bool journalInSync();
    void noteJournalInSync();
    void showUnusualDayCount(int count);
    QString currentJournalDate() const;
    void showJournalDate(const QString& date);
    // Marks the days in one transaction and shows them marked in one update.
    void markJournalDays(const QStringList& dates);

    // The exchange (app/tfmmain_exchange.cpp): the session's reports, each
    // shown and stored here.
    void setupExchange();
    void startUpdateCheck();
    void productPageRead(const std::optional<QString>& publishedVersion);
    void exchangeFailed(RequestKind kind, ExchangeFailure failure, const QString& text);
    void reopenAccount();
    Wire::JournalTextWriter journalText();
    void storePercentage(int percent);
    void showNewPercentage(int percent);
    void createAccountAnswer(const AccountOutcome& outcome);
    void deleteAccountAnswer();
    void checkAnswer(int percent);

    std::unique_ptr<Ui::TfmMain> ui;
    ProgramPaths m_paths;
    SettingsFile m_settings;
    StoreExecutor m_store;
    LocalStore m_local{m_store};
    SqliteConnection DB1;
    Dataset Query2;
    Dataset Query3;
    ForecastMap m_forecastMap;
    JournalModel* m_journalModel = nullptr;
    bool m_journalPending = false;
    // bl.db's change counter when the grid last matched it; -1 when unknown.
    qint64 m_journalChanges = -1;
    bool m_aboutPicturesDrawn = false;
    QMenu* PopupMenu1 = nullptr;
    QString m_formCaption;
    bool m_updateChecked = false;
    ExchangeSession* m_session = nullptr;
    QString m_serverAddress;
    QString m_productSiteAddress;
};
