#include "serverprocess.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

ServerProcess::~ServerProcess()
{
    // Never started, or already exited: there is nothing to stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ServerProcess::program()
{
    const QString built = QStringLiteral(SELVANE_SERVER_PROGRAM);
    // Empty when the build-time path is empty or not executable, which callers read as "not
    // built".
    return !built.isEmpty() && QFileInfo(built).isExecutable() ? built : QString();
}

bool ServerProcess::start(const QString& database, const QStringList& options)
{
    const QString executable = program();
    if (executable.isEmpty()) {
        m_error = QStringLiteral("selvane-server is not built");
        return false;
    }
    // Merged, so the port line is found whether the server prints it to stdout or to stderr.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(executable,
                    QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--database"), database} +
                        options);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("selvane-server did not start: ") + m_process.errorString();
        return false;
    }
    // It names the port it picked once it listens.
    static const QRegularExpression listening(QStringLiteral("127\\.0\\.0\\.1:([1-9][0-9]*)"));
    const bool named = QTest::qWaitFor(
        [&] {
            const QRegularExpressionMatch found = listening.match(QString::fromUtf8(output()));
            if (found.hasMatch())
                m_port = quint16(found.captured(1).toUInt());
            return m_port != 0 || m_process.state() != QProcess::Running;
        },
        10000);
    // named alone is not enough: the wait also ends true when the process has exited with no port.
    if (named && m_port != 0 && m_process.state() == QProcess::Running)
        return true;
    m_error = QStringLiteral("selvane-server named no port:\n") + QString::fromUtf8(output());
    return false;
}

QString ServerProcess::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QByteArray ServerProcess::output()
{
    m_output += m_process.readAll();
    return m_output;
}
