// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <csignal>

// A real PostgreSQL 15 cluster of the test's own: initdb into a temporary
// folder, the server on 127.0.0.1 with a port picked free and its socket in
// that folder, trust logins for the user postgres. Run as the postgres
// system user when the test runs as root (PostgreSQL refuses root). Stopped
// when the object goes.
class PostgresCluster
{
public:
    // Tests run without fsync; a benchmark keeps it, as production does.
    enum Durability
    {
        Fast,
        Durable
    };
    explicit PostgresCluster(Durability durability = Fast) : m_durability(durability) {}
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // The folder of initdb and pg_ctl, or empty when PostgreSQL 15 is not
    // installed.
    static QString programFolder();

    // Creates the cluster on the first call, then starts the server; false
    // with the reason in error() otherwise.
    bool start();
    // A fast stop: open connections are cut, as when the database goes away.
    bool stop();
    // Sends the signal to the server and every process it started: SIGSTOP
    // freezes the database as a hung machine would (connections still open,
    // nothing answered), SIGCONT thaws it. False when it is not running.
    bool signalAll(int signal);
    bool freeze() { return signalAll(SIGSTOP); }
    bool thaw() { return signalAll(SIGCONT); }
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }

    // Creates a database and returns its postgresql:// URI.
    QString createDatabase(const QString& name);
    QString uri(const QString& database) const;
    // Rows of a query through psql, the values of a row joined by "|"; a
    // failure fails the current test and returns nothing.
    QStringList rows(const QString& database, const QString& sql);
    QString scalar(const QString& database, const QString& sql);

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);

    Durability m_durability;
    QTemporaryDir m_dir;
    QString m_data;
    quint16 m_port = 0;
    bool m_running = false;
    QString m_error;
};
