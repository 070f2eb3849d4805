// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

// Many HTTP/1.0 clients at once on loopback, as the program connects: a new
// connection per request, each from an address of its own, the answer read
// to the end.
struct LoadResult
{
    int requests = 0;
    int failed = 0;
    double requestsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
};

// Sends requests[i % requests.size()] for i below total, spread over the
// clients; a request fails unless the answer is a 200 whose body contains
// expected (or one of its alternatives separated by "|"). With a network above 0 each client has an address of its own,
// 127.<network>.0.<client + 1>, as clients on other machines would; else all
// come from 127.0.0.1.
LoadResult runLoad(quint16 port, const QList<QByteArray>& requests, int total, int clients,
                   const QByteArray& expected, int network = 0);

// One request on a fresh connection from the address given (none: the
// system's choice); the whole answer, or empty when the exchange failed.
QByteArray exchange(quint16 port, const QByteArray& request, const char* from = nullptr);
// 127.<network>.0.<client + 1>
QByteArray clientAddress(int network, int client);

// A whole POST request for the path.
QByteArray postRequest(const char* path, const QByteArray& body);

// One server process listening on a free loopback port; its request log goes
// to a file, as an operator keeps it (a pipe that nobody reads would stall
// it). Stopped with SIGTERM at the end.
class Instance
{
public:
    Instance(const QString& program, const QString& database, const QString& logFile,
             const QStringList& options = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// What a creation request for an account that exists gets: «Exist», or
// «Successful» again while nothing has been stored in it since.
inline constexpr char kKnownAccount[] = "Exist|Successful";
