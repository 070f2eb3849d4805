// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/tfmmain.h"
#include "isoday.h"
#include "journal/badday.h"
#include "journal/journalmodel.h"
#include "mainwindowfixture.h"
#include "ui_tfmmain.h"
#include "widgets/dateedit.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using Kind = Messages::Kind;

namespace {

// Birth date and time of the seeded account, written as dd.MM.yyyy hh:mm:ss; openWindow checks
// that the birth field shows it as birthDay at 13:45.
const QString birthText = QStringLiteral("10.05.1990 13:45:00");
const QDate birthDay(1990, 5, 10);

// Formats a day the way the LastDate settings line is written in these tests. For example, 8 March
// 2011 becomes "08.03.2011".
QString regional(const QDate& day)
{
    return day.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

// Each test gets a fresh fixture from init. It seeds database rows or settings first and then
// opens the main window through openWindow, so the window loads that data at start. Every check
// then runs against the grid on the journal page.
class TestJournal : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addDayStoresLevelOfTrack_data();
    void addDayStoresLevelOfTrack();
    void addExistingDateReplacesItsRow();
    void presetIsTodayFirstThenLastStoredDate();
    void cancelStoresNothingButRefreshes();
    void cancelRereadsOnlyWhatChanged_data();
    void cancelRereadsOnlyWhatChanged();
    void uneditedBadPresetStoresToday();
    void failedLastDateWriteStillRefreshes();
    void markCheckBoxTogglesStoredMark();
    void markNeverSetCanBeTicked();
    void markClickKeepsTheGridStill();
    void spaceTogglesTheMarkEveryTime_data();
    void spaceTogglesTheMarkEveryTime();
    void gridIsOneStopInTheKeyboardOrder();
    void deleteRemovesMarkedDaysAndResetsCompatibility_data();
    void deleteRemovesMarkedDaysAndResetsCompatibility();
    void storeStatDayReplacesDay();
    void markStatDay_data();
    void markStatDay();
    void lockedDatabase_data();
    void lockedDatabase();

private:
    // These forwarders reach into m_fixture, which exists only between init and cleanup, so they
    // must not be used in initTestCase.
    void writeSettings(const QByteArray& lines) { m_fixture->folder.writeSettings(lines); }
    QString settingsText() const { return m_fixture->folder.settingsText(); }
    TestDb& db() { return m_fixture->folder.db(); }
    MessageRecorder& messages() { return m_fixture->messages; }
    TfmMain& window() { return m_fixture->window(); }
    void openWindow();
    // Presses "Добавить дату" and drives the modal dialog while it runs.
    void addDate(const std::function<void(TfmBadDay*)>& drive);
    void clickMark(int row);
    QPoint markBox(int row) const;
    void seedDays(int count);
    // All stored days, newest first. The tests compare each row as date|level|mark text, such as
    // "2011-03-09|25|1".
    QStringList journal()
    {
        return db().rows(QStringLiteral("SELECT * FROM stat ORDER BY date DESC;"));
    }

    std::unique_ptr<MainWindowFixture> m_fixture;
    // Created in openWindow, so tests that never open the window have no tester.
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
    // Null until openWindow runs. markBox, clickMark and addDate all read it, so they need an open
    // window.
    Ui::TfmMain* ui = nullptr;
};

void TestJournal::initTestCase()
{
    // A fixed Russian locale for every test, so locale-dependent date handling in the window does
    // not depend on the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestJournal::init()
{
    m_fixture = std::make_unique<MainWindowFixture>();
    // Tests that need a LastDate line rewrite the whole settings file and repeat Agree=1
    // themselves.
    writeSettings("Agree=1\r\n");
    m_fixture->folder.seedAccount(birthText, 77);
}

void TestJournal::cleanup()
{
    // The tester is dropped before the fixture, so it is gone before the window and its model are
    // destroyed.
    m_modelTester.reset();
    m_fixture.reset();
}

void TestJournal::openWindow()
{
    // Every test seeds the database and settings before this call, because the window reads them
    // when it opens.
    ui = m_fixture->open().form();
    // Every change the grid's model announces, from here on, is checked as it happens.
    QVERIFY(qobject_cast<JournalModel*>(ui->Grid1->model()));
    m_modelTester = std::make_unique<QAbstractItemModelTester>(
        ui->Grid1->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Switches to the page that holds the grid and the journal buttons. The comparison confirms
    // the switch happened.
    ui->PageControl1->setCurrentIndex(2);
    QCOMPARE(ui->PageControl1->currentIndex(), 2);
    // The birth field showing the seeded value is a sign that the account was loaded.
    QCOMPARE(ui->edBD->dateTime(), QDateTime(birthDay, QTime(13, 45)));
    // A clean start: no message was raised while the window was opening.
    QVERIFY(messages().messages().isEmpty());
}

void TestJournal::addDate(const std::function<void(TfmBadDay*)>& drive)
{
    bool driven = false;
    // A zero-delay timer fires only once the event loop runs. That happens inside the modal loop
    // started by the click below, so the lambda sees the dialog open, and mouseClick returns only
    // after the dialog closes.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<TfmBadDay*>(QApplication::activeModalWidget());
        // If no modal dialog is up, the driver is skipped and driven stays false, so the check
        // after the click fails instead of hanging.
        if (!dialog)
            return;
        driven = true;
        // The date edit has the focus once the dialog is active, as for the user.
        if (QTest::qWaitForWindowActive(dialog) &&
            QTest::qWaitFor([&] { return dialog->edBadDay()->lineEdit()->hasFocus(); }))
            drive(dialog);
        // A dialog the driver left open would block the test for good.
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    QTest::mouseClick(ui->btAddDate, Qt::LeftButton);
    // Proves that the dialog really opened and that the driver ran.
    QVERIFY(driven);
}

QPoint TestJournal::markBox(int row) const
{
    // The check box sits at the cell's left; a click on it toggles the editor's value.
    QTableView* grid = ui->Grid1;
    // Column 2 is the mark column, whose cell carries the check state.
    const QRect cell = grid->visualRect(grid->model()->index(row, 2));
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    option.rect = cell;
    // The check-indicator feature makes the style lay out the box as it does for a checkable item,
    // so the point lands on the box and not on empty cell space.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    return grid->style()
        ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid)
        .center();
}

void TestJournal::clickMark(int row)
{
    // The point is in viewport coordinates, as markBox computes it from visualRect.
    QTest::mouseClick(ui->Grid1->viewport(), Qt::LeftButton, {}, markBox(row));
}

void TestJournal::seedDays(int count)
{
    // Consecutive days from 2010-01-01, unmarked, with levels alternating 100 and 0. For example,
    // count 3 gives 2010-01-01 at level 100, 2010-01-02 at level 0 and 2010-01-03 at level 100.
    QStringList values;
    for (int i = 0; i < count; ++i)
        values << QStringLiteral("('%1', %2, 0)")
                      .arg(iso(QDate(2010, 1, 1).addDays(i)))
                      .arg(i % 2 ? 0 : 100);
    // All rows go in one INSERT statement, so seeding 40 days costs a single write.
    db().exec(QStringLiteral("INSERT INTO stat VALUES %1;").arg(values.join(QLatin1Char(','))));
}

void TestJournal::addDayStoresLevelOfTrack_data()
{
    QTest::addColumn<double>("where"); // click height on the track, or none below 0
    QTest::addColumn<int>("level");
    // A click near the top of the track stores 0, a click near the bottom stores 100, and no click
    // leaves the preset that is stored as 50.
    QTest::newRow("top") << 0.02 << 0;
    QTest::newRow("untouched") << -1.0 << 50;
    QTest::newRow("bottom") << 0.98 << 100;
}

void TestJournal::addDayStoresLevelOfTrack()
{
    QFETCH(double, where);
    QFETCH(int, level);
    openWindow();
    addDate([&](TfmBadDay* dialog) {
        // The slider starts at value 2 before any click.
        QCOMPARE(dialog->tbLevel()->value(), 2);
        QSlider* track = dialog->tbLevel();
        // The click lands at the given fraction of the track's height, at mid-width.
        if (where >= 0)
            QTest::mouseClick(track, Qt::LeftButton, {},
                              QPoint(track->width() / 2, int(track->height() * where)));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btOK")), Qt::LeftButton);
    });
    const QDate today = QDate::currentDate();
    // The new day is today, with the chosen level and no mark, and LastDate now holds today.
    QCOMPARE(journal(), QStringList{QStringLiteral("%1|%2|0").arg(iso(today)).arg(level)});
    QVERIFY(settingsText().contains(QStringLiteral("LastDate=") + regional(today)));
    QCOMPARE(ui->Grid1->model()->rowCount(), 1);
    // A day stored at level 50 is not counted by unusualDayCount, while days at 0 or 100 are.
    QCOMPARE(window().unusualDayCount(), level == 50 ? 0 : 1);
    QVERIFY(messages().messages().isEmpty());
}

void TestJournal::addExistingDateReplacesItsRow()
{
    const QDate day(2011, 3, 8);
    // Both rows start marked, so the result shows which row the add touched.
    db().exec(QStringLiteral("INSERT INTO stat VALUES ('%1', 100, 1), ('2011-03-09', 25, 1);")
                  .arg(iso(day)));
    // LastDate equal to the existing day makes the dialog open preset to it.
    writeSettings("Agree=1\r\nLastDate=" + regional(day).toLatin1() + "\r\n");
    openWindow();
    addDate([&](TfmBadDay* dialog) {
        QCOMPARE(dialog->edBadDay()->date(), day);
        QSlider* track = dialog->tbLevel();
        // A click 3 pixels from the top of the track gives level 0, as in the "top" row above.
        QTest::mouseClick(track, Qt::LeftButton, {}, QPoint(track->width() / 2, 3));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btOK")), Qt::LeftButton);
    });
    // The 8 March row is replaced with level 0 and its mark cleared. The 9 March row keeps its
    // level and mark.
    QCOMPARE(journal(), QStringList({"2011-03-09|25|1", "2011-03-08|0|0"}));
}

void TestJournal::presetIsTodayFirstThenLastStoredDate()
{
    openWindow();
    // Without a LastDate line, the first dialog opens on today.
    QDate opened;
    addDate([&](TfmBadDay* dialog) {
        opened = dialog->edBadDay()->date();
        QLineEdit* edit = dialog->edBadDay()->lineEdit();
        edit->selectAll();
        // The typed date replaces the whole text, and Return accepts the dialog with the untouched
        // level 50.
        QTest::keyClicks(edit, QStringLiteral("01.03.2005"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QCOMPARE(opened, QDate::currentDate());
    QCOMPARE(journal(), QStringList{QStringLiteral("2005-03-01|50|0")});

    // The second dialog opens preset to the date just stored. Button2 closes it without storing
    // anything.
    addDate([&](TfmBadDay* dialog) {
        opened = dialog->edBadDay()->date();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button2")),
                          Qt::LeftButton);
    });
    QCOMPARE(opened, QDate(2005, 3, 1));
}

void TestJournal::cancelStoresNothingButRefreshes()
{
    writeSettings("Agree=1\r\nLastDate=08.03.2011\r\n");
    openWindow();
    // Snapshot used to prove that cancelling writes nothing to the settings.
    const QString settingsBefore = settingsText();
    // Written behind the program's back: only a refresh shows it.
    db().exec(QStringLiteral("INSERT INTO stat VALUES ('2001-01-01', 0, 0);"));
    // The outside insert happened after loading, so the grid does not show it yet.
    QCOMPARE(ui->Grid1->model()->rowCount(), 0);

    addDate([&](TfmBadDay* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button2")),
                          Qt::LeftButton);
    });
    QCOMPARE(journal(), QStringList{QStringLiteral("2001-01-01|0|0")});
    QCOMPARE(settingsText(), settingsBefore);
    // Cancelling added no row and changed no setting, yet the grid now shows the outside row.
    QCOMPARE(ui->Grid1->model()->rowCount(), 1);
}

// «Отмена» reads the journal again only when bl.db may hold what the grid
// does not show; the program's own changes are in the grid already.
void TestJournal::cancelRereadsOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("reread");
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("a mark clicked") << QStringLiteral("mark") << false;
    QTest::newRow("a day added") << QStringLiteral("add") << false;
    QTest::newRow("written behind the program's back") << QStringLiteral("behind") << true;
}

void TestJournal::cancelRereadsOnlyWhatChanged()
{
    QFETCH(QString, before);
    QFETCH(bool, reread);
    seedDays(5);
    openWindow();
    // "mark" and "add" change data through the window itself, while "behind" writes straight into
    // the database.
    if (before == QStringLiteral("mark"))
        clickMark(1);
    else if (before == QStringLiteral("add"))
        QVERIFY(window().addDay(QDate(2011, 3, 8), 100));
    else if (before == QStringLiteral("behind"))
        db().exec(QStringLiteral("INSERT INTO stat VALUES ('2001-01-01', 0, 0);"));
    const int rowsBefore = ui->Grid1->model()->rowCount();

    // A reread shows up as a model reset, so counting resets tells whether one happened.
    QSignalSpy resets(ui->Grid1->model(), &QAbstractItemModel::modelReset);
    addDate([&](TfmBadDay* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button2")),
                          Qt::LeftButton);
    });
    QCOMPARE(resets.count(), reread ? 1 : 0);
    // Only the outside insert adds a row: 5 seeded days plus 1 gives 6.
    QCOMPARE(ui->Grid1->model()->rowCount(), rowsBefore + (reread ? 1 : 0));
    QVERIFY(messages().messages().isEmpty());
}

void TestJournal::uneditedBadPresetStoresToday()
{
    // The preset is the birth day itself. Pressing OK without editing it raises the birth-date
    // warning, and today is stored instead, at level 50.
    writeSettings("Agree=1\r\nLastDate=" + regional(birthDay).toLatin1() + "\r\n");
    openWindow();
    addDate([&](TfmBadDay* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btOK")), Qt::LeftButton);
    });
    QCOMPARE(messages().texts(Kind::Warning),
             QStringList{QStringLiteral("Дата не может быть меньше даты рождения!")});
    QCOMPARE(journal(), QStringList{iso(QDate::currentDate()) + QStringLiteral("|50|0")});
}

void TestJournal::failedLastDateWriteStillRefreshes()
{
    openWindow();
    // A folder where the settings file should be: nothing can be written there.
    const QString settingsFile = m_fixture->folder.paths().settingsFile;
    QVERIFY(QFile::remove(settingsFile));
    QVERIFY(QDir().mkdir(settingsFile));
    addDate([&](TfmBadDay* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btOK")), Qt::LeftButton);
    });
    const QStringList errors = messages().texts(Kind::Error);
    // Exactly one error, about the settings write. The day is still stored and the grid still
    // refreshes to show it.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(QStringLiteral("Unable to write to")),
             qPrintable(errors.first()));
    QCOMPARE(journal().size(), 1);
    QCOMPARE(ui->Grid1->model()->rowCount(), 1);
}

void TestJournal::markCheckBoxTogglesStoredMark()
{
    // Three unmarked days, so row 1 is 2010-01-02.
    db().exec(QStringLiteral("INSERT INTO stat VALUES ('2010-01-03', 0, 0), ('2010-01-02', 50, "
                             "0), ('2010-01-01', 100, 0);"));
    openWindow();
    QCOMPARE(ui->Grid1->model()->rowCount(), 3);

    // The first click stores 1 and the second stores 0. Each time the current row stays on 1 and
    // the check state matches the stored value.
    for (const char* stored : {"1", "0"}) {
        clickMark(1);
        QCOMPARE(db().rows(QStringLiteral("SELECT chkBox FROM stat WHERE date='2010-01-02';")),
                 QStringList{QLatin1String(stored)});
        QCOMPARE(ui->Grid1->currentIndex().row(), 1);
        QCOMPARE(ui->Grid1->model()->index(1, 2).data(Qt::CheckStateRole).toInt(),
                 QLatin1String(stored) == QLatin1String("1") ? int(Qt::Checked)
                                                             : int(Qt::Unchecked));
    }
    // After the two clicks, no row is marked.
    QCOMPARE(db().rows(QStringLiteral("SELECT sum(chkBox) FROM stat;")), QStringList{"0"});
    QVERIFY(messages().messages().isEmpty());
}

// A row whose mark was never set (NULL) is unmarked, and a click ticks it.
void TestJournal::markNeverSetCanBeTicked()
{
    // The second row's mark is NULL, not 0.
    db().exec(
        QStringLiteral("INSERT INTO stat VALUES ('2010-01-03', 0, 0), ('2010-01-02', 50, NULL);"));
    openWindow();
    QCOMPARE(ui->Grid1->model()->index(1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    clickMark(1);
    QCOMPARE(db().rows(QStringLiteral("SELECT chkBox FROM stat WHERE date='2010-01-02';")),
             QStringList{QStringLiteral("1")});
    QCOMPARE(ui->Grid1->model()->index(1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(messages().messages().isEmpty());
}

// With 40 days scrolled down, a click on a mark must not move the rows under
// the mouse: the next click, one row lower on screen, marks the day shown there.
void TestJournal::markClickKeepsTheGridStill()
{
    seedDays(40);
    openWindow();
    QTableView* grid = ui->Grid1;
    QScrollBar* scroll = grid->verticalScrollBar();
    // Forty rows overflow the viewport, so there is room to scroll.
    QVERIFY(scroll->maximum() > 0);
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    // The row in the middle of the viewport, and the dates of that row and the one below it, are
    // taken before any click.
    const int row = grid->rowAt(grid->viewport()->height() / 2);
    const QString day = grid->model()->index(row, 0).data().toString();
    const QString dayBelow = grid->model()->index(row + 1, 0).data().toString();
    const QPoint first = markBox(row);
    const QPoint second = markBox(row + 1);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first);
    // After the first click, the scroll position is the same and the same day is still under the
    // click point.
    QCOMPARE(scroll->value(), scrolled);
    QCOMPARE(grid->indexAt(first).siblingAtColumn(0).data().toString(), day);
    QCOMPARE(grid->currentIndex(), grid->model()->index(row, 2));

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, second);
    // Both days are marked. The expected order implies that the grid lists days newest first, so
    // day is newer than dayBelow.
    QCOMPARE(db().rows(QStringLiteral("SELECT date FROM stat WHERE chkBox=1 ORDER BY date DESC;")),
             QStringList({day, dayBelow}));
    QCOMPARE(scroll->value(), scrolled);
    QCOMPARE(grid->currentIndex(), grid->model()->index(row + 1, 2));
    QVERIFY(messages().messages().isEmpty());
}

void TestJournal::spaceTogglesTheMarkEveryTime_data()
{
    // The column of the current cell. Space must toggle the row's mark from any column.
    QTest::addColumn<int>("column");
    QTest::newRow("on the mark") << 2;
    QTest::newRow("on the date") << 0;
    QTest::newRow("on the level") << 1;
}

void TestJournal::spaceTogglesTheMarkEveryTime()
{
    QFETCH(int, column);
    seedDays(30);
    openWindow();
    QTableView* grid = ui->Grid1;
    grid->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return grid->hasFocus(); }));
    // Row 20 of 30, so the row sits below the first screen.
    const int row = 20;
    grid->setCurrentIndex(grid->model()->index(row, column));
    const int scrolled = grid->verticalScrollBar()->value();
    const QString day = grid->model()->index(row, 0).data().toString();
    const QString mark = QStringLiteral("SELECT chkBox FROM stat WHERE date='%1';").arg(day);
    // Three presses store 1, 0, 1. The current cell and the scroll position never move.
    for (const char* stored : {"1", "0", "1"}) {
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(db().rows(mark), QStringList{QLatin1String(stored)});
        QCOMPARE(grid->currentIndex(), grid->model()->index(row, column));
        QCOMPARE(grid->verticalScrollBar()->value(), scrolled);
    }
    // Only that one day ends up marked.
    QCOMPARE(db().scalar(QStringLiteral("SELECT sum(chkBox) FROM stat;")), QStringLiteral("1"));
    QVERIFY(messages().messages().isEmpty());
}

// The grid is one stop of the page's keyboard order; arrows move inside it.
void TestJournal::gridIsOneStopInTheKeyboardOrder()
{
    seedDays(6);
    openWindow();
    // Both buttons are enabled with six unmarked days.
    QVERIFY(ui->btCheckCompatimle->isEnabled() && ui->btUnCompat->isEnabled());
    // From the first cell Tab would have a whole grid of cells to walk.
    ui->Grid1->setCurrentIndex(ui->Grid1->model()->index(0, 0));
    ui->btAddDate->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return ui->btAddDate->hasFocus(); }));
    // Walks five Tab presses from btAddDate and records which widget holds the focus after each
    // one.
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    // Grid1 appears exactly once, between prCompatible and btDelChecked, so Tab leaves the grid in
    // a single step.
    QCOMPARE(order, QStringList({"btAddDate", "btCheckCompatimle", "prCompatible", "Grid1",
                                 "btDelChecked", "btUnCompat"}));

    // From btUnCompat, two Backtab presses go through btDelChecked and back into the grid.
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QVERIFY(ui->Grid1->hasFocus());
    const int row = ui->Grid1->currentIndex().row();
    // Down moves one row inside the grid and the focus stays there.
    QTest::keyClick(ui->Grid1, Qt::Key_Down);
    QCOMPARE(ui->Grid1->currentIndex().row(), row + 1);
    QVERIFY(ui->Grid1->hasFocus());
}

void TestJournal::deleteRemovesMarkedDaysAndResetsCompatibility_data()
{
    QTest::addColumn<QString>("marked"); // dates to mark, comma-separated
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<bool>("checkEnabled");
    QTest::addColumn<bool>("markEnabled");
    // With nothing marked, nothing is removed and both buttons stay enabled. One marked day
    // disables btUnCompat. Two marked days disable both buttons.
    QTest::newRow("nothing marked")
        << QString() << QStringList({"2010-01-04", "2010-01-03", "2010-01-02", "2010-01-01"})
        << true << true;
    QTest::newRow("one marked") << "2010-01-04"
                                << QStringList({"2010-01-03", "2010-01-02", "2010-01-01"}) << true
                                << false;
    QTest::newRow("two marked") << "2010-01-04,2010-01-01"
                                << QStringList({"2010-01-03", "2010-01-02"}) << false << false;
}

void TestJournal::deleteRemovesMarkedDaysAndResetsCompatibility()
{
    QFETCH(QString, marked);
    QFETCH(QStringList, remaining);
    QFETCH(bool, checkEnabled);
    QFETCH(bool, markEnabled);
    db().exec(QStringLiteral("INSERT INTO stat VALUES ('2010-01-04', 0, 0), ('2010-01-03', 100, "
                             "0), ('2010-01-02', 0, 0), ('2010-01-01', 100, 0);"));
    // SkipEmptyParts makes the empty "nothing marked" row mark no date.
    for (const QString& date : marked.split(QLatin1Char(','), Qt::SkipEmptyParts))
        db().exec(QStringLiteral("UPDATE stat SET chkBox=1 WHERE date='%1';").arg(date));
    openWindow();
    QVERIFY(ui->btCheckCompatimle->isEnabled() && ui->btUnCompat->isEnabled());

    QTest::mouseClick(ui->btDelChecked, Qt::LeftButton);
    QCOMPARE(db().rows(QStringLiteral("SELECT date FROM stat ORDER BY date DESC;")), remaining);
    // In every case the user's compatible value is 0 after the delete.
    QCOMPARE(db().rows(QStringLiteral("SELECT compatible FROM user;")), QStringList{"0"});
    QCOMPARE(ui->Grid1->model()->rowCount(), remaining.size());
    QCOMPARE(ui->btCheckCompatimle->isEnabled(), checkEnabled);
    QCOMPARE(ui->btUnCompat->isEnabled(), markEnabled);
    QVERIFY(messages().messages().isEmpty());
}

void TestJournal::storeStatDayReplacesDay()
{
    // The existing day starts marked, so the result shows whether the mark survives.
    db().exec(QStringLiteral("INSERT INTO stat VALUES ('2010-01-04', 0, 1);"));
    openWindow();
    // The level is passed as text. The existing day is replaced with its mark cleared, and a
    // missing day is inserted unmarked.
    window().StoreStatDay(QStringLiteral("2010-01-04"), QStringLiteral("75"));
    window().StoreStatDay(QStringLiteral("2010-01-05"), QStringLiteral("12"));
    QCOMPARE(journal(), QStringList({"2010-01-05|12|0", "2010-01-04|75|0"}));
    // Both levels are stored as SQLite integers, not as the text they were passed as.
    QCOMPARE(db().rows(QStringLiteral("SELECT typeof(level) FROM stat;")),
             QStringList({"integer", "integer"}));
    QVERIFY(messages().messages().isEmpty());
}

void TestJournal::markStatDay_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QStringList>("expected");
    // A present date gets its mark set. An absent date, or one holding a quote, matches no row and
    // changes nothing.
    QTest::newRow("present") << "2010-01-03" << QStringList({"2010-01-04|0|0", "2010-01-03|100|1"});
    QTest::newRow("absent") << "2010-01-05" << QStringList({"2010-01-04|0|0", "2010-01-03|100|0"});
    QTest::newRow("quote in the date")
        << "2010\"-01-03" << QStringList({"2010-01-04|0|0", "2010-01-03|100|0"});
}

void TestJournal::markStatDay()
{
    QFETCH(QString, date);
    QFETCH(QStringList, expected);
    db().exec(
        QStringLiteral("INSERT INTO stat VALUES ('2010-01-04', 0, 0), ('2010-01-03', 100, 0);"));
    openWindow();
    // Even a date with a quote in it must raise no message.
    window().MarkStatDay(date);
    QCOMPARE(journal(), expected);
    QVERIFY(messages().messages().isEmpty());
    // The refresh shows the stored mark.
    QCOMPARE(ui->Grid1->model()->index(1, 2).data(Qt::CheckStateRole).toInt(),
             expected.last().endsWith(QLatin1String("|1")) ? int(Qt::Checked) : int(Qt::Unchecked));
}

void TestJournal::lockedDatabase_data()
{
    QTest::addColumn<QString>("operation");
    // Each of the five write paths runs once against the locked database.
    for (const char* operation : {"add", "store", "mark", "toggle", "delete"})
        QTest::newRow(operation) << QString::fromLatin1(operation);
}

void TestJournal::lockedDatabase()
{
    QFETCH(QString, operation);
    // 2010-01-04 starts marked, so delete has a row to remove and toggle has a mark to clear.
    db().exec(
        QStringLiteral("INSERT INTO stat VALUES ('2010-01-04', 0, 1), ('2010-01-03', 100, 0);"));
    openWindow();
    const QStringList before = journal();
    const QString settingsBefore = settingsText();
    const auto run = [&] {
        if (operation == QLatin1String("add"))
            addDate([](TfmBadDay* dialog) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btOK")),
                                  Qt::LeftButton);
            });
        else if (operation == QLatin1String("store"))
            window().StoreStatDay(QStringLiteral("2010-01-04"), QStringLiteral("100"));
        else if (operation == QLatin1String("mark"))
            window().MarkStatDay(QStringLiteral("2010-01-03"));
        else if (operation == QLatin1String("toggle"))
            clickMark(0);
        else
            QTest::mouseClick(ui->btDelChecked, Qt::LeftButton);
    };

    // Another program holds the write lock for longer than a write waits;
    // reading stays possible.
    window().store().setBusyTimeout(50);
    // A second connection to the same file. BEGIN IMMEDIATE takes the write lock and holds it
    // until the ROLLBACK below.
    TestDb other(m_fixture->folder.database());
    other.exec(QStringLiteral("BEGIN IMMEDIATE;"));
    // The write waits 50 ms for the lock and then gives up.
    run();
    const QStringList errors = messages().texts(Kind::Error);
    QCOMPARE(errors.size(), 1);
    // A single error, whose text says that another copy of the program is writing.
    QVERIFY2(errors.first().contains(QStringLiteral("записывает другая копия программы")),
             qPrintable(errors.first()));
    // The lock is released before the checks, so the reads that follow see the committed state.
    other.exec(QStringLiteral("ROLLBACK;"));
    QCOMPARE(journal(), before);
    QCOMPARE(settingsText(), settingsBefore);
    // The store must not be left inside a transaction after the failed write.
    QVERIFY(!window().store().inTransaction());

    // The failed write left no transaction behind: the next one works.
    messages().clear();
    // The same operation, now unlocked, must succeed without messages and change the journal.
    run();
    QVERIFY2(messages().messages().isEmpty(), qPrintable(messages().texts().join('\n')));
    QVERIFY(journal() != before);
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
