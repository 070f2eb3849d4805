// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <exception>

// A request the server turns down: the Russian reason goes on the error page
// after "Error: ", the short note into the request log.
class Refused : public std::exception
{
public:
    Refused(QString reason, const char* note) : m_reason(std::move(reason)), m_note(note) {}
    const QString& reason() const { return m_reason; }
    const char* note() const { return m_note; }
    const char* what() const noexcept override { return m_note; }

private:
    QString m_reason;
    const char* m_note;
};
