// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// An HTTP server of the tests' own on 127.0.0.1: it records every request
// byte for byte and answers each from a script, in the order the requests
// arrive. Every answer carries Content-Length and closes its connection.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    // One scripted answer.
    struct Reply
    {
        enum class Ending
        {
            Answer,    // the whole answer is sent
            Cut,       // the connection is closed once the request is in, nothing sent
            CutBody,   // the status line, headers and half the body, then closed
            StallBody, // the status line, headers and half the body, then nothing more
            Trickle,   // the status line and headers, then a byte of the body every 100 ms
            Silent,    // the connection stays open and nothing is ever sent
        };
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        int delayMs = 0;
        QByteArray location; // sent as a Location header when not empty
        Ending ending = Ending::Answer;
    };

    // One request as it arrived.
    struct Request
    {
        QByteArray raw; // request line, headers and body, byte for byte
        QByteArray method;
        QByteArray target; // as on the request line
        QByteArray version;
        QList<QPair<QByteArray, QByteArray>> headers; // in the order sent
        QByteArray body;
        // The value of the first header of that name (any case); empty when absent.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
        QList<QByteArray> headerNames() const;
    };

    explicit ScriptedHttpServer(QObject* parent = nullptr);
    ~ScriptedHttpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    // "http://127.0.0.1:<port>"
    QString address() const;

    // Answers are taken from the queue in order; once it is empty, the default.
    void enqueue(const Reply& reply) { m_script.append(reply); }
    void setDefault(const Reply& reply) { m_default = reply; }

    // A status-200 page whose body holds the text (Windows-1251 bytes).
    static Reply page(const QByteArray& bodyText);
    // The page as the exchange server writes it around the text.
    static QByteArray wrap(const QByteArray& bodyText);
    static Reply status(int code, const QByteArray& reason, const QByteArray& body = {});
    static Reply redirect(int code, const QByteArray& location);
    static Reply ending(Reply::Ending how);
    static Reply delayed(Reply reply, int delayMs);

    const QList<Request>& requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Waits until at least count requests have arrived; false on time-out.
    bool waitForRequests(qsizetype count, int timeoutMs = 5000);
    // Connections that are open at the moment.
    int openConnections() const;

signals:
    void requestArrived(const ScriptedHttpServer::Request& request);

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer m_server;
    QList<Reply> m_script;
    Reply m_default;
    QList<Request> m_requests;
    QHash<QTcpSocket*, QByteArray> m_pending; // bytes of requests not yet complete
};

Q_DECLARE_METATYPE(ScriptedHttpServer::Reply)
