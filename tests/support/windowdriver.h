// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "mainwindowpage.h"

#include <QByteArray>
#include <QString>

class ExchangeSession;
class QAbstractButton;
class TfmMain;
namespace Ui {
class TfmMain;
}

// The user's hands on the main window in the exchange's suites: the settings
// that point it at a server, its pages, its buttons, and the wait for an answer.
namespace WindowDriver {

using Page = MainWindowPage::Page;

// Settings lines that send the server's requests and the product page to the
// address, with the terms agreed or not, followed by the further lines.
QByteArray exchangeSettings(const QString& address, bool agreed, const QByteArray& more = {});

// Shows the page as the program does; fails the test when the page guard keeps it away.
void showPage(Ui::TfmMain* ui, Page page);
// Clicks the page's tab as the user does.
void clickTab(Ui::TfmMain* ui, Page page);

// Clicks a button as the user does; fails the test when it cannot be clicked.
bool click(QAbstractButton* button);

// Waits until nothing of the session is out, its answer handled and the wait cursor gone.
bool answered(const ExchangeSession& session, int timeoutMs);
// Clicks a button that sends a request to the server and waits until its
// answer is handled; false when nothing went out or no answer came in time.
bool post(TfmMain& window, QAbstractButton* button, int timeoutMs);

} // namespace WindowDriver
