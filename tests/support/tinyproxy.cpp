// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "tinyproxy.h"

#include "localports.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

TinyProxy::~TinyProxy()
{
    LocalPorts::stop(m_process);
}

QString TinyProxy::program()
{
    // PATH first, then /usr/bin and /usr/sbin, which may lie outside a user's PATH.
    QString found = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("tinyproxy"), {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin")});
    return found;
}

bool TinyProxy::start(const QString& user, const QString& password)
{
    const QString executable = program();
    if (executable.isEmpty()) {
        m_error = QStringLiteral("tinyproxy is not installed (Debian package tinyproxy-bin; "
                                 "tools/bootstrap installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the proxy's configuration");
        return false;
    }
    // Another process may take the free port first: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // freePort gives a port that was free when asked; it is only held once tinyproxy binds it,
        // hence the retries.
        m_port = LocalPorts::freePort();
        const QString config = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile file(config);
        // Truncate, so each attempt writes a fresh configuration over the last one's.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write %1").arg(config);
            return false;
        }
        file.write("Port " + QByteArray::number(m_port) +
                   "\n"
                   "Listen 127.0.0.1\n"
                   "Allow 127.0.0.1\n"
                   "BasicAuth " +
                   user.toUtf8() + ' ' + password.toUtf8() +
                   "\n"
                   "MaxClients 20\n"
                   "Timeout 30\n"
                   "LogLevel Info\n"
                   "LogFile \"" +
                   m_dir.filePath(QStringLiteral("tinyproxy.log")).toUtf8() +
                   "\"\n"
                   "PidFile \"" +
                   m_dir.filePath(QStringLiteral("tinyproxy.pid")).toUtf8() + "\"\n");
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -d keeps tinyproxy in the foreground, so QProcess owns it and can stop it.
        m_process.start(executable, {QStringLiteral("-d"), QStringLiteral("-c"), config});
        // A program that cannot start at all returns at once, since another port would not help.
        if (!m_process.waitForStarted(3000)) {
            m_error = QStringLiteral("tinyproxy did not start: %1").arg(m_process.errorString());
            return false;
        }
        // Success means the port accepts connections, not just that the process runs.
        if (LocalPorts::waitListening(m_process, m_port))
            return true;
        // Killed and waited for before the next attempt; the error keeps this attempt's output and
        // log, so after three failures it describes the last.
        m_process.kill();
        m_process.waitForFinished(3000);
        m_error = QStringLiteral("tinyproxy did not listen on port %1: %2")
                      .arg(m_port)
                      .arg(QString::fromUtf8(m_process.readAll() + log()));
    }
    return false;
}

QByteArray TinyProxy::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("tinyproxy.log")));
    // Empty until tinyproxy has written its log file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
