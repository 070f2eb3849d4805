// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The main window's side of the exchange: the session's reports shown and
// kept, the wait cursor while a request is out, the update notice.
#include "app/tfmmain.h"
#include "app/version.h"
#include "exchange/exchangesession.h"
#include "store/localstore.h"
#include "ui_tfmmain.h"
#include "widgets/messages.h"
#include "wire/versionmark.h"

#include <QGuiApplication>

namespace {

// A report of the session handled so that no exception reaches the event loop.
template <typename... Args> auto guarded(TfmMain* window, void (TfmMain::*handler)(Args...))
{
    return [window, handler](Args... args) {
        Messages::guarded([&] { (window->*handler)(args...); });
    };
}

} // namespace

void TfmMain::setupExchange()
{
    connect(ui->btCreateAcc, &QPushButton::clicked, this, &TfmMain::btCreateAccClick);
    connect(ui->btDelAcc, &QPushButton::clicked, this, &TfmMain::btDelAccClick);
    connect(ui->btCheckCompatimle, &QPushButton::clicked, this, &TfmMain::btCheckCompatimleClick);
    connect(ui->btUnCompat, &QPushButton::clicked, this, &TfmMain::btUnCompatClick);

    m_session = new ExchangeSession(m_serverAddress, m_productSiteAddress, this);
    m_session->setProxySource([this] { return proxySettings(); });
    // The wait cursor stays while a request is out; its answer restores it.
    connect(m_session, &ExchangeSession::requestSent, this,
            [] { QGuiApplication::setOverrideCursor(Qt::WaitCursor); });
    connect(m_session, &ExchangeSession::requestEnded, this,
            [] { QGuiApplication::restoreOverrideCursor(); });
    connect(m_session, &ExchangeSession::accountCreated, this,
            guarded(this, &TfmMain::createAccountAnswer));
    connect(m_session, &ExchangeSession::accountDeleted, this,
            guarded(this, &TfmMain::deleteAccountAnswer));
    connect(m_session, &ExchangeSession::checkAnswered, this, guarded(this, &TfmMain::checkAnswer));
    connect(m_session, &ExchangeSession::markingAnswered, this,
            guarded(this, &TfmMain::markingAnswer));
    connect(m_session, &ExchangeSession::forecastAnswered, this,
            guarded(this, &TfmMain::forecastAnswer));
    connect(m_session, &ExchangeSession::productPageRead, this,
            guarded(this, &TfmMain::productPageRead));
    connect(m_session, &ExchangeSession::failed, this, guarded(this, &TfmMain::exchangeFailed));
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
