// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QApplication>
#include <QStringList>
#include <QTranslator>
#include <memory>

// The program's application object. Handlers are guarded where they are
// connected (widgets/guardedslot.h); notify() only logs an exception that
// still escapes, as the last resort that keeps the program running.
class SelvaneApplication : public QApplication
{
public:
    SelvaneApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Where Qt's Russian catalogue is looked for, first to last.
    static QStringList qtTextFolders(const QString& systemFolder, const QString& programFolder);
    // Qt's Russian catalogue from the first folder that holds it; null when none does.
    static std::unique_ptr<QTranslator> findQtTexts(const QStringList& folders);
};
