#include "app/application.h"
#include "base/apperror.h"
#include "messagerecorder.h"

#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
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
