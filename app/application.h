// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QApplication>
#include <QStringList>
#include <QTranslator>
#include <memory>

// The program's application object. An exception that no handler catches is
// shown by the general error display and ends only the event that raised it.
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
