// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/badday.h"
#include "messagerecorder.h"
#include "widgets/dateedit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <memory>

using Kind = Messages::Kind;

namespace {
// The exact texts of the dialog's two refusals; messages are compared with them verbatim.
const QString future = QStringLiteral("Дата не может быть больше текущего дня!");
const QString beforeBirth = QStringLiteral("Дата не может быть меньше даты рождения!");

// Formats a date as day.month.year with two-digit day and month, the form the date edit shows; it
// is used both to type dates and to check what the edit shows afterwards.
QString text(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}
} // namespace

// Drives the dialog through keys and clicks and checks its date, focus and result, along with the
// messages MessageRecorder collects.
class TestBadDayDialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void form();
    void typedDate_data();
    void typedDate();
    void textThatIsNoDateIsRefused_data();
    void textThatIsNoDateIsRefused();
    void clearButtonIsRefused();
    void todayButtonPasses();
    void uneditedBadPresetCaughtOnLeaving();
    void birthDateReadAtEachCheck();
    void trackClickJumpsToStep_data();
    void trackClickJumpsToStep();
    void trackIsTenPixelsThick();
    void escapeKeepsDialogOpen();
    void closeBoxCancels();

private:
    void open(const QDate& preset);
    void retype(const QString& newText);
    MessageRecorder::Message onlyMessage() const;

    // The birth date the dialog reads through the callback given in open; a test may change it
    // while the dialog is open.
    QDateTime m_birth;
    std::unique_ptr<MessageRecorder> m_messages;
    std::unique_ptr<TfmBadDay> m_dialog;
};

void TestBadDayDialog::initTestCase()
{
    // Set once before all tests, so every dialog built afterwards reads and writes dates in the
    // Russian locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestBadDayDialog::init()
{
    // Reset before each test because typedDate and birthDateReadAtEachCheck overwrite it.
    m_birth = QDateTime(QDate(1990, 5, 10), QTime(13, 45));
    // A new recorder for each test, so messages left by one test are never counted in the next.
    m_messages = std::make_unique<MessageRecorder>();
}

void TestBadDayDialog::cleanup()
{
    // The dialog is destroyed before the recorder, the reverse of the order in which they were
    // made.
    m_dialog.reset();
    m_messages.reset();
}

void TestBadDayDialog::open(const QDate& preset)
{
    // The callback captures this and returns m_birth at each call, so the dialog sees a birth date
    // that was changed after opening.
    m_dialog = std::make_unique<TfmBadDay>([this] { return m_birth; });
    m_dialog->edBadDay()->setDate(preset);
    m_dialog->show();
    // Waits until the window is active, since focus checks mean nothing before that; the date's
    // line edit must hold the first focus.
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    QVERIFY(m_dialog->edBadDay()->lineEdit()->hasFocus());
}

void TestBadDayDialog::retype(const QString& newText)
{
    QLineEdit* edit = m_dialog->edBadDay()->lineEdit();
    // Ctrl+A then Backspace empties whatever the edit holds before the new text is typed key by
    // key; an empty newText leaves the edit cleared.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, newText);
}

MessageRecorder::Message TestBadDayDialog::onlyMessage() const
{
    const auto& messages = m_messages->messages();
    // With no message or several, returns a General message whose text is the count, e.g. "0
    // messages", so a later comparison fails and shows how many there were.
    return messages.size() == 1
               ? messages.first()
               : MessageRecorder::Message{Kind::General,
                                          QStringLiteral("%1 messages").arg(messages.size())};
}

void TestBadDayDialog::form()
{
    open(QDate::currentDate());
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Введите дату и уровень \"везения\""));
    // Equal minimum and maximum sizes mean the fixed 474 by 399 window cannot be resized.
    QCOMPARE(m_dialog->size(), QSize(474, 399));
    QVERIFY(m_dialog->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(m_dialog->windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());

    // A fresh dialog starts in the middle, beside "ОБЫЧНЫЙ ДЕНЬ".
    QCOMPARE(m_dialog->tbLevel()->value(), 2);
    auto* ok = m_dialog->findChild<QPushButton*>(QStringLiteral("btOK"));
    // OK is the default button, the one Enter presses in a dialog.
    QVERIFY(ok->isDefault());

    // Tab order: date, track, "Добавить", "Отмена".
    QStringList order;
    // Presses Tab four times and notes each focused widget; the date's inner line edit does not
    // carry that object name, so it is recorded as "edBadDay".
    for (int i = 0; i < 4; ++i) {
        QWidget* focus = QApplication::focusWidget();
        order << (focus == m_dialog->edBadDay()->lineEdit() ? QStringLiteral("edBadDay")
                                                            : focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(order, QStringList({"edBadDay", "tbLevel", "btOK", "Button2"}));
}

void TestBadDayDialog::typedDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDateTime>("birth");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QDate>("result");

    // Each case runs twice, once left by Tab and once by Enter; a refused date always leaves today
    // in the edit.
    const QDate today = QDate::currentDate();
    const QDateTime afternoon(QDate(1990, 5, 10), QTime(13, 45));
    const QDateTime midnight(QDate(1990, 5, 10), QTime(0, 0));
    for (bool byEnter : {false, true}) {
        const char* how = byEnter ? "Enter" : "Tab";
        QTest::addRow("today, %s", how)
            << text(today) << afternoon << byEnter << QString() << today;
        QTest::addRow("tomorrow, %s", how)
            << text(today.addDays(1)) << afternoon << byEnter << future << today;
        // The birth day itself is refused whether the birth was at 13:45 or at midnight, while the
        // next day passes.
        QTest::addRow("birth day born in the afternoon, %s", how)
            << text(afternoon.date()) << afternoon << byEnter << beforeBirth << today;
        QTest::addRow("birth day born at midnight, %s", how)
            << text(midnight.date()) << midnight << byEnter << beforeBirth << today;
        QTest::addRow("day after birth, %s", how)
            << text(afternoon.date().addDays(1)) << afternoon << byEnter << QString()
            << afternoon.date().addDays(1);
        // An emptied edit is refused with the before-birth text, not the future one.
        QTest::addRow("cleared, %s", how)
            << QString() << afternoon << byEnter << beforeBirth << today;
    }
    // A day.month.year typed with single digits is accepted: "1.2.2000" becomes 1 February 2000
    // and is shown again as "01.02.2000".
    QTest::newRow("one-digit day and month")
        << "1.2.2000" << afternoon << false << QString() << QDate(2000, 2, 1);
}

void TestBadDayDialog::typedDate()
{
    QFETCH(QString, typed);
    QFETCH(QDateTime, birth);
    QFETCH(bool, byEnter);
    QFETCH(QString, refusal);
    QFETCH(QDate, result);

    m_birth = birth;
    // The preset 1 January 2001 differs from every typed value, so each row is a real change.
    open(QDate(2001, 1, 1));
    retype(typed);
    QLineEdit* edit = m_dialog->edBadDay()->lineEdit();
    QTest::keyClick(edit, byEnter ? Qt::Key_Return : Qt::Key_Tab);

    QCOMPARE(m_dialog->edBadDay()->date(), result);
    QCOMPARE(edit->text(), text(result));
    if (refusal.isEmpty()) {
        QVERIFY(m_messages->messages().isEmpty());
        // Enter on an accepted date closes the dialog with Accepted; Tab moves the focus on to the
        // track.
        if (byEnter)
            QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
        else
            QVERIFY(m_dialog->tbLevel()->hasFocus());
        return;
    }
    // A refusal must be exactly one Error message with the expected text.
    const auto message = onlyMessage();
    QCOMPARE(message.text, refusal);
    QCOMPARE(message.kind, Kind::Error);
    // The refused value keeps the focus with its text selected, and Enter does not close.
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->selectedText(), edit->text());
    QVERIFY(m_dialog->isVisible());
}

void TestBadDayDialog::textThatIsNoDateIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how");
    // Neither "31.02.2001" nor "12.12" parses as a date: the first names no such day, and the
    // second lacks a year.
    QTest::newRow("no such day, Tab") << "31.02.2001"
                                      << "Tab";
    QTest::newRow("no year, Enter") << "12.12"
                                    << "Enter";
    QTest::newRow("no year, straight to Добавить") << "12.12"
                                                   << "OK";
}

// "Добавить" must not store the date the edit held before a text that is no
// date: the text is refused with a message and the edit holds today.
void TestBadDayDialog::textThatIsNoDateIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    open(QDate(2001, 1, 1));
    retype(typed);
    QLineEdit* edit = m_dialog->edBadDay()->lineEdit();
    auto* ok = m_dialog->findChild<QPushButton*>(QStringLiteral("btOK"));
    // Clicking Добавить straight away makes the click itself meet the bad text.
    if (how == QLatin1String("OK")) {
        QTest::mouseClick(ok, Qt::LeftButton);
    } else {
        QTest::keyClick(edit, how == QLatin1String("Tab") ? Qt::Key_Tab : Qt::Key_Return);
        QVERIFY(m_dialog->isVisible());
        QVERIFY(edit->hasFocus());
        // Tab or Enter refuses the text on the spot, keeps the dialog and the focus, and selects
        // today's date, which is now in the edit; the later click on Добавить then meets a valid
        // date.
        QCOMPARE(edit->selectedText(), text(QDate::currentDate()));
        QTest::mouseClick(ok, Qt::LeftButton);
    }
    // Either way there is exactly one message quoting the typed text, and the dialog still accepts
    // with today as its day.
    const auto message = onlyMessage();
    QCOMPARE(message.kind, Kind::Error);
    QCOMPARE(message.text, QStringLiteral("'%1' is not a valid date").arg(typed));
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_dialog->day(), QDate::currentDate());
}

void TestBadDayDialog::clearButtonIsRefused()
{
    open(QDate(2001, 1, 1));
    // Opens the date popup through its drop-down button.
    QTest::mouseClick(m_dialog->edBadDay()->dropDownButton(), Qt::LeftButton);
    QFrame* popup = m_dialog->edBadDay()->popup();
    QVERIFY(popup && popup->isVisible());
    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("clearButton")),
                      Qt::LeftButton);
    // Clearing closes the popup and counts as a date before birth, as a null day does in the day
    // check, so the edit falls back to today.
    QVERIFY(!popup->isVisible());
    QCOMPARE(onlyMessage().text, beforeBirth);
    QCOMPARE(m_dialog->edBadDay()->date(), QDate::currentDate());
}

void TestBadDayDialog::todayButtonPasses()
{
    open(QDate(2001, 1, 1));
    QTest::mouseClick(m_dialog->edBadDay()->dropDownButton(), Qt::LeftButton);
    QTest::mouseClick(
        m_dialog->edBadDay()->popup()->findChild<QPushButton*>(QStringLiteral("todayButton")),
        Qt::LeftButton);
    // Today lies after the birth date and not in the future, so no message comes, and the focus
    // returns to the line edit.
    QVERIFY(m_messages->messages().isEmpty());
    QCOMPARE(m_dialog->edBadDay()->date(), QDate::currentDate());
    QVERIFY(m_dialog->edBadDay()->lineEdit()->hasFocus());
}

// A preset on the birth day that was never edited is caught only when Добавить is clicked, and
// then as a Warning rather than an Error; the dialog still accepts, with today in place of the
// preset.
void TestBadDayDialog::uneditedBadPresetCaughtOnLeaving()
{
    open(m_birth.date());
    QTest::mouseClick(m_dialog->findChild<QPushButton*>(QStringLiteral("btOK")), Qt::LeftButton);
    const auto message = onlyMessage();
    QCOMPARE(message.kind, Kind::Warning);
    QCOMPARE(message.text, beforeBirth);
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(m_dialog->edBadDay()->date(), QDate::currentDate());
}

void TestBadDayDialog::birthDateReadAtEachCheck()
{
    const QDate day(2001, 1, 1);
    open(day);
    // The birth is moved to 06:00 on the preset day after the dialog opened, and Tab must refuse
    // the day, which shows the birth date is read anew at each check.
    m_birth = QDateTime(day, QTime(6, 0)); // changed on the account page after opening
    QTest::keyClick(m_dialog->edBadDay()->lineEdit(), Qt::Key_Tab);
    QCOMPARE(onlyMessage().text, beforeBirth);
    QCOMPARE(m_dialog->edBadDay()->date(), QDate::currentDate());
}

void TestBadDayDialog::trackClickJumpsToStep_data()
{
    QTest::addColumn<double>("where"); // fraction of the track's height
    QTest::addColumn<int>("position");
    // The track runs from 0 at the top to 4 at the bottom, and a click sets the value of the step
    // under it: at 0.3 of the height that is 1.
    QTest::newRow("top") << 0.02 << 0;
    QTest::newRow("bottom") << 0.98 << 4;
    QTest::newRow("just below the top") << 0.3 << 1;
}

void TestBadDayDialog::trackClickJumpsToStep()
{
    QFETCH(double, where);
    QFETCH(int, position);
    open(QDate::currentDate());
    QSlider* track = m_dialog->tbLevel();
    // Clicks in the middle of the track's width, at the given fraction of its height.
    QTest::mouseClick(track, Qt::LeftButton, {},
                      QPoint(track->width() / 2, int(track->height() * where)));
    QCOMPARE(track->value(), position);
}

// The track's thickness, measured across it where neither thumb nor ticks are.
void TestBadDayDialog::trackIsTenPixelsThick()
{
    open(QDate::currentDate());
    QSlider* track = m_dialog->tbLevel();
    const QImage image = track->grab().toImage();
    // The corner pixel is taken as the background, so any other colour counts as the track.
    const QRgb background = image.pixel(0, 0);
    // Between the top end and the thumb, and between the thumb and the bottom end.
    for (const int row : {track->height() / 8, track->height() * 7 / 8}) {
        // From the centre column, widens left and right while pixels differ from the background;
        // the width counts both ends, so edges at 45 and 54 make 10.
        int left = track->width() / 2;
        int right = left;
        while (left > 0 && image.pixel(left - 1, row) != background)
            --left;
        while (right < image.width() - 1 && image.pixel(right + 1, row) != background)
            ++right;
        QCOMPARE(right - left + 1, 10);
    }
}

void TestBadDayDialog::escapeKeepsDialogOpen()
{
    open(QDate::currentDate());
    // Escape is sent both to the focused widget and to the dialog itself, and neither route may
    // close it or raise a message.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    QVERIFY(m_dialog->isVisible());
    QVERIFY(m_messages->messages().isEmpty());
}

void TestBadDayDialog::closeBoxCancels()
{
    open(QDate::currentDate());
    // The result is set to -1 first, so Rejected afterwards can only come from closing, not from a
    // value left over.
    m_dialog->setResult(-1);
    // close() returns true only when the close was not refused.
    QVERIFY(m_dialog->close());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
}

// A full application, as the dialog and its widgets need one.
QTEST_MAIN(TestBadDayDialog)
#include "tst_baddaydialog.moc"
