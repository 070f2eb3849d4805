// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/links.h"
#include "app/tfmmain.h"
#include "app/version.h"
#include "base/datetimetext.h"
#include "exchange/proxysettings.h"
#include "filesizelimit.h"
#include "journal/badday.h"
#include "mainwindowfixture.h"
#include "testfiles.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"
#include "widgets/groupframestyle.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTextEdit>
#include <QtTest>

using Kind = Messages::Kind;

namespace {

// Shown as an Information message when a page other than the first or the last is chosen before
// the terms are accepted; pageGuard expects this exact text.
const QString AgreeMessage =
    QStringLiteral("Необходимо подтверждение согласия с условиями использования программы!");
// Shown when the terms are accepted but a page past the account page is chosen with no account.
const QString AccountMessage =
    QStringLiteral("Необходимо создать учетную запись, прежде чем вводить статистику!");

// Lists the tables of the folder's database; ORDER BY name makes the result independent of the
// order the tables were created in, so it can be compared with a sorted literal list.
QStringList tableNames(ProgramFolder& folder)
{
    return folder.db().rows(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;"));
}

} // namespace

// Each private slot is one Qt Test function; a slot with a _data twin runs once per row of that
// table, and cleanup runs after every one of them.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Undoes the process-wide overrides that single tests install (the version source, the link
    // opener and the default locale) so that none of them leaks into the next test.
    void cleanup()
    {
        setVersionSource({});
        Links::setOpener({});
        QLocale::setDefault(QLocale::c());
    }

    void firstRunInAnEmptyFolder()
    {
        MainWindowFixture fixture;
        // Taken one second early as a margin, so a birth-date editor filled with the current time
        // during open() still falls between this bound and the one read after it.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        TfmMain& window = fixture.open();
        Ui::TfmMain* ui = window.form();

        // A first run in an empty folder must raise no message of any kind.
        QCOMPARE(fixture.messages.texts(), QStringList());
        QCOMPARE(ui->PageControl1->currentIndex(), 0);
        QVERIFY(!ui->chkAgree->isChecked());
        QVERIFY(!ui->chkProxy->isChecked());
        QVERIFY(!ui->grProxy->isEnabled());
        QCOMPARE(ui->edProxy->text(), QString());
        // The port field starts at 80 even though no settings file exists.
        QCOMPARE(ui->edPort->text(), QStringLiteral("80"));
        QCOMPARE(ui->edLogin->text(), QString());
        QCOMPARE(ui->edPassword->text(), QString());
        // The account-absent state.
        QVERIFY(ui->btCreateAcc->isEnabled());
        QVERIFY(!ui->btDelAcc->isEnabled());
        QVERIFY(ui->grPersonal->isEnabled());
        // With no account the compatibility bar reads 0, the birth-date editor holds the time of
        // opening, and both journal actions are off.
        QCOMPARE(ui->prCompatible->value(), 0);
        QVERIFY(ui->edBD->dateTime() >= before);
        QVERIFY(ui->edBD->dateTime() <= QDateTime::currentDateTime());
        QVERIFY(!ui->btCheckCompatimle->isEnabled());
        QVERIFY(!ui->btUnCompat->isEnabled());

        // Opening creates the three tables in the empty folder, but nothing is written to the
        // settings file until the user changes a setting.
        QCOMPARE(tableNames(fixture.folder), (QStringList{"forecast", "stat", "user"}));
        QVERIFY(!QFile::exists(fixture.folder.paths().settingsFile));
        // The title carries the version from the default source, because cleanup has cleared any
        // override.
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Электронный Зельвар \"Selvane\" ver. 1.0.11.24"));
    }

    void theWindowHasAFixedClientArea()
    {
        MainWindowFixture fixture;
        TfmMain& window = fixture.open();
        // The size must match exactly; equal minimum and maximum sizes mean the window cannot be
        // resized, and without the two hints the title bar offers neither maximize nor minimize.
        QCOMPARE(window.size(), QSize(479, 399));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
        // The trailing spaces are part of the expected tab texts, which are compared index by
        // index.
        const QStringList captions{"Информация ", "Регистрация ", "Статистика ", "Прогноз ",
                                   "О программе..."};
        for (int i = 0; i < captions.size(); ++i)
            QCOMPARE(window.form()->PageControl1->tabText(i), captions.at(i));
    }

    void caption_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("caption");
        // With an empty version the caption keeps its text up to "ver. " and simply ends there.
        QTest::newRow("with version") << "1.0.11.24"
                                      << "Электронный Зельвар \"Selvane\" ver. 1.0.11.24";
        QTest::newRow("without version") << ""
                                         << "Электронный Зельвар \"Selvane\" ver. ";
    }

    void caption()
    {
        QFETCH(QString, version);
        QFETCH(QString, caption);
        // The lambda captures the row's version by value, so the source stays valid after this
        // function returns; cleanup removes it.
        setVersionSource([version] { return version; });
        MainWindowFixture fixture;
        TfmMain& window = fixture.open();
        QCOMPARE(window.windowTitle(), caption);

        QStringList opened;
        // The opener records each address instead of opening it; returning false reports a
        // failure, and the last check shows that such a failure raises no message.
        Links::setOpener([&](const QString& address) {
            opened << address;
            return false;
        });
        window.SpeedButton3Click();
        // The mail link puts the same version into its subject as the caption shows, so the
        // empty-version row expects a subject ending in "ver. ".
        QCOMPARE(opened,
                 QStringList{QStringLiteral("mailto:") + QLatin1String(Links::AuthorMailAddress) +
                             QStringLiteral("?Subject=About Selvane ver. ") + version});
        QCOMPARE(fixture.messages.texts(), QStringList());
    }

    void versionFromTheFileVersionHalves_data()
    {
        QTest::addColumn<quint32>("mostSignificant");
        QTest::addColumn<quint32>("leastSignificant");
        QTest::addColumn<QString>("text");
        // Each 32-bit half yields two fields, its high 16 bits then its low 16 bits: 0x00010000
        // gives 1 and 0, and 0x000B0018 gives 11 and 24, hence 1.0.11.24.
        QTest::newRow("this build") << 0x00010000u << 0x000B0018u << "1.0.11.24";
        QTest::newRow("each half to its place") << 0x00020003u << 0x00040005u << "2.3.4.5";
        // A field of 0xFFFF must print as 65535, and the zero fields between the two ends keep
        // their places.
        QTest::newRow("16-bit limits") << 0xFFFF0000u << 0x0000FFFFu << "65535.0.0.65535";
    }

    void versionFromTheFileVersionHalves()
    {
        QFETCH(quint32, mostSignificant);
        QFETCH(quint32, leastSignificant);
        QFETCH(QString, text);
        QCOMPARE(versionFromFileVersion(mostSignificant, leastSignificant), text);
    }

    void linkButtonsOpenTheirAddresses()
    {
        MainWindowFixture fixture;
        TfmMain& window = fixture.open();
        QStringList opened;
        Links::setOpener([&](const QString& address) {
            opened << address;
            return false; // no browser: nothing is shown
        });
        // Real mouse clicks go through the buttons' signal connections, so the wiring is covered
        // as well as the handlers; the second address is the forum address with its fixed query
        // appended.
        QTest::mouseClick(window.form()->SpeedButton1, Qt::LeftButton);
        QTest::mouseClick(window.form()->SpeedButton2, Qt::LeftButton);
        QCOMPARE(opened, (QStringList{QStringLiteral("http://127.0.0.1:8290/products/Selvane.htm"),
                                      QLatin1String(Links::ForumAddress) + "/viewforum.php?f=15"}));
        QCOMPARE(fixture.messages.texts(), QStringList());
    }

    void pageGuard_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::addColumn<bool>("account");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("message");
        // Builds all 16 combinations of agreement, account and target tab 1 to 4; page is where
        // the tab control must end up, and message is the one Information text expected, empty
        // when the switch is allowed.
        for (bool agree : {false, true}) {
            for (bool account : {false, true}) {
                for (int target = 1; target <= 4; ++target) {
                    int page = target;
                    QString message;
                    if (target == 4) {
                        // About is always allowed.
                    } else if (!agree) {
                        // Without agreement every guarded tab falls back to the first page:
                        // agree=false, account=true, target=2 expects page 0 and AgreeMessage.
                        page = 0;
                        message = AgreeMessage;
                    } else if (target > 1 && !account) {
                        page = 1;
                        message = AccountMessage;
                    }
                    QTest::addRow("agree=%d account=%d page %d", agree, account, target)
                        << agree << account << target << page << message;
                }
            }
        }
    }

    void pageGuard()
    {
        QFETCH(bool, agree);
        QFETCH(bool, account);
        QFETCH(int, target);
        QFETCH(int, page);
        QFETCH(QString, message);
        MainWindowFixture fixture;
        // The settings text uses CRLF line ends, and Agree=1 marks the terms as accepted before
        // the window opens.
        if (agree)
            fixture.folder.writeSettings("Agree=1\r\n");
        if (account)
            fixture.folder.seedAccount();
        TfmMain& window = fixture.open();
        QTabBar* tabs = window.form()->PageControl1->tabBar();
        // Clicks the centre of the target tab, so the switch goes through the tab bar as a user's
        // click would.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(target).center());
        QCOMPARE(window.form()->PageControl1->currentIndex(), page);
        QCOMPARE(fixture.messages.texts(Kind::Information),
                 message.isEmpty() ? QStringList() : QStringList{message});
        // Counting all messages, not only Information ones, proves that the guard raises exactly
        // one message and nothing else.
        QCOMPARE(fixture.messages.messages().size(), message.isEmpty() ? 0 : 1);
    }

    void agreeIsStoredOnlyWhenTheUserChangesIt()
    {
        MainWindowFixture fixture;
        fixture.folder.writeSettings("Agree=1\r\n");
        // The raw bytes are kept so the check below can prove that loading the setting rewrote
        // nothing, not even the line ends.
        const QByteArray before = readBytes(fixture.folder.paths().settingsFile);
        TfmMain& window = fixture.open();
        QVERIFY(window.form()->chkAgree->isChecked());
        QCOMPARE(readBytes(fixture.folder.paths().settingsFile), before);

        // Clicks 8 pixels in from the left edge at mid-height, on the check indicator rather than
        // somewhere on the caption.
        QTest::mouseClick(window.form()->chkAgree, Qt::LeftButton, {},
                          QPoint(8, window.form()->chkAgree->height() / 2));
        QVERIFY(!window.form()->chkAgree->isChecked());
        QVERIFY2(readBytes(fixture.folder.paths().settingsFile).contains("Agree=0"),
                 "clearing the box is stored at once");
        // Withdrawing the agreement leaves the window on the first page.
        QCOMPARE(window.form()->PageControl1->currentIndex(), 0);
    }

    void agreeOnAFullDiskIsReportedAndKeepsTheFile()
    {
        MainWindowFixture fixture;
        // A second key is seeded so that the unchanged-bytes check below also shows that a failed
        // write drops no other setting.
        fixture.folder.writeSettings("Agree=1\r\nProxy=proxy.example\r\n");
        const QString path = fixture.folder.paths().settingsFile;
        const QByteArray before = readBytes(path);
        TfmMain& window = fixture.open();
        {
            // While this object lives, writes are expected to fail as on a full disk; isActive is
            // checked so the test cannot pass on a system where the limit was not set, and the
            // block ends before the checks.
            FileSizeLimit full(0);
            QVERIFY(full.isActive());
            QTest::mouseClick(window.form()->chkAgree, Qt::LeftButton, {},
                              QPoint(8, window.form()->chkAgree->height() / 2));
        }
        QCOMPARE(fixture.messages.texts(Kind::General),
                 QStringList{QStringLiteral("Unable to write to ") + path});
        // The file keeps its old bytes, so the failed save did not truncate it.
        QCOMPARE(readBytes(path), before);
    }

    // A handler's error reaches the message seam through the guard its connect
    // puts around it, and the window goes on. This suite runs under a plain
    // QApplication: nothing else would catch it.
    void aFailingHandlerIsShownAndTheWindowGoesOn()
    {
        MainWindowFixture fixture;
        fixture.folder.seedAccount();
        ProgramPaths paths = fixture.folder.paths();
        // Pointing the settings file into a subfolder that does not exist makes every save of the
        // agreement fail.
        paths.settingsFile = fixture.folder.filePath(QStringLiteral("gone/selvane.ini"));
        TfmMain& window = fixture.open(paths);
        QCheckBox* agree = window.form()->chkAgree;
        // Three clicks toggle the box on, off and on; each one raises its own write error, yet the
        // box keeps the state the user gave it.
        for (bool checked : {true, false, true}) {
            QTest::mouseClick(agree, Qt::LeftButton, {}, QPoint(8, agree->height() / 2));
            QCOMPARE(agree->isChecked(), checked);
        }
        const QString text = QStringLiteral("Unable to write to ") + paths.settingsFile;
        // There is one message per failed save, all with the same text, and the file never comes
        // into being.
        QCOMPARE(fixture.messages.texts(), QStringList({text, text, text}));
        QVERIFY(!QFile::exists(paths.settingsFile));

        // Agreed on screen, the user gets on to the journal.
        QTabBar* tabs = window.form()->PageControl1->tabBar();
        // Tab 2 lies past the account page, so it opens only because the on-screen agreement
        // counts and an account was seeded; the unchanged count shows that no guard message was
        // added.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
        QCOMPARE(window.form()->PageControl1->currentIndex(), 2);
        QCOMPARE(fixture.messages.texts().size(), 3);
    }

    // The long texts of the first and the last page are laid out only when
    // their page is first shown; whichever page the window opens on, they are
    // there when the user gets to them.
    void longTextsAreThereWhenTheirPageIsShown_data()
    {
        QTest::addColumn<QByteArray>("settings");
        // An empty settings file opens on the first page, while Agree=1 with an account opens on
        // the forecast, where neither long-text page is the one shown at opening.
        QTest::newRow("opens on the first page") << QByteArray();
        QTest::newRow("opens on the forecast") << QByteArray("Agree=1\r\n");
    }

    void longTextsAreThereWhenTheirPageIsShown()
    {
        QFETCH(QByteArray, settings);
        MainWindowFixture fixture;
        fixture.folder.writeSettings(settings);
        fixture.folder.seedAccount();
        TfmMain& window = fixture.open();
        QTabWidget* pages = window.form()->PageControl1;
        // Page 4 is entered before page 0, so in the first row page 0 has already been shown once,
        // and in the second row both pages are shown here for the first time.
        pages->setCurrentIndex(4);
        QVERIFY(window.form()->cxMemo1->toPlainText().contains(
            QStringLiteral("Автор программы и идеи")));
        pages->setCurrentIndex(0);
        QVERIFY(window.form()->mDesclimer->toPlainText().trimmed().startsWith(
            QStringLiteral("УСЛОВИЯ ИСПОЛЬЗОВАНИЯ")));
    }

    // Every text is in the window's font; only the forecast button has one
    // of its own, and the popup menu is a window of its own.
    void everyTextIsInTheWindowFont()
    {
        MainWindowFixture fixture;
        fixture.folder.writeSettings("Agree=1\r\n");
        fixture.folder.seedAccount();
        TfmMain& window = fixture.open();
        // QFontInfo reports the font as resolved on this system, so family and pixel size are
        // compared as they are actually used rather than as requested.
        const QFontInfo expected(window.font());
        QCOMPARE(expected.pixelSize(), 11);
        QStringList wrong;
        for (int page = 0; page < window.form()->PageControl1->count(); ++page) {
            window.form()->PageControl1->setCurrentIndex(page);
            // Lets the page switch finish, including any content laid out when the page is first
            // shown, before the fonts are read.
            QCoreApplication::processEvents();
            for (QWidget* widget : window.findChildren<QWidget*>()) {
                // Skipped: the forecast button with its own font, widgets that belong to another
                // top-level window such as a popup menu, and widgets hidden on this page.
                if (widget == window.form()->btForecast || widget->window() != &window ||
                    !widget->isVisible())
                    continue;
                const QFontInfo actual(widget->font());
                if (actual.family() != expected.family() ||
                    actual.pixelSize() != expected.pixelSize())
                    wrong << QStringLiteral("%1 (%2): %3 %4px")
                                 .arg(widget->objectName(),
                                      QLatin1String(widget->metaObject()->className()),
                                      actual.family())
                                 .arg(actual.pixelSize());
            }
        }
        // A widget outside the tab pages is seen once per page, so duplicates are dropped before
        // the list is printed as the failure text.
        wrong.removeDuplicates();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        // The agreement box is bold, yet the loop above has already checked that it keeps the
        // window's family and size.
        QVERIFY(QFontInfo(window.form()->chkAgree->font()).bold());
        // The memo's document font is checked apart from its widget font, because the text it
        // shows is drawn in the document's default font.
        QCOMPARE(QFontInfo(window.form()->cxMemo1->document()->defaultFont()).pixelSize(), 11);
    }

    void textsAreSpelledRight_data()
    {
        QTest::addColumn<QString>("wrong");
        QTest::addColumn<QString>("right");
        // Each row names a misspelling that must be absent and its correct form that must be
        // present.
        QTest::newRow("terms: program") << "Програма «Selvane»"
                                        << "Программа «Selvane»";
        QTest::newRow("terms: no liability") << "ни какой отвественности"
                                             << "никакой ответственности";
        QTest::newRow("statistics hint") << "для проверки совместимость"
                                         << "для проверки совместимости";
    }

    // Every text of the window and of the day-entry dialog: labels, buttons,
    // hints, group captions and the read-only texts.
    void textsAreSpelledRight()
    {
        QFETCH(QString, wrong);
        QFETCH(QString, right);
        MainWindowFixture fixture;
        TfmMain& window = fixture.open();
        // The dialog gets a callable returning a null QDateTime; only its texts are read, so it is
        // neither shown nor run.
        TfmBadDay dialog([] { return QDateTime(); }, &window);
        QStringList texts;
        // The casts give the initializer list a single element type, QWidget*.
        for (QWidget* top : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&dialog)}) {
            texts << top->windowTitle();
            for (const QWidget* widget : top->findChildren<QWidget*>()) {
                texts << widget->toolTip();
                if (const auto* label = qobject_cast<const QLabel*>(widget))
                    texts << label->text();
                if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                    texts << button->text();
                if (const auto* group = qobject_cast<const QGroupBox*>(widget))
                    texts << group->title();
                // Read-only text edits, such as the terms and the about memo, contribute their
                // whole plain text.
                if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
                    texts << edit->toPlainText();
            }
        }
        const QString all = texts.join(QLatin1Char('\n'));
        // Requiring the right form as well keeps the test from passing once the text is removed
        // altogether.
        QVERIFY2(!all.contains(wrong), qPrintable(wrong));
        QVERIFY2(all.contains(right), qPrintable(right));
    }

    void accountPageLayout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry"); // a height of 0: the control's own
        // Geometries are relative to the parent widget: the groups sit on the page and the
        // controls inside a group are placed within it, so edProxy at 64,12 lies inside grProxy.
        QTest::newRow("grPersonal") << "grPersonal" << QRect(7, 13, 463, 47);
        QTest::newRow("Label1") << "Label1" << QRect(61, 19, 98, 13);
        QTest::newRow("edBD") << "edBD" << QRect(251, 15, 145, 0);
        QTest::newRow("btCreateAcc") << "btCreateAcc" << QRect(67, 71, 169, 25);
        QTest::newRow("btDelAcc") << "btDelAcc" << QRect(251, 71, 168, 25);
        QTest::newRow("chkProxy") << "chkProxy" << QRect(8, 103, 202, 0);
        QTest::newRow("grProxy") << "grProxy" << QRect(7, 120, 463, 70);
        QTest::newRow("edProxy") << "edProxy" << QRect(64, 12, 152, 0);
        QTest::newRow("edPort") << "edPort" << QRect(64, 36, 68, 0);
        QTest::newRow("edLogin") << "edLogin" << QRect(296, 12, 152, 0);
        QTest::newRow("edPassword") << "edPassword" << QRect(296, 37, 152, 0);
    }

    // Positions as laid out, and every control of a group below its frame's
    // top line: the caption sits on that line, and the frame of the
    // captionless proxy group starts at the group's very top.
    void accountPageLayout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        MainWindowFixture fixture;
        TfmMain& window = fixture.open();
        auto* widget = window.findChild<QWidget*>(name);
        QVERIFY(widget);
        QRect actual = widget->geometry();
        // A zero expected height drops the actual height too, so those rows check position and
        // width only and leave the height to the style.
        if (geometry.height() == 0)
            actual.setHeight(0);
        QCOMPARE(actual, geometry);

        auto* group = qobject_cast<QGroupBox*>(widget);
        if (!group)
            return;
        // The frame's top line as drawn, in a column free of controls.
        const QImage image = group->grab().toImage();
        const QRgb background = group->palette().color(QPalette::Window).rgb();
        const int column = group->width() - GroupFrameStyle::CaptionIndent;
        int frameTop = 0;
        while (frameTop < image.height() && image.pixel(column, frameTop) == background)
            ++frameTop;
        // Only direct children are checked, and each must lie strictly below the frame line.
        for (QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(control->y() > frameTop, qPrintable(control->objectName()));
        if (group->title().isEmpty())
            QCOMPARE(frameTop, 0);
        else
            QVERIFY(frameTop > 0);
    }

    void accountPageKeyboardOrder_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<QStringList>("order");
        // Without an account the create button leads and the birth-date editor closes the chain;
        // with one, the delete button leads and the date editor drops out of the chain.
        QTest::newRow("no account")
            << false << QStringList{"btCreateAcc", "chkProxy",   "edProxy", "edPort",
                                    "edLogin",     "edPassword", "edBD"};
        QTest::newRow("account") << true << QStringList{"btDelAcc", "chkProxy", "edProxy",
                                                        "edPort",   "edLogin",  "edPassword"};
    }

    void accountPageKeyboardOrder()
    {
        QFETCH(bool, account);
        QFETCH(QStringList, order);
        MainWindowFixture fixture;
        // UseProxy=1 is seeded so that the proxy fields are expected in the chain.
        fixture.folder.writeSettings("Agree=1\r\nUseProxy=1\r\n");
        if (account)
            fixture.folder.seedAccount();
        TfmMain& window = fixture.open();
        // Index 1 is the account page.
        window.form()->PageControl1->setCurrentIndex(1);
        QWidget* first = window.findChild<QWidget*>(order.first());
        first->setFocus();
        // Focus arrives through the event loop once the window is active, so the test waits up to
        // the default timeout instead of reading it at once.
        QVERIFY(QTest::qWaitFor([&] { return first->hasFocus(); }));
        // The date edit takes the focus in its line edit.
        const auto name = [] {
            QWidget* focus = QApplication::focusWidget();
            // When focus sits inside a DateEdit, the DateEdit's name is reported, so the expected
            // order can list edBD.
            return qobject_cast<DateEdit*>(focus->parentWidget())
                       ? focus->parentWidget()->objectName()
                       : focus->objectName();
        };
        QStringList seen{name()};
        // Presses Tab one time fewer than the length of the list and records the name after each
        // press.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << name();
        }
        QCOMPARE(seen, order);
    }

    void startPage_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("page");
        // With the agreement and an account the window opens on the forecast page, index 3;
        // without the agreement it opens on the first page, even though an account and forecasts
        // exist.
        QTest::newRow("forecast and agreement") << QByteArray("Agree=1\r\n") << 3;
        QTest::newRow("forecast without agreement") << QByteArray("Agree=0\r\n") << 0;
    }

    void startPage()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, page);
        MainWindowFixture fixture;
        fixture.folder.writeSettings(settings);
        fixture.folder.seedAccount();
        // Two forecast rows with distinct days and values; the map must hold both, list the later
        // day first and return 10 for the earlier day.
        fixture.folder.seed({QStringLiteral("INSERT INTO forecast VALUES ('2012-04-02', 90);"),
                             QStringLiteral("INSERT INTO forecast VALUES ('2012-04-01', 10);")});
        TfmMain& window = fixture.open();
        QCOMPARE(window.form()->PageControl1->currentIndex(), page);
        QCOMPARE(fixture.messages.texts(), QStringList());
        QCOMPARE(window.forecastMap().size(), 2);
        QCOMPARE(window.forecastMap().entries().first().date, QStringLiteral("2012-04-02"));
        QCOMPARE(window.forecastMap().lookup(QStringLiteral("2012-04-01")), std::optional<int>(10));
    }

    void accountIsLoaded()
    {
        // The default locale is Russian so that the seeded birth text, in day.month.year form with
        // a 24-hour time, is read under those settings.
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        MainWindowFixture fixture;
        // The account row gets a birth date and time and a compatibility of 73, which the bar must
        // then show.
        fixture.folder.seedAccount(QStringLiteral("15.03.1980 10:30:00"), 73);
        TfmMain& window = fixture.open();
        Ui::TfmMain* ui = window.form();
        QCOMPARE(fixture.messages.texts(), QStringList());
        QCOMPARE(ui->edBD->dateTime(), QDateTime(QDate(1980, 3, 15), QTime(10, 30)));
        QCOMPARE(ui->prCompatible->value(), 73);
        // With an account the create button and the personal group are disabled, and only deletion
        // is offered.
        QVERIFY(!ui->btCreateAcc->isEnabled());
        QVERIFY(ui->btDelAcc->isEnabled());
        QVERIFY(!ui->grPersonal->isEnabled());
    }

    // The earlier program wrote the regional long time, H:mm:ss under Russian
    // settings: a birth hour of 0 to 9 has one digit.
    void birthdayWithAOneDigitHourLoads()
    {
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        MainWindowFixture fixture;
        // The hour 9 has a single digit with no leading zero.
        fixture.folder.seedAccount(QStringLiteral("15.03.1980 9:05:00"), 73);
        TfmMain& window = fixture.open();
        QCOMPARE(fixture.messages.texts(), QStringList());
        QCOMPARE(window.form()->edBD->dateTime(), QDateTime(QDate(1980, 3, 15), QTime(9, 5)));
        QVERIFY(window.form()->btDelAcc->isEnabled());
    }

    void unparsableBirthdayLeavesTheAccountAbsentState()
    {
        MainWindowFixture fixture;
        // An unreadable birth text raises one Error that quotes it, and the window falls back to
        // the no-account state: the seeded 55 is not shown and creation is offered again.
        fixture.folder.seedAccount(QStringLiteral("not a date"), 55);
        TfmMain& window = fixture.open();
        Ui::TfmMain* ui = window.form();
        QCOMPARE(fixture.messages.texts(Kind::Error),
                 QStringList{"'not a date' is not a valid date and time"});
        QCOMPARE(ui->prCompatible->value(), 0);
        QVERIFY(ui->btCreateAcc->isEnabled());
        QVERIFY(!ui->btDelAcc->isEnabled());
        QVERIFY(ui->grPersonal->isEnabled());
    }

    void birthdayReadsBackUnderItsLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        for (const char* locale : {"ru_RU", "en_US"}) {
            // Midnight and one second past it check that a zero time and a nonzero seconds field
            // both survive the round trip.
            QTest::addRow("%s midnight", locale) << QString::fromLatin1(locale) << QTime(0, 0);
            QTest::addRow("%s 00:00:01", locale) << QString::fromLatin1(locale) << QTime(0, 0, 1);
        }
        // Locales whose own form does not read back write the fallback form.
        QTest::newRow("sq_AL evening") << "sq_AL" << QTime(23, 59, 59);
        QTest::newRow("ee_GH morning") << "ee_GH" << QTime(9, 5);
    }

    void birthdayReadsBackUnderItsLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QLocale::setDefault(QLocale(locale));
        const QDateTime birthday(QDate(1980, 5, 15), time);
        MainWindowFixture fixture;
        // The birth text is written with DateTimeText::formatDateTime under the row's default
        // locale and must load back to the exact same moment without any message.
        fixture.folder.seedAccount(DateTimeText::formatDateTime(birthday));
        TfmMain& window = fixture.open();
        QCOMPARE(fixture.messages.texts(), QStringList());
        QCOMPARE(window.form()->edBD->dateTime(), birthday);
    }

    void storeThatCannotOpen()
    {
        MainWindowFixture fixture;
        fixture.folder.writeSettings("UseProxy=1\r\nProxy=proxy.example.org\r\n");
        // A directory at the database path makes opening the store fail, while the settings file
        // can still be read.
        QVERIFY(QDir().mkpath(fixture.folder.database())); // a folder where bl.db should be
        TfmMain& window = fixture.open();
        QCOMPARE(fixture.messages.texts(Kind::General),
                 QStringList{QStringLiteral("Не удалось открыть файл «%1». Проверьте, что он "
                                            "и его папка есть и доступны.")
                                 .arg(QDir::toNativeSeparators(fixture.folder.database()))});
        QCOMPARE(window.form()->PageControl1->currentIndex(), 0);
        // The settings still load, so the proxy box and host show the seeded values even though
        // the store failed.
        QVERIFY(window.form()->chkProxy->isChecked());
        QCOMPARE(window.form()->edProxy->text(), QStringLiteral("proxy.example.org"));

        // Cleared so that only the message from the refresh below is counted.
        fixture.messages.clear();
        // Refreshing without an open store reports an Error instead of reading the journal.
        window.RefreshJournal();
        QCOMPARE(fixture.messages.texts(Kind::Error),
                 QStringList{"Файл журнала не открыт: действие не выполнено. Перезапустите "
                             "программу."});
    }

    void refreshJournalThresholds_data()
    {
        QTest::addColumn<QList<int>>("levels");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("mark");
        // Levels of 0 and 100 count as unusual in these rows: three of them enable the
        // compatibility check, and four also enable marking.
        QTest::newRow("2 unusual") << QList<int>{0, 100, 25, 50, 75} << false << false;
        QTest::newRow("3 unusual") << QList<int>{0, 100, 100, 25, 75} << true << false;
        QTest::newRow("4 unusual") << QList<int>{0, 0, 100, 100, 50} << true << true;
        // These in-between values must enable neither button.
        QTest::newRow("server levels") << QList<int>{24, 76, 26, 74} << false << false;
    }

    void refreshJournalThresholds()
    {
        QFETCH(QList<int>, levels);
        QFETCH(bool, check);
        QFETCH(bool, mark);
        MainWindowFixture fixture;
        fixture.folder.seedAccount();
        QStringList inserts;
        // Each level goes to its own day, from day 10 of one month onward, with 0 in the third
        // field; i = 0 gives day 10.
        for (int i = 0; i < levels.size(); ++i)
            inserts << QStringLiteral("INSERT INTO stat VALUES ('2012-04-%1', %2, 0);")
                           .arg(i + 10)
                           .arg(levels.at(i));
        fixture.folder.seed(inserts);
        TfmMain& window = fixture.open();
        QCOMPARE(window.form()->btCheckCompatimle->isEnabled(), check);
        QCOMPARE(window.form()->btUnCompat->isEnabled(), mark);
        // The grid shows one row per seeded day.
        QCOMPARE(window.form()->Grid1->model()->rowCount(), levels.size());
    }

    void journalIsNewestFirstAndKeepsTheCurrentDay()
    {
        MainWindowFixture fixture;
        fixture.folder.seedAccount();
        // The rows are inserted out of date order, so the grid's order can only come from sorting;
        // the third field becomes the check state of the third column.
        fixture.folder.seed({QStringLiteral("INSERT INTO stat VALUES ('2011-01-05', 0, 0);"),
                             QStringLiteral("INSERT INTO stat VALUES ('2012-04-28', 100, 1);"),
                             QStringLiteral("INSERT INTO stat VALUES ('2011-12-31', 50, 0);")});
        TfmMain& window = fixture.open();
        QAbstractItemModel* model = window.form()->Grid1->model();
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("2012-04-28"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("2011-12-31"));
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("2011-01-05"));
        QCOMPARE(model->index(0, 1).data().toInt(), 100);
        QCOMPARE(model->index(0, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model->index(1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The newest day is current after opening.
        QCOMPARE(window.form()->Grid1->currentIndex().row(), 0);

        window.form()->Grid1->setCurrentIndex(model->index(1, 0));
        // A refresh keeps the current day selected instead of jumping back to the top.
        window.RefreshJournal();
        QCOMPARE(window.form()->Grid1->currentIndex().row(), 1);

        // The current day gone: the newest day becomes current.
        window.store().execute(QStringLiteral("DELETE FROM stat WHERE date='2011-12-31';"));
        // After the deletion the grid shrinks to two rows and selects row 0.
        window.RefreshJournal();
        QCOMPARE(window.form()->Grid1->currentIndex().row(), 0);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(fixture.messages.texts(), QStringList());
    }
};

// Expands to a main function that creates the application object and runs every test slot of
// TestMainWindow.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
