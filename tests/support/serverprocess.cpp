// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "serverprocess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kWaitMs = 15000;

} // namespace

// The temporary folder is built in place and the database path points into it, so folder and file
// go with the object.
ServerProcess::ServerProcess() : m_dir(std::in_place)
{
    m_databasePath = m_dir->filePath(QStringLiteral("server.db"));
}

ServerProcess::ServerProcess(const QString& databasePath) : m_databasePath(databasePath) {}

ServerProcess::~ServerProcess()
{
    stop();
}

QString ServerProcess::program()
{
    // SELVANE_SERVER_PROGRAM is the path given at build time; an empty path and a file that is not
    // executable both give an empty result, which callers read as not built.
    const QString built = QStringLiteral(SELVANE_SERVER_PROGRAM);
    return !built.isEmpty() && QFileInfo(built).isExecutable() ? built : QString();
}

QString ServerProcess::migrate(const QString& database)
{
    const QString executable = program();
    if (executable.isEmpty())
        return QStringLiteral("selvane-server is not built");
    QProcess process;
    // Merged channels, so the failure text carries whatever the program wrote to either stream.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable,
                  {QStringLiteral("--migrate"), QStringLiteral("--database"), database});
    // On a time-out the process is killed and waited for before returning, so no child outlives
    // the call.
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished(kWaitMs);
        return QStringLiteral("selvane-server --migrate did not finish");
    }
    const QString said = QString::fromLocal8Bit(process.readAll());
    // Success needs both a normal exit and code 0; a crash counts as failure whatever the code
    // reads.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
               ? QString()
               : QStringLiteral("selvane-server --migrate failed: ") + said;
}

bool ServerProcess::start(const QStringList& extraArguments)
{
    const QString executable = program();
    if (executable.isEmpty()) {
        m_error = QStringLiteral("selvane-server is not built");
        return false;
    }
    // The listen port 0 makes the server pick its own, which is why the port has to be read back
    // from its output.
    m_process.start(executable,
                    QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--database"), m_databasePath} +
                        extraArguments);
    if (!m_process.waitForStarted(kWaitMs)) {
        m_error = QStringLiteral("selvane-server did not start: ") + m_process.errorString();
        return false;
    }
    // Once it listens, its first line on stdout names the address it took.
    static const QRegularExpression address(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/"));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Reads until the first newline, the 15-second limit or the process ending, whichever comes
    // first, waiting at most 200 ms per round.
    while (!out.contains('\n') && timer.elapsed() < kWaitMs &&
           m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
    }
    const QRegularExpressionMatch match = address.match(QString::fromLocal8Bit(out));
    if (!match.hasMatch()) {
        // The stderr collected so far is appended, so errorText() shows why it did not come up.
        m_error =
            QStringLiteral("selvane-server named no port:\n") + QString::fromLocal8Bit(out) + log();
        return false;
    }
    m_port = quint16(match.captured(1).toUInt());
    static const QRegularExpression metrics(
        QStringLiteral(" metrics http://127\\.0\\.0\\.1:(\\d+)/metrics"));
    // Without the metrics text the capture is empty and converts to 0, which metricsPort() reports
    // as none.
    m_metricsPort = quint16(metrics.match(QString::fromLocal8Bit(out)).captured(1).toUInt());
    return true;
}

void ServerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM, so the server stops as it does for its operator: it finishes
    // and closes the database.
    m_process.terminate();
    // Kill only when SIGTERM has not ended it within 15 seconds.
    if (!m_process.waitForFinished(kWaitMs)) {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }
}

bool ServerProcess::endsWithin(int ms)
{
    // True at once when the process has already ended or was never started.
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
}

int ServerProcess::exitStatus() const
{
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString ServerProcess::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString ServerProcess::log()
{
    // readAllStandardError empties Qt's buffer, so each call adds what came since the last one and
    // m_log keeps the whole log.
    m_log += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_log;
}
