// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "serverprocess.h"
#include "wire/wireanswers.h"

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

// One HTTP answer as it came off the socket.
struct RawReply
{
    int status = 0;
    QByteArray statusLine;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool complete = false;       // the header and Content-Length bytes of body arrived
    bool closedByServer = false; // the server closed the connection after it
};

// The request the program sends: HTTP/1.0 (or the version given), the
// headers of its HTTP client, a form body.
QByteArray postRequest(const QByteArray& path, const QByteArray& body,
                       const QByteArray& version = "1.0");
QByteArray getRequest(const QByteArray& path, const QByteArray& version = "1.0",
                      const QByteArray& method = "GET");

// Sends the bytes on a fresh connection and reads one answer; waits for the
// server to close only when waitForClose.
RawReply sendRaw(quint16 port, const QByteArray& request, bool waitForClose = false);

// Reads one answer from a connected socket (only its header for a HEAD request).
class QTcpSocket;
RawReply readReply(QTcpSocket& socket, bool bodyExpected = true);

// A journal text of levels 5 and 95 in turn on the days from the first on,
// newest first.
QString journalFrom(const QDate& first, int days);

// Empty when the reply is what every exchange answer must be: status 200 with
// a Content-Length, a Windows-1251 page with bare line feeds, and an error
// page's body starting with "Error: "; otherwise what is wrong.
QString envelopeFault(const RawReply& reply);
// The page as the program cuts it (a good page holds no "Error" anywhere, or
// it would be cut as an error); absent, with a warning, on an envelope fault.
std::optional<Wire::Answer> answerOf(const RawReply& reply);

// A connection from a loopback address of the test's choice: the per-address
// limits count by address, and every 127.x address reaches the server.
std::unique_ptr<QTcpSocket> connectFrom(const char* from, quint16 port);
// Sends the bytes from that address on a fresh connection and reads one answer.
RawReply exchange(const char* from, quint16 port, const QByteArray& request);
// Whether the server has closed the connection, waiting at most the time given.
bool closedWithin(QTcpSocket& socket, int ms);
// Bytes the client sent that the server has not read yet: what waits in the
// client's send queue and in the server's receive queue (Linux, IPv4).
qint64 unreadByServer(const QTcpSocket& client);
