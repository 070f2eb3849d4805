// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <functional>

class QWidget;

// The one way out for every message the program shows, and the wait cursor.
// Tests install a sink of their own to read each message and to answer
// confirmations; nothing else in the program calls QMessageBox.
namespace Messages {

enum class Kind
{
    Error,
    Information,
    Warning,
    Confirm,
    General
};

// Receives a message; for Confirm the result is the answer (true = Yes).
using Sink = std::function<bool(Kind kind, const QString& text)>;

// Installs a sink and returns the previous one; an empty sink restores the dialogs.
Sink setSink(Sink sink);

// Details, when given, are the technical words behind the message (a
// statement, a library's reason): the box keeps them folded away under
// «Подробности», apart from the message; a sink sees the message alone.
void error(const QString& text, const QString& details = {});
void information(const QString& text);
void warning(const QString& text);
bool confirm(const QString& text);
// The application's general error display: the message, a stop icon and OK.
void generalError(const QString& text, const QString& details = {});
// What the general error display says of a failure that is not the program's
// own error, whose text would be a library's.
extern const QString UnexpectedErrorText;

// The application-wide wait cursor for the life of the object.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs a handler and catches whatever it lets escape, before it could unwind
// through Qt: the program's error shows its text in the general error display,
// any other exception a general Russian text; only that handler ends.
// connectGuarded (widgets/guardedslot.h) runs every connected handler so.
void guarded(const std::function<void()>& handler);

// Runs one step whose failure the user is told of in an error message and
// the handler goes on; true when it succeeded.
bool attempt(const std::function<void()>& step);

} // namespace Messages
