// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "scriptedhttpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <optional>

namespace {

constexpr QByteArrayView kHeaderEnd("\r\n\r\n");

// The request in the bytes, when they hold a whole one: its parts and its length.
std::optional<ScriptedHttpServer::Request> parseRequest(const QByteArray& bytes)
{
    // Until the blank line that ends the headers has arrived there is nothing to parse, and
    // readFrom keeps the bytes for its next read.
    const qsizetype headerEnd = bytes.indexOf(kHeaderEnd);
    if (headerEnd < 0)
        return std::nullopt;
    ScriptedHttpServer::Request request;
    // Lines are split on LF alone, so the request line and each header may still end in CR; the
    // request line is trimmed and the header lines lose a trailing CR below.
    const QList<QByteArray> lines = bytes.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or one that starts with it, is dropped; header names keep their
        // case, and repeated names are all kept in the order sent.
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    // A missing or unreadable Content-Length gives 0, so such a request is whole at the end of its
    // headers. Example: headers ending at offset 100 with Content-Length 10 need 114 bytes (100 +
    // 4 + 10) before the request counts as complete.
    const qsizetype length = request.header("Content-Length").toLongLong();
    const qsizetype bodyStart = headerEnd + kHeaderEnd.size();
    if (bytes.size() < bodyStart + length)
        return std::nullopt;
    request.body = bytes.mid(bodyStart, length);
    // Bytes past the declared length are left out of both raw and body.
    request.raw = bytes.left(bodyStart + length);
    return request;
}

} // namespace

QByteArray ScriptedHttpServer::Request::header(const QByteArray& name) const
{
    // The first match wins, so a repeated header answers with its first value.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool ScriptedHttpServer::Request::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<QByteArray> ScriptedHttpServer::Request::headerNames() const
{
    QList<QByteArray> names;
    for (const auto& header : headers)
        names.append(header.first);
    return names;
}

ScriptedHttpServer::ScriptedHttpServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    // Port 0 lets the system pick a free port, which port() reads back.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the scripted HTTP server cannot listen: %s", qPrintable(m_server.errorString()));
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    m_server.close();
    // Sockets are children of the server and go with it; the clients see the close.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->abort();
}

QString ScriptedHttpServer::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

ScriptedHttpServer::Reply ScriptedHttpServer::page(const QByteArray& bodyText)
{
    Reply reply;
    reply.body = wrap(bodyText);
    return reply;
}

QByteArray ScriptedHttpServer::wrap(const QByteArray& bodyText)
{
    return "<html><head><title>Selvane</title></head><body>" + bodyText + "</body></html>";
}

ScriptedHttpServer::Reply ScriptedHttpServer::status(int code, const QByteArray& reason,
                                                     const QByteArray& body)
{
    Reply reply;
    reply.status = code;
    reply.reason = reason;
    reply.body = body;
    return reply;
}

ScriptedHttpServer::Reply ScriptedHttpServer::redirect(int code, const QByteArray& location)
{
    // Only 301 gets its own reason phrase; any other code is sent as Found, with an empty body.
    Reply reply = status(code, code == 301 ? "Moved Permanently" : "Found");
    reply.location = location;
    return reply;
}

ScriptedHttpServer::Reply ScriptedHttpServer::ending(Reply::Ending how)
{
    // A plain 200 page whose ending is then changed, so the body endings have a body to send in
    // part or withhold.
    Reply reply = page("RESULT=1");
    reply.ending = how;
    return reply;
}

ScriptedHttpServer::Reply ScriptedHttpServer::delayed(Reply reply, int delayMs)
{
    reply.delayMs = delayMs;
    return reply;
}

bool ScriptedHttpServer::waitForRequests(qsizetype count, int timeoutMs)
{
    // Polls while running the event loop, which is what lets accept and readFrom run while the
    // test waits.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

int ScriptedHttpServer::openConnections() const
{
    int open = 0;
    // Counts only sockets still in ConnectedState; a socket the client closed may stay a child
    // until deleteLater runs, but no longer counts.
    for (const QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        open += socket->state() == QAbstractSocket::ConnectedState;
    return open;
}

void ScriptedHttpServer::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Drops any partial request so the map holds no dead socket; deleteLater keeps the
            // socket alive until control is back in the event loop.
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::readFrom(QTcpSocket* socket)
{
    // operator[] creates the buffer on a socket's first read; bytes accumulate across reads until
    // parseRequest finds a whole request.
    QByteArray& bytes = m_pending[socket];
    bytes += socket->readAll();
    const std::optional<Request> request = parseRequest(bytes);
    if (!request)
        return;
    // One request per connection: whatever follows it is not read.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    m_pending.remove(socket);
    m_requests.append(*request);
    // The reply is chosen when the request is complete, not when it is answered, so a delayed
    // reply still takes its place in the script.
    const Reply reply = m_script.isEmpty() ? m_default : m_script.takeFirst();
    // The request is recorded before the signal, so a connected slot already finds it in
    // requests().
    emit requestArrived(*request);
    if (reply.delayMs > 0) {
        // The client may close during the delay; QPointer turns null once the socket is deleted
        // after its disconnect, and the answer is then dropped.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(reply.delayMs, this, [this, guarded, reply] {
            if (guarded)
                answer(guarded, reply);
        });
    } else {
        answer(socket, reply);
    }
}

void ScriptedHttpServer::answer(QTcpSocket* socket, const Reply& reply)
{
    using Ending = Reply::Ending;
    // Silent sends nothing and leaves the socket open until the client or the destructor closes
    // it.
    if (reply.ending == Ending::Silent)
        return;
    if (reply.ending == Ending::Cut) {
        socket->abort();
        return;
    }
    // Content-Length is the full body size even for the endings that send only part of it, which
    // is how the client learns the body came short.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    head += "Content-Type: text/html; charset=windows-1251\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (reply.ending == Ending::Trickle) {
        // The timer is a child of the socket and goes with it; it sends one byte per tick and then
        // idles without closing. Example: a 60-byte body takes about six seconds.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, body = reply.body, sent = 0]() mutable {
            if (sent < body.size())
                socket->write(body.mid(sent++, 1));
        });
        timer->start(100);
        return;
    }
    if (reply.ending == Ending::StallBody) {
        // Half the body, rounded down: 11 bytes of a 23-byte body, and the socket stays open.
        socket->write(reply.body.left(reply.body.size() / 2));
        return;
    }
    if (reply.ending == Ending::CutBody) {
        // Closed in good order, so the client reads what came and then finds it short.
        socket->write(reply.body.left(reply.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    // disconnectFromHost closes only after the written bytes have gone out.
    socket->write(reply.body);
    socket->disconnectFromHost();
}
