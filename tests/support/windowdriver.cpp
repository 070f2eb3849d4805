// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "windowdriver.h"

#include "app/tfmmain.h"
#include "exchange/exchangesession.h"
#include "ui_tfmmain.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QTabBar>
#include <QTest>

namespace WindowDriver {

QByteArray exchangeSettings(const QString& address, bool agreed, const QByteArray& more)
{
    const QByteArray to = address.toLatin1();
    return QByteArray(agreed ? "Agree=1\r\n" : "") + "ServerAddress=" + to +
           "\r\nProductSiteAddress=" + to + "\r\n" + more;
}

void showPage(Ui::TfmMain* ui, Page page)
{
    ui->PageControl1->setCurrentIndex(page);
    // Reading the index back tells whether something undid the change; qFail records the failure
    // but returns here, so the caller goes on.
    if (ui->PageControl1->currentIndex() != page)
        QTest::qFail("the page guard kept the page from showing", __FILE__, __LINE__);
}

void clickTab(Ui::TfmMain* ui, Page page)
{
    QTabBar* tabs = ui->PageControl1->tabBar();
    // A click at the centre of the tab's rectangle, so it passes through the tab bar's own
    // handling as a user's would.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
}

bool click(QAbstractButton* button)
{
    // Visibility and enabled state are checked first, so a test never clicks a button the user
    // could not.
    if (!button->isVisible() || !button->isEnabled()) {
        QTest::qFail(qPrintable(button->objectName() + QStringLiteral(" cannot be clicked")),
                     __FILE__, __LINE__);
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool answered(const ExchangeSession& session, int timeoutMs)
{
    // The cursor is checked once after the wait, so an override cursor still set then makes the
    // result false.
    return QTest::qWaitFor([&] { return !session.isBusy() && !session.isReadingProductPage(); },
                           timeoutMs) &&
           QGuiApplication::overrideCursor() == nullptr;
}

bool post(TfmMain& window, QAbstractButton* button, int timeoutMs)
{
    // Busy must hold right after the click, so a button that sent nothing makes post false at once
    // instead of waiting out the time.
    return click(button) && window.session().isBusy() && answered(window.session(), timeoutMs);
}

} // namespace WindowDriver
