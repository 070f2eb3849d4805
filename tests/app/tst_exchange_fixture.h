// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "app/tfmmain.h"
#include "exchange/exchangesession.h"
#include "identity/accountkey.h"
#include "mainwindowfixture.h"
#include "mainwindowpage.h"
#include "scriptedhttpserver.h"
#include "ui_tfmmain.h"
#include "windowdriver.h"
#include "wire/wirerequests.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace std::chrono_literals;

// The real main window on a program folder of its own whose settings send
// every request to a scripted server of the test's own.
class ExchangeWindow
{
public:
    using Page = MainWindowPage::Page;
    using enum MainWindowPage::Page;

    // The settings file: terms agreed, both addresses on the scripted server
    // (or on the address given), and any further lines.
    void writeSettings(const QByteArray& more = {}, const QString& address = {})
    {
        fixture.folder.writeSettings(WindowDriver::exchangeSettings(
            address.isEmpty() ? server.address() : address, true, more));
    }

    // Opens the window with short time-outs, on the page given.
    TfmMain& open(Page page = Account)
    {
        TfmMain& window = fixture.open();
        session().setTimeouts(3s, 3s);
        showPage(page);
        return window;
    }

    void showPage(Page page) { WindowDriver::showPage(ui(), page); }
    // Clicks a button as the user does; its page must be the one showing.
    void click(QPushButton* button) { WindowDriver::click(button); }

    // Waits until the session is free again, its answer handled, and the
    // wait cursor gone.
    bool answered(int timeoutMs = 5000) { return WindowDriver::answered(session(), timeoutMs); }

    ExchangeSession& session() const { return window().session(); }
    TfmMain& window() const { return fixture.window(); }
    Ui::TfmMain* ui() const { return fixture.ui(); }
    TestDb& db() { return fixture.folder.db(); }
    QStringList messages() const { return fixture.messages.texts(); }
    QStringList messages(Messages::Kind kind) const { return fixture.messages.texts(kind); }
    QStringList rows(const QString& sql) { return db().rows(sql); }

    // The value of the "UID=" field: this machine's account key, as sent.
    static QByteArray uid() { return Wire::encodeValue(MakeAccountKey()); }
    static QByteArray value(const QString& text) { return Wire::encodeValue(text); }

    // Declared first: the window goes before the server it talks to.
    ScriptedHttpServer server;
    MainWindowFixture fixture;
};
