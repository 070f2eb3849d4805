#include "app/application.h"

#include "widgets/messages.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

SelvaneApplication::SelvaneApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // Names the per-user data folder (~/.local/share/Selvane) of an installed copy.
    setApplicationName(QStringLiteral("Selvane"));
    // One look on every desktop, close to the flat controls the program was drawn for.
    setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    loadQtTexts();
}

void SelvaneApplication::loadQtTexts()
{
    // Qt's own texts (the edits' context menus, standard buttons) speak the
    // interface's language, whatever the system's. A copy deployed without
    // Qt's catalogues finds them in "translations" beside the executable.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    auto* qtTexts = new QTranslator(this);
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                  applicationDirPath() + QStringLiteral("/translations")}) {
        if (qtTexts->load(russian, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            installTranslator(qtTexts);
            return;
        }
    }
    delete qtTexts;
}

bool SelvaneApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    Messages::guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
