// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "serverfixture.h"

#include "base/daytext.h"
#include "encoding/cp1251.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

namespace {

// The bound, in milliseconds, on each wait for a connection, a reply or a close.
constexpr int kWaitMs = 15000;

} // namespace

// Content-Length is the body's size in bytes, so the body must already be in its final encoding;
// version "1.0" gives "HTTP/1.0".
QByteArray postRequest(const QByteArray& path, const QByteArray& body, const QByteArray& version)
{
    return "POST " + path + " HTTP/" + version +
           "\r\nHost: 127.0.0.1\r\n"
           "User-Agent: Mozilla/4.0 (compatible; ICS)\r\n"
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
           "Pragma: no-cache\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The method is a parameter so one builder makes GET and HEAD requests; no body follows the blank
// line.
QByteArray getRequest(const QByteArray& path, const QByteArray& version, const QByteArray& method)
{
    return method + ' ' + path + " HTTP/" + version +
           "\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/4.0 (compatible; ICS)\r\n\r\n";
}

// Gathers bytes until the blank line, parses the head once, then waits for Content-Length bytes of
// body; without a length it returns only on close or timeout, with complete left false and no
// body.
RawReply readReply(QTcpSocket& socket, bool bodyExpected)
{
    RawReply reply;
    QByteArray data;
    qsizetype headerEnd = -1;
    qsizetype length = -1;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        data += socket.readAll();
        // The headerEnd < 0 test keeps the head from being parsed again on later turns.
        if (headerEnd < 0 && (headerEnd = data.indexOf("\r\n\r\n")) >= 0) {
            // Splitting on '\n' leaves a '\r' on each line, which trimmed() removes.
            const QList<QByteArray> lines = data.left(headerEnd).split('\n');
            reply.statusLine = lines.value(0).trimmed();
            // The status is the second space-separated field: "HTTP/1.0 200 OK" gives 200, and a
            // missing field gives 0.
            reply.status = reply.statusLine.split(' ').value(1).toInt();
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                // Names are stored lowercased, so lookups use keys such as "content-length".
                reply.headers.insert(line.left(colon).trimmed().toLower(),
                                     line.mid(colon + 1).trimmed());
            }
            bool ok = false;
            // A missing or non-numeric length becomes -1, leaving only close or timeout to end the
            // wait.
            length = reply.headers.value("content-length").toLongLong(&ok);
            if (!ok)
                length = -1;
        }
        // For HEAD the reply is complete once the head is in, even if bytes follow.
        if (headerEnd >= 0 && !bodyExpected) {
            reply.complete = true;
            return reply;
        }
        // The 4 skips "\r\n\r\n": a head ending at 100 with length 20 needs 124 bytes, and the
        // body is bytes 104 to 123.
        if (headerEnd >= 0 && length >= 0 && data.size() >= headerEnd + 4 + length) {
            reply.body = data.mid(headerEnd + 4, length);
            reply.complete = true;
            return reply;
        }
        // Once the peer has closed and nothing is left to read, an unfinished reply is returned as
        // it stands.
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            return reply;
        if (timer.elapsed() > kWaitMs)
            return reply;
        // Waiting at most 100 ms a turn keeps the timeout and close checks running.
        socket.waitForReadyRead(100);
    }
}

// Binding to the given local address first makes the server see the connection come from it; the
// result of the connect is left for the caller to check.
std::unique_ptr<QTcpSocket> connectFrom(const char* from, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(QString::fromLatin1(from)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    socket->waitForConnected(kWaitMs);
    return socket;
}

// Lists the days newest first, oddly offset days at 95 and the others at 5, joined by '#', with an
// extra ';' after the newest; days must be at least 1, as first() needs an entry.
QString journalFrom(const QDate& first, int days)
{
    QStringList entries;
    for (int i = days - 1; i >= 0; --i)
        entries.append(DayText::format(first.addDays(i)) +
                       (i % 2 ? QStringLiteral(";95") : QStringLiteral(";5")));
    entries.first() += QLatin1Char(';');
    return entries.join(QLatin1Char('#'));
}

// A failed connect gives an empty RawReply, and a HEAD request is read without waiting for a body.
RawReply sendRaw(quint16 port, const QByteArray& request, bool waitForClose)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write(request);
    RawReply reply = readReply(socket, !request.startsWith("HEAD "));
    if (waitForClose) {
        // A socket already unconnected counts as closed without waiting.
        reply.closedByServer = socket.state() == QAbstractSocket::UnconnectedState ||
                               socket.waitForDisconnected(kWaitMs);
    }
    return reply;
}

// Checks the reply in order and returns the first fault found, so later checks can rely on earlier
// ones; an empty string means a well-formed answer page.
QString envelopeFault(const RawReply& reply)
{
    if (!reply.complete)
        return QStringLiteral("no complete answer: ") + QString::fromLatin1(reply.statusLine);
    if (reply.status != 200)
        return QStringLiteral("status ") + QString::fromLatin1(reply.statusLine);
    if (reply.headers.value("content-type") != "text/html; charset=windows-1251")
        return QStringLiteral("content type ") +
               QString::fromLatin1(reply.headers.value("content-type"));
    if (!reply.body.startsWith("<html><head><title>") || !reply.body.endsWith("</body></html>"))
        return QStringLiteral("not an answer page: ") + Cp1251::decode(reply.body.left(200));
    if (reply.body.contains('\r'))
        return QStringLiteral("carriage return in the page");
    // The page is decoded from windows-1251, the charset its content type must name, before the
    // answer is cut out.
    const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(reply.body));
    if (answer.isError && !answer.text.startsWith(QLatin1String("Error: ")))
        return QStringLiteral("error page whose body does not start with \"Error: \": ") +
               answer.text;
    return QString();
}

// A faulty envelope is logged and gives no answer.
std::optional<Wire::Answer> answerOf(const RawReply& reply)
{
    const QString fault = envelopeFault(reply);
    if (!fault.isEmpty()) {
        qWarning("%s", qPrintable(fault));
        return std::nullopt;
    }
    return Wire::cutAnswer(Cp1251::decode(reply.body));
}

// The socket is destroyed on return, so the connection is closed once the reply is read.
RawReply exchange(const char* from, quint16 port, const QByteArray& request)
{
    const std::unique_ptr<QTcpSocket> socket = connectFrom(from, port);
    socket->write(request);
    return readReply(*socket);
}

bool closedWithin(QTcpSocket& socket, int ms)
{
    return QTest::qWaitFor(
        [&] {
            // Arriving data is thrown away so only the close is waited for.
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
}

// Counts the bytes the client sent that the server has not read, from the Linux TCP table: the
// client's send queue plus the server's receive queue; -1 where the table cannot be opened.
qint64 unreadByServer(const QTcpSocket& client)
{
    const auto end = [](const QHostAddress& address, quint16 port) {
        return QByteArray::number(qToBigEndian(address.toIPv4Address()), 16)
                   .rightJustified(8, '0')
                   .toUpper() +
               ':' + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    };
    const QByteArray near = end(client.localAddress(), client.localPort());
    const QByteArray far = end(client.peerAddress(), client.peerPort());
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    qint64 unread = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Skips short lines such as the empty one after the last newline.
        if (fields.size() < 5)
            continue;
        // Field 4 holds the send and receive queues in hex, as "tx:rx".
        const QList<QByteArray> queues = fields[4].split(':');
        if (fields[1] == near && fields[2] == far)
            unread += queues.value(0).toLongLong(nullptr, 16); // client's send queue
        else if (fields[1] == far && fields[2] == near)
            unread += queues.value(1).toLongLong(nullptr, 16); // server's receive queue
    }
    return unread;
}
