// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// Renders the program at work against a running exchange server, for the
// README: the account just created, the journal after a check, the month's
// forecast, and the update notice.
//   selvane_livescreenshots <output folder> <server address>
// Start the server with a newer --published-version to see the notice. It
// works in a temporary program folder with a journal drawn from a 28-day
// cycle, so it never touches the user's own files.
#include "app/application.h"
#include "app/tfmmain.h"
#include "base/daytext.h"
#include "exchange/exchangesession.h"
#include "store/localstore.h"
#include "store/schema.h"
#include "store/storeexecutor.h"
#include "ui_tfmmain.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

namespace {

const QDate Birth(1980, 5, 15);

void writeSettings(const ProgramPaths& paths, const QString& server)
{
    QFile settings(paths.settingsFile);
    if (settings.open(QIODevice::WriteOnly))
        settings.write("[Settings]\r\nAgree=1\r\nServerAddress=" + server.toLatin1() +
                       "\r\nProductSiteAddress=" + server.toLatin1() + "\r\n");
}

// 30 clearly lucky or unlucky days of the last months, from a true 28-day cycle.
void addJournal(const ProgramPaths& paths)
{
    StoreExecutor executor;
    executor.open(paths.database());
    Schema::createMissingTables(executor);
    LocalStore store(executor);
    // Markedly lucky or unlucky days lie near the cycle's crests and troughs.
    QDate day = QDate::currentDate().addDays(-3);
    for (int stored = 0; stored < 30; day = day.addDays(-5)) {
        const double phase = std::sin(2 * M_PI * Birth.daysTo(day) / 28.0);
        if (std::abs(phase) < 0.7)
            continue;
        store.storeDay(DayText::format(day),
                       phase > 0 ? (stored % 5 ? 100 : 75) : (stored % 5 ? 0 : 25));
        ++stored;
    }
}

// Message boxes are modal: save each one as it appears, then close it.
void watchMessages(const QString& out, QStringList& names)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [out, &names] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        const QString name = names.isEmpty() ? QStringLiteral("message") : names.takeFirst();
        box->grab().save(QDir(out).filePath(name + QStringLiteral(".png")));
        box->accept();
    });
    timer->start(200);
}

void waitForAnswer(TfmMain& window)
{
    if (!QTest::qWaitFor([&] { return !window.session().isBusy(); }, 30000))
        qWarning("the server did not answer in time");
    QTest::qWait(300);
}

} // namespace

int main(int argc, char** argv)
{
    SelvaneApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: selvane_livescreenshots <output folder> <server address>");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir;
    const ProgramPaths paths = ProgramPaths::forFolder(dir.path() + QLatin1Char('/'));
    writeSettings(paths, QString::fromLocal8Bit(argv[2]));

    TfmMain window(paths);
    Ui::TfmMain* ui = window.form();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QStringList messageNames{QStringLiteral("check-message")};
    watchMessages(out, messageNames);
    const auto save = [&](const char* name) {
        QTest::qWait(200);
        window.grab().save(QDir(out).filePath(QLatin1String(name) + QStringLiteral(".png")));
    };

    ui->PageControl1->setCurrentWidget(ui->cxTabSheet2);
    ui->edBD->setDateTime(QDateTime(Birth, QTime(10, 30)));
    ui->btCreateAcc->click();
    waitForAnswer(window);
    save("account-created");

    addJournal(paths);
    window.RefreshJournal();
    ui->PageControl1->setCurrentWidget(ui->cxTabSheet3);
    ui->btCheckCompatimle->click();
    waitForAnswer(window);
    ui->PageControl1->setCurrentWidget(ui->cxTabSheet3);
    save("statistics-checked");

    ui->PageControl1->setCurrentWidget(ui->tsForecast);
    ui->btForecast->click();
    waitForAnswer(window);
    save("forecast-received");

    messageNames = QStringList{QStringLiteral("update-notice")};
    ui->PageControl1->setCurrentIndex(4);
    if (!QTest::qWaitFor([&] { return !window.session().isReadingProductPage(); }, 15000))
        qWarning("the product page did not come in time");
    QTest::qWait(600);
    return 0;
}
