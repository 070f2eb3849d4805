// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real tinyproxy on 127.0.0.1 with Basic authentication, run in the
// foreground from a configuration in a folder of its own, stopped with the object.
class TinyProxy
{
public:
    TinyProxy() = default;
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    // The program, or empty when it is not installed.
    static QString program();

    // Starts the proxy with the login and waits until it accepts connections;
    // false with the reason in error() otherwise.
    bool start(const QString& user, const QString& password);
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    // What the proxy has logged so far.
    QByteArray log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
