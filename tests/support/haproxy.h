// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real HAProxy in the foreground, from the configuration an operator
// installs (deploy/haproxy.cfg) with its address, its log and its servers
// put to the test's own: it listens on 127.0.0.1 on a port picked free and
// spreads over the given instances. Given a PEM file (certificate, chain and
// key), its HTTPS listener serves that on a port of its own; without one the
// HTTPS listener is left out. Stopped when the object goes.
class HaProxy
{
public:
    HaProxy() = default;
    ~HaProxy();
    HaProxy(const HaProxy&) = delete;
    HaProxy& operator=(const HaProxy&) = delete;

    // The program, or empty when it is not installed.
    static QString program();

    bool start(const QList<quint16>& instancePorts, const QString& tlsPem = {});
    quint16 port() const { return m_port; }
    quint16 tlsPort() const { return m_tlsPort; }
    QString error() const { return m_error; }
    // What HAProxy wrote so far (alerts, servers going down and up).
    QByteArray output();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QString m_error;
    QByteArray m_output;
};
