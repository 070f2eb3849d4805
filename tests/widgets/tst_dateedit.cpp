// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "messagerecorder.h"
#include "widgets/dateedit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A date edit and a line edit after it in one active window, the Russian
// regional forms in force and every message recorded.
struct EditWindow
{
    // The default locale set here stays in force for the whole process until cleanup() puts back
    // the C locale after the test function.
    EditWindow()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // edit is constructed before next, so with the default tab order a Tab from the edit moves
        // the focus to next, which typedText checks.
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(next);
    }

    // Shows the window and puts the focus in the edit, as a click would.
    bool show()
    {
        window.show();
        // Keys sent before the window is active may not reach it, so a false result lets the
        // caller fail at once through QVERIFY.
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        edit->setFocus();
        return true;
    }

    // Replaces the edit's text as the user does, one character at a time
    // (keyClicks cannot send Cyrillic).
    void retype(const QString& typed)
    {
        // Selecting everything and pressing Backspace empties the edit first, so the typed text
        // replaces the preset value instead of being added to it.
        edit->lineEdit()->selectAll();
        QTest::keyClick(edit->lineEdit(), Qt::Key_Backspace);
        for (const QChar ch : typed)
            QTest::sendKeyEvent(QTest::KeyAction::Click, edit->lineEdit(), Qt::Key_unknown,
                                QString(ch), Qt::NoModifier);
    }

    // Declared first, so it is built before the widgets and destroyed after them, recording
    // messages over their whole life.
    MessageRecorder messages;
    QWidget window;
    DateEdit* edit = new DateEdit(&window);
    QLineEdit* next = new QLineEdit(&window);
    // Needs edit, so it must stay declared after it; it counts each exited signal from the moment
    // the window is built.
    QSignalSpy exits{edit, &DateEdit::exited};
};

} // namespace

class TestDateEdit : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function, so a locale set by textForm or EditWindow does not carry into
    // the next one.
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void textForm_data();
    void textForm();
    void typedText_data();
    void typedText();
    void notADateBecomesToday_data();
    void notADateBecomesToday();
    void hookReplacesRefusedValue();
    void nowButtonKeepsTimeOnlyWhenShown_data();
    void nowButtonKeepsTimeOnlyWhenShown();
};

void TestDateEdit::textForm_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");

    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QDateTime value(QDate(2012, 4, 28), QTime(7, 5, 9));
    QTest::newRow("ru date") << ru << false << value << "28.04.2012";
    QTest::newRow("ru date and time") << ru << true << value << "28.04.2012 07:05:09";
    // A two-digit year in the regional format is widened, so 1980 stays 1980.
    QTest::newRow("us date, year widened")
        << us << false << QDateTime(QDate(1980, 1, 2), QTime()) << "1/2/1980";
    QTest::newRow("null date") << ru << true << QDateTime() << "";
}

void TestDateEdit::textForm()
{
    QFETCH(QLocale, locale);
    QFETCH(bool, showTime);
    QFETCH(QDateTime, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    DateEdit edit;
    edit.setShowTime(showTime);
    edit.setDateTime(value);
    QCOMPARE(edit.lineEdit()->text(), text);
    // Without the time shown, the stored value keeps only the date at midnight, so 07:05:09 is
    // dropped; with it, the value comes back whole.
    QCOMPARE(edit.dateTime(), showTime ? value : value.date().startOfDay());
    QCOMPARE(edit.isNull(), !value.isValid());
}

void TestDateEdit::typedText_data()
{
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDateTime>("value");

    QTest::newRow("date") << false << "28.04.2012" << QDateTime(QDate(2012, 4, 28), QTime());
    QTest::newRow("date and time")
        << true << "28.04.2012 23:59:58" << QDateTime(QDate(2012, 4, 28), QTime(23, 59, 58));
    QTest::newRow("date only in a time edit")
        << true << "28.04.2012" << QDateTime(QDate(2012, 4, 28), QTime());
    QTest::newRow("empty is the null date") << true << "" << QDateTime();
    // What a person plainly means in the regional form.
    QTest::newRow("one-digit day and month, two-digit year")
        << false << "3.6.80" << QDateTime(QDate(1980, 6, 3), QTime());
    QTest::newRow("two-digit year of this century")
        << false << "01.06.12" << QDateTime(QDate(2012, 6, 1), QTime());
    QTest::newRow("one-digit hour")
        << true << "15.03.1980 9:05:00" << QDateTime(QDate(1980, 3, 15), QTime(9, 5));
}

void TestDateEdit::typedText()
{
    QFETCH(bool, showTime);
    QFETCH(QString, typed);
    QFETCH(QDateTime, value);
    EditWindow w;
    w.edit->setShowTime(showTime);
    // The edit starts from a non-null value, so each row proves the typed text replaces it, the
    // empty row included.
    w.edit->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    QVERIFY(w.show());

    w.retype(typed);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Tab);

    QCOMPARE(w.edit->dateTime(), value);
    // After the commit the text is rewritten into the edit's own form of the value, so 3.6.80 does
    // not stay as typed.
    QCOMPARE(w.edit->lineEdit()->text(), w.edit->textFor(value));
    QVERIFY(w.next->hasFocus());
    // A good value lets the focus go on and emits exited once, with no message recorded.
    QCOMPARE(w.exits.count(), 1);
    QVERIFY(w.messages.messages().isEmpty());
}

void TestDateEdit::notADateBecomesToday_data()
{
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("message");
    // %1 is filled with the typed text, so the message quotes it exactly.
    const QString date = QStringLiteral("'%1' is not a valid date");
    const QString dateTime = QStringLiteral("'%1' is not a valid date and time");
    // Tab and Return both commit; each key is tried with a date edit and with a time edit.
    QTest::newRow("no such day") << false << "31.02.2020" << int(Qt::Key_Tab)
                                 << date.arg("31.02.2020");
    QTest::newRow("no year") << false << "12.12" << int(Qt::Key_Return) << date.arg("12.12");
    QTest::newRow("a word") << true << "завтра" << int(Qt::Key_Tab) << dateTime.arg("завтра");
    QTest::newRow("no such hour") << true << "28.04.2012 24:10:00" << int(Qt::Key_Return)
                                  << dateTime.arg("28.04.2012 24:10:00");
}

// A typed text that still is no date is not dropped without a word: the
// error is shown and the edit holds today, selected, with the focus in it.
void TestDateEdit::notADateBecomesToday()
{
    QFETCH(bool, showTime);
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, message);
    EditWindow w;
    w.edit->setShowTime(showTime);
    w.edit->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(12, 0)));
    QVERIFY(w.show());

    w.retype(typed);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key(key));

    // Exactly one error with the row's wording, and no message of any other kind.
    QCOMPARE(w.messages.texts(Messages::Kind::Error), QStringList{message});
    QCOMPARE(w.messages.messages().size(), 1);
    // The replacement is today at midnight whether or not the time is shown.
    QCOMPARE(w.edit->dateTime(), QDate::currentDate().startOfDay());
    QVERIFY(w.edit->lineEdit()->hasFocus());
    // The whole new text is selected, so the next keys typed replace it at once.
    QCOMPARE(w.edit->lineEdit()->selectedText(),
             w.edit->textFor(QDate::currentDate().startOfDay()));
    QCOMPARE(w.exits.count(), 0);
}

void TestDateEdit::hookReplacesRefusedValue()
{
    EditWindow w;
    // The hook gets the value by reference: it may rewrite it and, with error and errorText set,
    // makes the edit report the text and keep the rewritten value, here 1 January 2000 for any
    // earlier year.
    w.edit->setValidationHook([](QDateTime& value, QString& errorText, bool& error) {
        if (value.date().year() < 2000) {
            value = QDateTime(QDate(2000, 1, 1), QTime());
            errorText = QStringLiteral("слишком рано");
            error = true;
        }
    });
    QVERIFY(w.show());

    // No value is preset, so the plain digits typed here make the whole text.
    QTest::keyClicks(w.edit->lineEdit(), QStringLiteral("01.01.1999"));
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Tab);
    QCOMPARE(w.messages.texts(Messages::Kind::Error), QStringList{QStringLiteral("слишком рано")});
    QCOMPARE(w.edit->date(), QDate(2000, 1, 1));
    QVERIFY(w.edit->lineEdit()->hasFocus());
    QCOMPARE(w.edit->lineEdit()->selectedText(), QStringLiteral("01.01.2000"));
    QCOMPARE(w.exits.count(), 0);

    // An unedited value is not validated again: leaving now passes.
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Tab);
    QVERIFY(w.next->hasFocus());
    QCOMPARE(w.exits.count(), 1);
    QCOMPARE(w.messages.messages().size(), 1);
}

void TestDateEdit::nowButtonKeepsTimeOnlyWhenShown_data()
{
    QTest::addColumn<bool>("showTime");
    QTest::newRow("date only") << false;
    QTest::newRow("date and time") << true;
}

void TestDateEdit::nowButtonKeepsTimeOnlyWhenShown()
{
    QFETCH(bool, showTime);
    DateEdit edit;
    edit.setShowTime(showTime);
    edit.show();
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    const QDateTime before = QDateTime::currentDateTime();
    // The drop-down button opens the popup, and its child named nowButton sets the value to the
    // present moment.
    QTest::mouseClick(edit.dropDownButton(), Qt::LeftButton);
    QTest::mouseClick(edit.popup()->findChild<QPushButton*>(QStringLiteral("nowButton")),
                      Qt::LeftButton);
    const QDateTime after = QDateTime::currentDateTime();
    const QDateTime value = edit.dateTime();
    if (showTime) {
        // before is cut down to its whole second, so the check holds even when the stored time
        // drops its milliseconds.
        QVERIFY(value >= before.addMSecs(-before.time().msec()) && value <= after);
    } else {
        // Only the date is compared, so a midnight passing during the clicks still passes; the
        // time must be 00:00.
        QVERIFY(value.date() >= before.date() && value.date() <= after.date());
        QCOMPARE(value.time(), QTime(0, 0));
    }
}

QTEST_MAIN(TestDateEdit)
#include "tst_dateedit.moc"
