// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The main window's side of the exchange: issuing a request, the common
// handling of every answer and its dispatch, the update notice.
#include "app/tfmmain.h"
#include "app/version.h"
#include "base/apperror.h"
#include "exchange/failuretext.h"
#include "exchange/httpclient.h"
#include "wire/versionmark.h"
#include "wire/wireanswers.h"
#include "wire/wiretypes.h"
#include "encoding/cp1251.h"
#include "store/localstore.h"
#include "ui_tfmmain.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"

#include <QGuiApplication>

using namespace std::chrono_literals;

void TfmMain::setupExchange()
{
    connectGuarded(ui->btCreateAcc, &QPushButton::clicked, this, &TfmMain::btCreateAccClick);
    connectGuarded(ui->btDelAcc, &QPushButton::clicked, this, &TfmMain::btDelAccClick);
    connectGuarded(ui->btCheckCompatimle, &QPushButton::clicked, this,
                   &TfmMain::btCheckCompatimleClick);
    connectGuarded(ui->btUnCompat, &QPushButton::clicked, this, &TfmMain::btUnCompatClick);
}

// The clients are built on their first request: the network stack they bring
// up is not needed for the first frame.
HttpClient& TfmMain::httpCli1()
{
    if (!HttpCli1) {
        HttpCli1 = new HttpClient(30s, this);
        connectGuarded(HttpCli1, &HttpClient::requestDone, this, &TfmMain::HttpCli1RequestDone);
    }
    return *HttpCli1;
}

HttpClient& TfmMain::httpCV()
{
    if (!HttpCV) {
        HttpCV = new HttpClient(15s, this);
        connectGuarded(HttpCV, &HttpClient::requestDone, this, &TfmMain::HttpCVRequestDone);
    }
    return *HttpCV;
}

void TfmMain::IssuePost(const char* path, const QByteArray& body, RequestKind kind)
{
    // A refusal (busy, a proxy port that is no port) leaves the outstanding
    // request and the request kind as they are.
    if (!Messages::attempt([&] {
            httpCli1().post(QUrl(m_serverAddress + QLatin1String(path)), body, proxySettings());
        }))
        return;
    // The wait cursor stays while the request is out; its answer restores it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_requestKind = kind;
}

void TfmMain::HttpCli1RequestDone(const HttpOutcome& outcome)
{
    QGuiApplication::restoreOverrideCursor();
    if (outcome.errorCode != 0) {
        Messages::information(QStringLiteral("Post failed with error #") +
                              QString::number(outcome.errorCode) + QLatin1Char('\n') +
                              FailureText::explain(outcome));
        return;
    }
    if (outcome.status != 200) {
        Messages::information(QStringLiteral("Error: ") + QString::number(outcome.status) +
                              outcome.reason + QLatin1Char('\n') + FailureText::explain(outcome));
        return;
    }
    const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(outcome.body));
    if (answer.isError) {
        Messages::error(answer.text);
        return;
    }
    Messages::guarded([&] { dispatchAnswer(answer.text); });
}

void TfmMain::dispatchAnswer(const QString& answerBody)
{
    switch (m_requestKind) {
    case RequestKind::MarkIncompatible:
        markingAnswer(answerBody);
        return;
    case RequestKind::CompatibilityCheck:
        checkAnswer(answerBody);
        return;
    default:
        break;
    }
    if (!Wire::passesGate(answerBody))
        return;
    switch (m_requestKind) {
    case RequestKind::DeleteAccount:
        setAccountPresent(false);
        break;
    case RequestKind::Forecast:
        forecastAnswer(answerBody);
        setAccountPresent(true);
        break;
    case RequestKind::CreateAccount:
        createAccountAnswer(answerBody);
        setAccountPresent(true);
        break;
    default:
        break;
    }
}

void TfmMain::reopenAccount()
{
    Messages::attempt([&] { LocalStore::openAccount(Query2); });
}

void TfmMain::storePercentage(const QString& valueText)
{
    Messages::attempt([&] {
        const int percent = Wire::percentValue(valueText);
        m_local.setCompatibleDroppingForecast(percent);
        ui->prCompatible->setValue(percent);
        // Every stored forecast rests on the old period: none is shown any more.
        m_forecastMap.clear();
        ui->calForecast->update();
    });
    reopenAccount();
}

void TfmMain::startUpdateCheck()
{
    if (!Messages::attempt([&] {
            httpCV().get(QUrl(m_productSiteAddress + QLatin1String(Wire::kProductPagePath)),
                         proxySettings());
        }))
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TfmMain::HttpCVRequestDone(const HttpOutcome& outcome)
{
    QGuiApplication::restoreOverrideCursor();
    // The check is a courtesy: a failure says nothing and is tried again on the next visit.
    if (outcome.errorCode != 0 || outcome.status != 200)
        return;
    if (!m_updateChecked) {
        const std::optional<QString> published =
            Wire::publishedVersion(Cp1251::decode(outcome.body));
        if (published && Wire::IsNewerVersion(VersionText(), *published))
            Messages::information(QStringLiteral("Доступна новая версия программы: ") + *published);
    }
    m_updateChecked = true;
}
