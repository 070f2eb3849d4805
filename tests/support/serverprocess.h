// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// The real selvane-server as a process of the test's own: on 127.0.0.1 with a
// port it picks itself and prints, on a database in a folder of its own or at
// the path given, stopped with SIGTERM when the object goes.
class ServerProcess
{
public:
    ServerProcess();
    explicit ServerProcess(const QString& databasePath);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The server this build made, or empty when the tree has none yet.
    static QString program();

    // Runs --migrate on the database, as its owner does before the instances
    // start; empty when it succeeded, else what went wrong.
    static QString migrate(const QString& database);

    // Starts the server with the further options and reads back its port;
    // false when it did not come up (the reason is in errorText()).
    bool start(const QStringList& extraArguments = {});
    void stop();
    // Whether it ended on its own within the time given, and with what status
    // (-1 when a signal ended it).
    bool endsWithin(int ms);
    int exitStatus() const;

    quint16 port() const { return m_port; }
    // The port of GET /metrics when --metrics-listen was given, else 0.
    quint16 metricsPort() const { return m_metricsPort; }
    // "http://127.0.0.1:<port>", as the program's settings name a server.
    QString address() const;
    QString databasePath() const { return m_databasePath; }
    // What the server wrote to stderr so far: the request log.
    QString log();
    QString errorText() const { return m_error; }

private:
    std::optional<QTemporaryDir> m_dir; // only when no path was given
    QString m_databasePath;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_metricsPort = 0;
    QString m_error;
    QString m_log;
};
