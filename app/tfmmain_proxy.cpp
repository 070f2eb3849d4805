// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The proxy controls of the main window: they write the settings file only on
// the user's own changes, and hand the settings in force to the transport.
#include "app/tfmmain.h"
#include "exchange/proxysettings.h"
#include "ui_tfmmain.h"
#include "widgets/messages.h"

void TfmMain::chkProxyClick()
{
    // Start-up sets the box without focus: that must not write the file back.
    if (ui->chkProxy->hasFocus()) {
        Messages::guarded([&] { m_settings.writeUseProxy(ui->chkProxy->isChecked()); });
    }
    ui->grProxy->setEnabled(ui->chkProxy->isChecked());
}

void TfmMain::edProxyPropertiesChange()
{
    const auto* edit = qobject_cast<const QWidget*>(sender());
    if (!edit || !edit->hasFocus())
        return;
    // All five keys every time, so the file matches the controls after each keystroke.
    const ProxySettings proxy = proxySettings();
    m_settings.writeProxy(proxy);
}

ProxySettings TfmMain::proxySettings() const
{
    ProxySettings proxy;
    proxy.useProxy = ui->chkProxy->isChecked();
    proxy.host = ui->edProxy->text();
    proxy.port = ui->edPort->text();
    proxy.login = ui->edLogin->text();
    proxy.password = ui->edPassword->text();
    return proxy;
}
