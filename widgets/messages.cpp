// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "widgets/messages.h"

#include "base/apperror.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

namespace Messages {

// Shown by the general error display for any exception that is not an AppError, so that a
// library's own wording never reaches the user.
const QString UnexpectedErrorText =
    QStringLiteral("Непредвиденная ошибка программы: действие не выполнено.");

namespace {

// A function-local static is created on first use, whatever order other files' statics start in;
// an empty std::function means no sink is installed and real dialogs are shown.
Sink& currentSink()
{
    static Sink sink;
    return sink;
}

// An error box with its details folded away.
void showWithDetails(const QString& title, const QString& text, const QString& details)
{
    // Built as an instance rather than through the static QMessageBox helpers, because only an
    // instance can carry detailed text; exec makes it modal over the active window.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setDetailedText(details);
    box.exec();
}

bool showDialog(Kind kind, const QString& text, const QString& details)
{
    QWidget* parent = QApplication::activeWindow();
    // Details change only Error and General boxes; information, warning and confirm never pass
    // details, so those kinds always take the switch below.
    if (!details.isEmpty() && (kind == Kind::Error || kind == Kind::General)) {
        showWithDetails(kind == Kind::Error ? QStringLiteral("Error") : QStringLiteral("Selvane"),
                        text, details);
        return false;
    }
    // Every kind but Confirm returns false, so only confirm's caller has a meaningful answer.
    switch (kind) {
    case Kind::Error:
        QMessageBox::critical(parent, QStringLiteral("Error"), text);
        return false;
    case Kind::Information:
        QMessageBox::information(parent, QStringLiteral("Information"), text);
        return false;
    case Kind::Warning:
        QMessageBox::warning(parent, QStringLiteral("Warning"), text);
        return false;
    case Kind::Confirm:
        return QMessageBox::question(parent, QStringLiteral("Confirm"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    case Kind::General:
        QMessageBox::critical(parent, QStringLiteral("Selvane"), text);
        return false;
    }
    return false;
}

bool deliver(Kind kind, const QString& text, const QString& details = {})
{
    // A sink gets the text without the details, and its return value is the Confirm answer; no
    // cursor is touched and no dialog opens.
    if (const Sink& sink = currentSink())
        return sink(kind, text);
    // A wait cursor must not hide behind a message the user has to answer.
    const bool busy = QGuiApplication::overrideCursor() != nullptr;
    // The arrow is pushed on Qt's override-cursor stack and popped after the dialog, so an outer
    // WaitCursor's wait cursor comes back unchanged.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool answer = showDialog(kind, text, details);
    if (busy)
        QGuiApplication::restoreOverrideCursor();
    return answer;
}

} // namespace

Sink setSink(Sink sink)
{
    // The moved-from sink is overwritten on the next line, so the stored sink is never left
    // moved-from; installing the returned previous sink undoes this call.
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void error(const QString& text, const QString& details)
{
    deliver(Kind::Error, text, details);
}
void information(const QString& text)
{
    deliver(Kind::Information, text);
}
void warning(const QString& text)
{
    deliver(Kind::Warning, text);
}
bool confirm(const QString& text)
{
    return deliver(Kind::Confirm, text);
}
void generalError(const QString& text, const QString& details)
{
    deliver(Kind::General, text, details);
}

// Each object pushes one override cursor and its destructor pops one, so nested WaitCursors undo
// in reverse order.
WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

void guarded(const std::function<void()>& handler)
{
    // AppError is caught first, so its own message and details are shown; other std::exception
    // types reach only the log, and anything else is logged as unknown.
    try {
        handler();
    } catch (const AppError& e) {
        generalError(e.message(), e.details());
    } catch (const std::exception& e) {
        // A library's own words mean nothing to the user; the log keeps them.
        qCritical("Selvane: a handler failed: %s", e.what());
        generalError(UnexpectedErrorText);
    } catch (...) {
        qCritical("Selvane: a handler failed with an unknown exception");
        generalError(UnexpectedErrorText);
    }
}

bool attempt(const std::function<void()>& step)
{
    // Only AppError is caught: the user sees an error box and the caller gets false. Any other
    // exception passes through attempt to its caller.
    try {
        step();
        return true;
    } catch (const AppError& e) {
        error(e.message(), e.details());
        return false;
    }
}

} // namespace Messages
