// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "mainwindowfixture.h"

#include "app/tfmmain.h"

#include <QTest>

MainWindowFixture::MainWindowFixture() = default;

MainWindowFixture::~MainWindowFixture()
{
    // Before the recorder and the folder it uses go.
    close();
}

TfmMain& MainWindowFixture::open()
{
    return open(folder.paths());
}

TfmMain& MainWindowFixture::open(const ProgramPaths& paths)
{
    close();
    m_window = std::make_unique<TfmMain>(paths);
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowExposed(m_window.get()) ||
        !QTest::qWaitForWindowActive(m_window.get()))
        QTest::qFail("the main window was not shown active", __FILE__, __LINE__);
    // The journal is read right after the first frame; tests start from there.
    if (!QTest::qWaitFor([&] { return !m_window->journalPending(); }))
        QTest::qFail("the journal was not read after the first frame", __FILE__, __LINE__);
    return *m_window;
}

void MainWindowFixture::close()
{
    m_window.reset();
}

Ui::TfmMain* MainWindowFixture::ui() const
{
    return m_window->form();
}
