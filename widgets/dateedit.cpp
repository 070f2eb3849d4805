// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "widgets/dateedit.h"

#include "base/datetimetext.h"
#include "widgets/guardedslot.h"
#include "widgets/messages.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The button and the edit sit side by side with no margins or spacing, and the widget passes its
// focus to the edit. Every event of the edit goes through eventFilter first, which is how Return,
// F4, Alt+Down and the focus leaving reach validation or the popup.
DateEdit::DateEdit(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_button(new QToolButton(this))
{
    m_edit->setObjectName(QStringLiteral("dateText"));
    m_button->setObjectName(QStringLiteral("dropDownButton"));
    m_button->setArrowType(Qt::DownArrow);
    // The button takes no focus, so clicking it leaves the focus in the edit and no focus-out
    // validation runs before the popup opens.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setFixedWidth(17);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_edit);

    m_edit->installEventFilter(this);
    // Only textEdited sets the flag, and it fires on user typing alone, so text written by
    // setDateTime or choose never counts as an edit by itself.
    connectGuarded(m_edit, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    connectGuarded(m_button, &QToolButton::clicked, this, &DateEdit::showPopup);
}

// The filter would otherwise see the focus leave while this object is half destroyed.
DateEdit::~DateEdit()
{
    m_edit->removeEventFilter(this);
}

void DateEdit::setShowTime(bool showTime)
{
    // Setting the current value again normalizes it and rewrites the text: switching the time off
    // turns 15.05.1980 10:30 into the date alone.
    m_showTime = showTime;
    setDateTime(m_value);
}

QDateTime DateEdit::normalized(const QDateTime& value) const
{
    if (!value.isValid())
        return {};
    // The value is calendar data: a local time a zone skipped is still a date.
    // A date-only edit keeps no time of day.
    return m_showTime ? DateTimeText::calendarDateTime(value)
                      : DateTimeText::calendarDateTime(value.date());
}

void DateEdit::setDateTime(const QDateTime& value)
{
    // The value is always normalized first. The signal is emitted even when the value has not
    // changed, and any pending edit is dropped.
    m_value = normalized(value);
    m_edit->setText(textFor(m_value));
    m_modified = false;
    emit dateTimeChanged(m_value);
}

void DateEdit::setDate(const QDate& date)
{
    setDateTime(DateTimeText::calendarDateTime(date));
}

QString DateEdit::textFor(const QDateTime& value) const
{
    if (!value.isValid())
        return {};
    const QLocale locale;
    QString text = locale.toString(value.date(), DateTimeText::shortDateFormat(locale));
    if (m_showTime)
        text +=
            QLatin1Char(' ') + locale.toString(value.time(), DateTimeText::longTimeFormat(locale));
    return text;
}

// Blank text is a valid edit that means the null date, so clearing the text clears the value. Any
// other text is valid only if it parses to a valid date-time.
QDateTime DateEdit::parse(const QString& text, bool* ok) const
{
    const QString trimmed = text.trimmed();
    *ok = true;
    if (trimmed.isEmpty())
        return {};
    // One- or two-digit fields and a two-digit year read as the store reads them.
    const QDateTime value = m_showTime
                                ? DateTimeText::parseDateTime(trimmed)
                                : DateTimeText::calendarDateTime(DateTimeText::parseDate(trimmed));
    *ok = value.isValid();
    return value;
}

void DateEdit::refuse(const QString& errorText)
{
    // The focus and selection come first so that the error refers to a selected text; the
    // selection is made again after the message.
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->selectAll();
    Messages::error(errorText);
    m_edit->selectAll();
}

DateEdit::Outcome DateEdit::validateEdited()
{
    // Unedited text is accepted without parsing. The flag is cleared before any check, so a second
    // call with no new typing accepts without checking again.
    if (!m_modified)
        return Outcome::Accepted;
    m_modified = false;
    bool ok = false;
    const QString typed = m_edit->text().trimmed();
    QDateTime value = parse(typed, &ok);
    if (!ok) {
        // A text that is no date is refused like any other input: today instead.
        setDate(QDate::currentDate());
        refuse(QStringLiteral("'%1' is not a valid date%2")
                   .arg(typed, m_showTime ? QStringLiteral(" and time") : QString()));
        return Outcome::Refused;
    }
    QString errorText;
    bool error = false;
    // The hook may replace the value. Whatever it leaves is stored and announced even when it
    // refuses, so a refused value stays visible and selected beside the error.
    if (m_hook)
        m_hook(value, errorText, error);
    setDateTime(value);
    if (!error)
        return Outcome::Accepted;
    refuse(errorText);
    return Outcome::Refused;
}

// A picked value takes the same path as typed text: it is written, marked as edited and validated,
// so the owner's hook judges it too. The clear button's invalid value gives empty text, which
// parses as the null date.
void DateEdit::choose(const QDateTime& value)
{
    if (m_popup)
        m_popup->hide();
    m_edit->setFocus(Qt::PopupFocusReason);
    m_edit->setText(textFor(normalized(value)));
    m_modified = true;
    validateEdited();
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A refused value keeps the key from pressing the window's default button.
            if (validateEdited() != Outcome::Accepted)
                return true;
        } else if (key->key() == Qt::Key_F4 ||
                   (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
            showPopup();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Our own popup or another window taking the focus is not leaving the edit.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
            !(m_popup && m_popup->isVisible())) {
            const Outcome outcome = validateEdited();
            // The refused edit has taken the focus back; this stale focus-out
            // would only clear the selection it just made.
            if (outcome == Outcome::Refused)
                return true;
            // exited is emitted only once the value has been accepted.
            emit exited();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DateEdit::buildPopup()
{
    // The popup is built on the first showPopup only. As a Qt::Popup frame, it closes when the
    // user clicks outside it.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(QStringLiteral("datePopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setObjectName(QStringLiteral("popupCalendar"));
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);

    auto* clearButton = new QPushButton(QStringLiteral("Очистить"), m_popup);
    auto* nowButton = new QPushButton(QStringLiteral("Сейчас"), m_popup);
    auto* todayButton = new QPushButton(QStringLiteral("Сегодня"), m_popup);
    clearButton->setObjectName(QStringLiteral("clearButton"));
    nowButton->setObjectName(QStringLiteral("nowButton"));
    todayButton->setObjectName(QStringLiteral("todayButton"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clearButton);
    buttons->addWidget(nowButton);
    buttons->addWidget(todayButton);
    auto* layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);

    // A click and an activation both choose the day. They keep the current time of day, or
    // midnight when the value is null, so picking a day in a time edit changes only the date.
    connectGuarded(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        choose(
            DateTimeText::calendarDateTime(date, m_value.isValid() ? m_value.time() : QTime(0, 0)));
    });
    connectGuarded(m_calendar, &QCalendarWidget::activated, this, [this](QDate date) {
        choose(
            DateTimeText::calendarDateTime(date, m_value.isValid() ? m_value.time() : QTime(0, 0)));
    });
    connectGuarded(clearButton, &QPushButton::clicked, this, [this] { choose({}); });
    connectGuarded(nowButton, &QPushButton::clicked, this,
                   [this] { choose(QDateTime::currentDateTime()); });
    connectGuarded(todayButton, &QPushButton::clicked, this,
                   [this] { choose(DateTimeText::calendarDateTime(QDate::currentDate())); });
}

void DateEdit::showPopup()
{
    if (!m_popup)
        buildPopup();
    // Whatever the user typed so far counts as the value the popup starts from.
    bool ok = false;
    const QDateTime typed = parse(m_edit->text(), &ok);
    // Text that is empty or does not parse opens the calendar on today, and the text is left as
    // typed.
    const QDate shown = ok && typed.isValid() ? typed.date() : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_popup->adjustSize();
    // The popup opens just below the widget, aligned with its left edge.
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}
