// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/application.h"
#include "app/tfmmain.h"
#include "base/apperror.h"
#include "journal/badday.h"
#include "mainwindowfixture.h"
#include "messagerecorder.h"
#include "widgets/guardedslot.h"

#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Throws from its event handler, as a handler that no connect guards would.
class ThrowingObject : public QObject
{
public:
    // Counts the User events that reached the handler, so a test can confirm each one ran up to
    // its throw.
    int events = 0;

protected:
    // Only QEvent::User throws; every other event goes to QObject, so creating and destroying the
    // object behave as usual.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++events;
        throw std::runtime_error("escaped");
    }
};

} // namespace

// Every slot runs under the single SelvaneApplication built in main, so its translator, window
// icon and exception handling are all in force.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    // A guarded handler's exception reaches the general error display and
    // ends only that handler: the program keeps running. A library's English
    // never reaches the user; the log keeps it.
    void guardedHandlersShowWhatEscapesAndTheProgramGoesOn_data()
    {
        // kind chooses what the handler throws: 0 an AppError carrying the expected text, 1 a
        // std::runtime_error, 2 a bare int.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        QTest::newRow("program error") << 0 << "Unable to write to /nowhere/selvane.ini";
        // Only an AppError shows its own text; a standard exception and an unknown throw both show
        // the general unexpected-error text, and their details go to the log.
        QTest::newRow("standard exception") << 1 << Messages::UnexpectedErrorText;
        QTest::newRow("anything else") << 2 << Messages::UnexpectedErrorText;
    }

    void guardedHandlersShowWhatEscapesAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, shown);
        MessageRecorder messages;
        QPushButton button;
        int clicks = 0;
        connectGuarded(&button, &QPushButton::clicked, this, [&] {
            ++clicks;
            if (kind == 0)
                throw AppError(shown);
            if (kind == 1)
                throw std::runtime_error("bad thing");
            throw 42;
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Two clicks show that the first exception neither disconnected the handler nor stopped
        // the event loop: both clicks are counted and both produce a message.
        for (int i = 0; i < 2; ++i) {
            // Each expected critical line is registered again before every click, because
            // QTest::ignoreMessage covers a single occurrence.
            if (kind == 1)
                QTest::ignoreMessage(QtCriticalMsg, "Selvane: a handler failed: bad thing");
            if (kind == 2)
                QTest::ignoreMessage(QtCriticalMsg,
                                     "Selvane: a handler failed with an unknown exception");
            QTest::mouseClick(&button, Qt::LeftButton);
        }
        QCOMPARE(clicks, 2);
        // Exactly two General messages, one per click, both carrying the expected text.
        QCOMPARE(messages.texts(Messages::Kind::General), (QStringList{shown, shown}));
    }

    // What no connect guards is only logged by the application object, once,
    // and shows the user nothing; the next event is handled as ever.
    void escapesPastTheGuardsAreOnlyLogged()
    {
        MessageRecorder messages;
        ThrowingObject target;
        // One log line is expected per send, which shows each escape is logged once.
        for (int i = 0; i < 2; ++i) {
            QTest::ignoreMessage(
                QtCriticalMsg,
                "Selvane: an exception escaped to the event loop (event 1000): escaped");
            QEvent event(QEvent::User);
            // The send returns normally with false: the application object catches the throw and
            // logs it, and the event counts as not handled.
            QVERIFY(!QCoreApplication::sendEvent(&target, &event));
        }
        QCOMPARE(target.events, 2);
        // No message of any kind is recorded, so nothing that escaped past the guards is shown to
        // the user.
        QCOMPARE(messages.texts(), QStringList());
    }

    // Qt's own texts are Russian like the rest of the interface.
    void editMenusSpeakRussian()
    {
        QLineEdit edit;
        // createStandardContextMenu hands ownership of the menu to the caller, so the unique_ptr
        // deletes it.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        // Cutting at the tab drops the shortcut part, e.g. "&Копировать\tCtrl+C" becomes
        // "&Копировать".
        for (const QAction* action : menu->actions())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
        for (const char* text : {"&Отменить действие", "&Копировать", "В&ставить"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), qPrintable(texts.join(", ")));
    }

    // A clean install gets the catalogue with the package; a portable copy
    // carries it beside the executable or in "translations" there.
    void qtTextsAreFound_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("found");
        QTest::newRow("installed with Qt") << "system" << true;
        QTest::newRow("beside the program") << "program" << true;
        QTest::newRow("in translations beside the program") << "program/translations" << true;
        QTest::newRow("nowhere") << "" << false;
    }

    void qtTextsAreFound()
    {
        QFETCH(QString, where);
        QFETCH(bool, found);
        // The catalogue in Qt's own translations path is the source that gets copied into the test
        // folders; without it the test is skipped.
        const QString catalogue =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
        if (!QFile::exists(catalogue))
            QSKIP("Qt's Russian catalogue is not installed (Debian package qt6-translations-l10n)");
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("system")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("program/translations")));
        // An empty where copies nothing anywhere, so no folder holds the catalogue and findQtTexts
        // must return null.
        if (!where.isEmpty())
            QVERIFY(QFile::copy(catalogue, root.filePath(where + QStringLiteral("/qtbase_ru.qm"))));
        // qtTextFolders builds the candidate folders from a system path and a program folder;
        // findQtTexts returns a translator only when one of them yields the catalogue.
        const std::unique_ptr<QTranslator> texts =
            SelvaneApplication::findQtTexts(SelvaneApplication::qtTextFolders(
                root.filePath(QStringLiteral("system")), root.filePath(QStringLiteral("program"))));
        QCOMPARE(bool(texts), found);
        if (found)
            QCOMPARE(texts->translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
    }

    // The window, its dialogs and its message boxes carry the menu entry's icon.
    void windowsCarryTheProgramIcon()
    {
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QSvgRenderer menuEntryIcon(QStringLiteral(SELVANE_PROGRAM_ICON));
        QVERIFY(menuEntryIcon.isValid());
        // The expected pixels come from rendering the menu entry's SVG onto a transparent 32x32
        // image, compared exactly with the application icon at the same size.
        QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        menuEntryIcon.render(&painter);
        // The painter is ended before the comparison, so all drawing is finished in expected.
        painter.end();
        QCOMPARE(icon.pixmap(32, 32).toImage().convertToFormat(expected.format()), expected);

        MainWindowFixture fixture;
        TfmMain& window = fixture.open();
        // The dialog's clock returns a null date-time; only its icon is checked.
        TfmBadDay dialog([] { return QDateTime(); }, &window);
        for (const QWidget* shown :
             {static_cast<QWidget*>(&window), static_cast<QWidget*>(&dialog)})
            QCOMPARE(
                shown->windowIcon().pixmap(32, 32).toImage().convertToFormat(expected.format()),
                expected);
    }

    // The message boxes keep their own titles; only Qt's buttons are translated.
    void messageBoxes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        // The message kind goes into the column as an int and is converted back to Messages::Kind
        // in the test; only Confirm has two buttons.
        QTest::newRow("error") << int(Messages::Kind::Error) << "Error" << QStringList{"OK"};
        QTest::newRow("information")
            << int(Messages::Kind::Information) << "Information" << QStringList{"OK"};
        QTest::newRow("warning") << int(Messages::Kind::Warning) << "Warning" << QStringList{"OK"};
        QTest::newRow("confirm") << int(Messages::Kind::Confirm) << "Confirm"
                                 << QStringList{"&Да", "&Нет"};
    }

    void messageBoxes()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        QString shownTitle;
        QStringList shownButtons;
        QTimer poll;
        // The Messages functions block in a modal loop, so a timer polling every 10 ms finds the
        // active message box, records its title and buttons, and rejects it to end that loop.
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll.stop();
            shownTitle = box->windowTitle();
            for (QAbstractButton* button : box->buttons())
                shownButtons << button->text();
            box->reject();
        });
        poll.start(10);
        const QString text = QStringLiteral("текст");
        switch (Messages::Kind(kind)) {
        case Messages::Kind::Error:
            Messages::error(text);
            break;
        case Messages::Kind::Information:
            Messages::information(text);
            break;
        case Messages::Kind::Warning:
            Messages::warning(text);
            break;
        // Every kind not named above, i.e. Confirm, goes to Messages::confirm.
        default:
            Messages::confirm(text);
        }
        QCOMPARE(shownTitle, title);
        // Both lists are sorted, so only the set of button texts is compared and their order on
        // screen does not matter.
        shownButtons.sort();
        buttons.sort();
        QCOMPARE(shownButtons, buttons);
    }
};

int main(int argc, char** argv)
{
    // The application object must exist before qExec, and it is a SelvaneApplication so the tests
    // see its translator, icon and event handling.
    SelvaneApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
