// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "haproxy.h"

#include "localports.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// Asks HAProxy to end and kills it if it has not gone within three seconds; nothing is done when
// it never started.
HaProxy::~HaProxy()
{
    LocalPorts::stop(m_process);
}

// With folders given, the search looks only in these three and not in PATH, so the result is empty
// when none of them holds haproxy.
QString HaProxy::program()
{
    return QStandardPaths::findExecutable(
        QStringLiteral("haproxy"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/sbin")});
}

bool HaProxy::start(const QList<quint16>& instancePorts, const QString& tlsPem)
{
    const QString executable = program();
    if (executable.isEmpty()) {
        m_error = QStringLiteral("haproxy is not installed (Debian package haproxy; "
                                 "tools/bootstrap installs it)");
        return false;
    }
    QFile shipped(QStringLiteral(SELVANE_HAPROXY_CONFIG));
    if (!shipped.open(QIODevice::ReadOnly) || !m_dir.isValid()) {
        m_error = QStringLiteral("cannot read %1").arg(shipped.fileName());
        return false;
    }
    QString config = QString::fromUtf8(shipped.readAll());
    // The log to the test's output: servers going down and coming back.
    config.replace(QRegularExpression(QStringLiteral("log (?:/dev/log|stdout)[^\\n]*")),
                   QStringLiteral("log stderr format short local0 notice"));
    config.remove(QRegularExpression(QStringLiteral("\\n\\s*server [^\\n]*")));
    for (const quint16 instance : instancePorts)
        config += QStringLiteral("    server s%1 127.0.0.1:%1\n").arg(instance);
    // Capture one keeps " ssl crt ", so the rewrite below can put it back between the new address
    // and the given PEM path.
    const QRegularExpression tlsBind(QStringLiteral("bind :\\d+( ssl crt )\\S+"));
    if (tlsPem.isEmpty())
        config.remove(QRegularExpression(QStringLiteral("\\n\\s*bind :\\d+ ssl [^\\n]*")));
    // Three tries, because a port found free may be taken before HAProxy binds it; each try picks
    // fresh ports and writes the file anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = LocalPorts::freePort();
        m_tlsPort = 0;
        // Up to five picks for a TLS port that is non-zero and differs from the plain port; with
        // no PEM it stays 0 and is not waited on.
        for (int pick = 0; !tlsPem.isEmpty() && pick < 5 && (m_tlsPort == 0 || m_tlsPort == m_port);
             ++pick)
            m_tlsPort = LocalPorts::freePort();
        QString ours = config;
        ours.replace(tlsBind, QStringLiteral("bind 127.0.0.1:%1\\1%2").arg(m_tlsPort).arg(tlsPem));
        ours.replace(QRegularExpression(QStringLiteral("bind :\\d+")),
                     QStringLiteral("bind 127.0.0.1:%1").arg(m_port));
        const QString path = m_dir.filePath(QStringLiteral("haproxy.cfg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
        file.write(ours.toUtf8());
        file.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -db keeps HAProxy in the foreground, so this QProcess holds it and can read its merged
        // output.
        m_process.start(executable, {QStringLiteral("-f"), path, QStringLiteral("-db")});
        if (!m_process.waitForStarted(3000)) {
            m_error = QStringLiteral("haproxy did not start: %1").arg(m_process.errorString());
            return false;
        }
        if (LocalPorts::waitListening(m_process, m_port) &&
            (m_tlsPort == 0 || LocalPorts::waitListening(m_process, m_tlsPort)))
            return true;
        m_process.kill();
        m_process.waitForFinished(3000);
        m_error = QStringLiteral("haproxy did not listen on port %1: %2")
                      .arg(m_port)
                      .arg(QString::fromUtf8(output()));
    }
    return false;
}

// readAll drains the process buffer, so the text is kept in m_output and each call returns
// everything read so far.
QByteArray HaProxy::output()
{
    m_output += m_process.readAll();
    return m_output;
}
