// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/application.h"
#include "app/tfmmain.h"
#include "base/apperror.h"
#include "journal/badday.h"
#include "mainwindowfixture.h"
#include "messagerecorder.h"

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

// An exception that no handler catches must reach the general error display and
// end only the handler that raised it: the program keeps running.
class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void uncaughtExceptionsAreShownAndTheProgramGoesOn_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("program error") << 0 << "Unable to write to /nowhere/selvane.ini";
        QTest::newRow("standard exception") << 1 << "bad thing";
    }

    void uncaughtExceptionsAreShownAndTheProgramGoesOn()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        MessageRecorder messages;
        QPushButton button;
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&] {
            ++clicks;
            if (kind == 0)
                throw AppError(text);
            throw std::runtime_error(text.toStdString());
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(messages.texts(Messages::Kind::General), (QStringList{text, text}));
    }

    // Qt's own texts are Russian like the rest of the interface.
    void editMenusSpeakRussian()
    {
        QLineEdit edit;
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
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
        const QString catalogue =
            QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ru.qm");
        if (!QFile::exists(catalogue))
            QSKIP("Qt's Russian catalogue is not installed (Debian package qt6-translations-l10n)");
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("system")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("program/translations")));
        if (!where.isEmpty())
            QVERIFY(QFile::copy(catalogue, root.filePath(where + QStringLiteral("/qtbase_ru.qm"))));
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
        QImage expected(32, 32, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        QPainter painter(&expected);
        menuEntryIcon.render(&painter);
        painter.end();
        QCOMPARE(icon.pixmap(32, 32).toImage().convertToFormat(expected.format()), expected);

        MainWindowFixture fixture;
        TfmMain& window = fixture.open();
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
        default:
            Messages::confirm(text);
        }
        QCOMPARE(shownTitle, title);
        shownButtons.sort();
        buttons.sort();
        QCOMPARE(shownButtons, buttons);
    }
};

int main(int argc, char** argv)
{
    SelvaneApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_application.moc"
