// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "postgrescluster.h"

#include "localports.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kFolder = QStringLiteral("/usr/lib/postgresql/15/bin");

} // namespace

PostgresCluster::~PostgresCluster()
{
    thaw(); // a frozen server would not stop
    stop();
}

// Only initdb is checked for; pg_ctl is then run from the same folder.
QString PostgresCluster::programFolder()
{
    return QFile::exists(kFolder + QStringLiteral("/initdb")) ? kFolder : QString();
}

// Runs a tool to its end, waiting at most two minutes, with stdout and stderr merged into output.
// As root it goes through runuser as postgres. Returns true only on a normal exit with code 0;
// otherwise m_error names the command line and holds the output and the process error.
bool PostgresCluster::run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The cluster's files belong to postgres when the test is root.
    if (geteuid() == 0)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                  QStringLiteral("--"), program} +
                          arguments);
    else
        process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    m_error = QStringLiteral("%1 %2 failed: %3")
                  .arg(program, arguments.join(QLatin1Char(' ')), text + process.errorString());
    return false;
}

bool PostgresCluster::start()
{
    // A second call while the server runs does nothing.
    if (m_running)
        return true;
    const QString folder = programFolder();
    if (folder.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL 15 is not installed (Debian package postgresql; "
                                 "tools/bootstrap installs it)");
        return false;
    }
    // The data folder and port are set up only once, so a start() after stop() reuses the same
    // cluster and port, and URIs handed out earlier still point at it.
    if (m_data.isEmpty()) {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder for the cluster");
            return false;
        }
        // As root the temporary folder goes to postgres, so initdb, running as that user, can
        // create the data folder inside it.
        if (geteuid() == 0) {
            const passwd* postgres = getpwnam("postgres");
            if (!postgres || chown(QFile::encodeName(m_dir.path()).constData(), postgres->pw_uid,
                                   postgres->pw_gid) != 0) {
                m_error = QStringLiteral("no postgres system user to run the cluster as");
                return false;
            }
        }
        m_data = m_dir.filePath(QStringLiteral("data"));
        if (!run(folder + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), m_data, QStringLiteral("-A"), QStringLiteral("trust"),
                  QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-E"),
                  QStringLiteral("UTF8"), QStringLiteral("--no-sync")}))
            return false;
        m_port = LocalPorts::freePort();
    }
    // -k puts the Unix socket in the temporary folder, and listen_addresses keeps TCP on the
    // loopback address.
    const QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                                .arg(m_port)
                                .arg(m_dir.path());
    // -w makes pg_ctl return only once the server has started, so tests can connect as soon as
    // this returns.
    if (!run(folder + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-l"),
              m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"), options,
              QStringLiteral("-w"), QStringLiteral("start")}))
        return false;
    m_running = true;
    return true;
}

bool PostgresCluster::stop()
{
    if (!m_running)
        return true;
    // Cleared before pg_ctl runs, so a stop that fails is not tried again by the destructor.
    m_running = false;
    return run(programFolder() + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("fast"),
                QStringLiteral("-w"), QStringLiteral("stop")});
}

bool PostgresCluster::signalAll(int signal)
{
    QFile pidFile(m_data + QStringLiteral("/postmaster.pid"));
    if (!m_running || !pidFile.open(QIODevice::ReadOnly))
        return false;
    // The first line of postmaster.pid holds the postmaster's PID.
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLong());
    if (postmaster <= 0 || ::kill(postmaster, signal) != 0)
        return false;
    // Its children: the fourth field of /proc/PID/stat, after the name in
    // brackets, is the parent.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toLong(&isPid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // lastIndexOf copes with a name that itself holds ')'. For "812 (postgres: walwriter) S
        // 800 ..." the rest is "S 800 ...", so fields[1] is the parent, 800. Only direct children
        // are signalled.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLong() == postmaster)
            ::kill(pid, signal);
    }
    return true;
}

QString PostgresCluster::uri(const QString& database) const
{
    return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(m_port).arg(database);
}

QString PostgresCluster::createDatabase(const QString& name)
{
    // The name is double-quoted so its case is kept, and the statement runs in the postgres
    // database that initdb creates.
    rows(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
    return uri(name);
}

QStringList PostgresCluster::rows(const QString& database, const QString& sql)
{
    QString output;
    // -X skips any psqlrc, and -A with -t gives bare unaligned rows. ON_ERROR_STOP makes a failing
    // statement end psql with a nonzero code, which run() reports.
    if (!run(kFolder + QStringLiteral("/psql"),
             {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
              QStringLiteral("-t"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
              QStringLiteral("-d"), uri(database), QStringLiteral("-c"), sql},
             &output)) {
        QTest::qFail(qPrintable(m_error), __FILE__, __LINE__);
        return {};
    }
    // Empty lines, such as the trailing newline, are dropped, so a query without rows gives an
    // empty list.
    return output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString PostgresCluster::scalar(const QString& database, const QString& sql)
{
    // Returns the first row, or an empty string when there is none.
    return rows(database, sql).value(0);
}
