#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// The real selvane-server as a process of the test's own: on 127.0.0.1 with
// a port it picks itself and prints, stopped with the object.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The server this build made, or empty when the tree has none yet.
    static QString program();

    // Starts the server on the database with the further options and waits
    // until it names its port; false with the reason in error() otherwise.
    bool start(const QString& database, const QStringList& options = {});
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", as the program's settings name a server.
    QString address() const;
    QString error() const { return m_error; }
    // Everything the server has printed so far (its request log included).
    QByteArray output();

private:
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
    QString m_error;
};
