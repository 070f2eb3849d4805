// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The main window's side of the exchange: the session's reports shown and
// kept, the wait cursor while a request is out, the update notice.
#include "app/tfmmain.h"
#include "app/version.h"
#include "exchange/exchangesession.h"
#include "store/localstore.h"
#include "ui_tfmmain.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"
#include "wire/versionmark.h"

#include <QGuiApplication>

void TfmMain::setupExchange()
{
    connectGuarded(ui->btCreateAcc, &QPushButton::clicked, this, &TfmMain::btCreateAccClick);
    connectGuarded(ui->btDelAcc, &QPushButton::clicked, this, &TfmMain::btDelAccClick);
    connectGuarded(ui->btCheckCompatimle, &QPushButton::clicked, this,
                   &TfmMain::btCheckCompatimleClick);
    connectGuarded(ui->btUnCompat, &QPushButton::clicked, this, &TfmMain::btUnCompatClick);

    m_session = new ExchangeSession(m_serverAddress, m_productSiteAddress, this);
    m_session->setProxySource([this] { return proxySettings(); });
    // The wait cursor stays while a request is out; its answer restores it.
    connect(m_session, &ExchangeSession::requestSent, this,
            [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); });
    connect(m_session, &ExchangeSession::requestEnded, this,
            [] { QGuiApplication::restoreOverrideCursor(); });
    connectGuarded(m_session, &ExchangeSession::accountCreated, this,
                   &TfmMain::createAccountAnswer);
    connectGuarded(m_session, &ExchangeSession::accountDeleted, this,
                   &TfmMain::deleteAccountAnswer);
    connectGuarded(m_session, &ExchangeSession::checkAnswered, this, &TfmMain::checkAnswer);
    connectGuarded(m_session, &ExchangeSession::markingAnswered, this, &TfmMain::markingAnswer);
    connectGuarded(m_session, &ExchangeSession::forecastAnswered, this, &TfmMain::forecastAnswer);
    connectGuarded(m_session, &ExchangeSession::productPageRead, this, &TfmMain::productPageRead);
    connectGuarded(m_session, &ExchangeSession::failed, this, &TfmMain::exchangeFailed);
}

void TfmMain::exchangeFailed(RequestKind kind, ExchangeFailure failure, const QString& text)
{
    switch (failure) {
    case ExchangeFailure::Transport:
    case ExchangeFailure::HttpStatus:
        // The update check is a courtesy: a failure says nothing and is tried
        // again on the next visit.
        if (kind != RequestKind::ProductPage)
            Messages::information(text);
        break;
    case ExchangeFailure::NotSent:
    case ExchangeFailure::ServerError:
    case ExchangeFailure::Refused:
        Messages::error(text);
        break;
    case ExchangeFailure::Ignored:
        break;
    }
}

void TfmMain::reopenAccount()
{
    Messages::attempt([&] { LocalStore::openAccount(Query2); });
}

void TfmMain::storePercentage(int percent)
{
    if (Messages::attempt([&] { m_local.setCompatibleDroppingForecast(percent); }))
        showNewPercentage(percent);
    reopenAccount();
}

void TfmMain::showNewPercentage(int percent)
{
    ui->prCompatible->setValue(percent);
    // Every stored forecast rests on the old period: none is shown any more.
    m_forecastMap.clear();
    ui->calForecast->update();
}

void TfmMain::startUpdateCheck()
{
    m_session->readProductPage();
}

void TfmMain::productPageRead(const std::optional<QString>& publishedVersion)
{
    if (!m_updateChecked && publishedVersion &&
        Wire::IsNewerVersion(VersionText(), *publishedVersion))
        Messages::information(QStringLiteral("Доступна новая версия программы: ") +
                              *publishedVersion);
    m_updateChecked = true;
}
