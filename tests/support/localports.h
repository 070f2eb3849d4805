// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// For the helpers that start a real server process on 127.0.0.1.
namespace LocalPorts {

// A port nobody listens on at this moment; the process takes it right after
// (and another may take it first: callers try again).
inline quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

inline bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// Waits until the process that was given the port listens on it; false
// when it ended or did not listen within a few seconds.
inline bool waitListening(const QProcess& process, quint16 port)
{
    return QTest::qWaitFor([&] { return process.state() != QProcess::Running || accepts(port); },
                           5000) &&
           process.state() == QProcess::Running;
}

// Ends a helper process: asked first, killed when it does not go.
inline void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace LocalPorts
