// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "messagerecorder.h"

MessageRecorder::MessageRecorder()
{
    // The sink set before is kept and put back by the destructor. Every message is recorded, but
    // only a Confirm takes an answer from the queue: after setNextAnswer(true), a Warning and then
    // a Confirm, the Confirm gets yes.
    m_previous = Messages::setSink([this](Messages::Kind kind, const QString& text) {
        m_messages.append({kind, text});
        return kind == Messages::Kind::Confirm && !m_answers.isEmpty() && m_answers.takeFirst();
    });
}

MessageRecorder::~MessageRecorder()
{
    Messages::setSink(std::move(m_previous));
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const Message& m : m_messages)
        out << m.text;
    return out;
}

QStringList MessageRecorder::texts(Messages::Kind kind) const
{
    QStringList out;
    for (const Message& m : m_messages)
        if (m.kind == kind)
            out << m.text;
    return out;
}

const char* toString(Messages::Kind kind)
{
    switch (kind) {
    case Messages::Kind::Error:
        return "Error";
    case Messages::Kind::Information:
        return "Information";
    case Messages::Kind::Warning:
        return "Warning";
    case Messages::Kind::Confirm:
        return "Confirm";
    case Messages::Kind::General:
        return "General";
    }
    // Reached only for a value outside the five named kinds.
    return "?";
}
