// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <exception>

// The program's failures: an exception carrying the text the user is shown
// and, apart from it, the technical words behind it (a statement, a library's
// reason) for the details part of the message box.
class AppError : public std::exception
{
public:
    explicit AppError(QString message, QString details = {})
        : m_message(std::move(message)), m_details(std::move(details)), m_utf8(m_message.toUtf8())
    {
    }
    const QString& message() const noexcept { return m_message; }
    const QString& details() const noexcept { return m_details; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_details;
    QByteArray m_utf8;
};
