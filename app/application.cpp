// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/application.h"

#include "app/pictures.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>
#include <exception>

SelvaneApplication::SelvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Names the per-user data folder (~/.local/share/Selvane) of an installed copy.
    setApplicationName(QStringLiteral("Selvane"));
    // One look on every desktop, close to the flat controls the program was drawn for.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Every window, message boxes included, and the task bar show the menu entry's icon.
    setWindowIcon(Pictures::programIcon());
    // Qt's own texts (the edits' context menus, standard buttons) speak the
    // interface's language, whatever the system's.
    if (std::unique_ptr<QTranslator> qtTexts = findQtTexts(qtTextFolders(
            QLibraryInfo::path(QLibraryInfo::TranslationsPath), applicationDirPath()))) {
        installTranslator(qtTexts.get());
        qtTexts.release()->setParent(this);
    }
}

QStringList SelvaneApplication::qtTextFolders(const QString& systemFolder,
                                              const QString& programFolder)
{
    // A copy deployed without Qt's catalogues finds them beside the executable.
    return {systemFolder, programFolder,
            QDir(programFolder).filePath(QStringLiteral("translations"))};
}

std::unique_ptr<QTranslator> SelvaneApplication::findQtTexts(const QStringList& folders)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    auto qtTexts = std::make_unique<QTranslator>();
    for (const QString& folder : folders) {
        if (qtTexts->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
            return qtTexts;
    }
    return nullptr;
}

bool SelvaneApplication::notify(QObject* receiver, QEvent* event)
{
    // Every handler is guarded where it is connected; an exception that
    // still gets here has unwound through Qt's frames already (the receiver
    // may be gone, Qt's state is not to be trusted), so it is not the user's
    // to see: one line for whoever debugs it.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qCritical("Selvane: an exception escaped to the event loop (event %d): %s",
                  int(event->type()), e.what());
    } catch (...) {
        qCritical("Selvane: an exception escaped to the event loop (event %d)", int(event->type()));
    }
    return false;
}
