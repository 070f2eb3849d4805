// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "encoding/cp1251.h"
#include "serverfixture.h"
#include "wire/wirerequests.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

namespace {

const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

// Runs the server with the arguments alone and waits for it to end.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};
Run runServer(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(SELVANE_SERVER_EXE), arguments);
    Run run;
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

class TestServerConnections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One worker thread and a short time-out: a stalled client must not
        // keep that one thread from the others.
        QVERIFY2(m_server.start({QStringLiteral("--threads"), QStringLiteral("1"),
                                 QStringLiteral("--timeout"), QStringLiteral("2")}),
                 qPrintable(m_server.errorText()));
    }

    void http10AnswerThenClose()
    {
        const RawReply reply = sendRaw(
            m_server.port(), postRequest(Wire::kAccountPath, Wire::deleteAccountBody(kKey)), true);
        QVERIFY(answerOf(reply));
        QVERIFY(reply.closedByServer);
    }

    void http11KeepsTheConnection()
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(socket.waitForConnected());
        for (int i = 0; i < 3; ++i) {
            socket.write(postRequest(Wire::kAccountPath, Wire::deleteAccountBody(kKey), "1.1"));
            const std::optional<Wire::Answer> answer = answerOf(readReply(socket));
            QVERIFY(answer && answer->text == QStringLiteral("Successful"));
            QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        }
    }

    // The program's own transport speaks HTTP/1.1 through Qt.
    void qtClientIsAnswered()
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(
            QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(Wire::kAccountPath)));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; ICS)");
        std::unique_ptr<QNetworkReply> reply(manager.post(
            request, Wire::createAccountBody(QStringLiteral("1975-01-02 03:04:05"), kKey)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(15000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const Wire::Answer answer = Wire::cutAnswer(Cp1251::decode(reply->readAll()));
        QVERIFY(!answer.isError && Wire::passesGate(answer.text));
    }

    // An idle client and one that stops half-way through its request: the
    // others are answered meanwhile, and both are cut after the time-out.
    void stalledClientsAreCutAndDoNotHoldOthers()
    {
        QTcpSocket idle;
        QTcpSocket stalled;
        for (QTcpSocket* socket : {&idle, &stalled}) {
            socket->connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
            QVERIFY(socket->waitForConnected());
        }
        const QByteArray request = postRequest(Wire::kAccountPath, Wire::deleteAccountBody(kKey));
        stalled.write(request.left(request.size() - 5));
        QVERIFY(stalled.waitForBytesWritten());

        QVERIFY(answerOf(sendRaw(m_server.port(), request)));
        QCOMPARE(idle.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(stalled.state(), QAbstractSocket::ConnectedState);

        for (QTcpSocket* socket : {&idle, &stalled}) {
            QVERIFY(socket->state() == QAbstractSocket::UnconnectedState ||
                    socket->waitForDisconnected(15000));
        }
        QVERIFY(answerOf(sendRaw(m_server.port(), request)));
    }

    // A body declared far past the limit is refused before it is sent.
    void hugeDeclaredBodyIsRefusedAtOnce()
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.port());
        QVERIFY(socket.waitForConnected());
        socket.write(QByteArray("POST ") + Wire::kCheckPath +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000000\r\n\r\nUID=");
        const std::optional<Wire::Answer> answer = answerOf(readReply(socket));
        QVERIFY(answer && answer->isError);
        QVERIFY(answer->text.contains(QStringLiteral("МиБ")));
        QVERIFY(socket.state() == QAbstractSocket::UnconnectedState ||
                socket.waitForDisconnected(15000));
    }

    void logLinesNameRequestsButNoWholeKey()
    {
        QVERIFY(answerOf(sendRaw(m_server.port(),
                                 postRequest(Wire::kAccountPath, Wire::deleteAccountBody(kKey)))));
        QTRY_VERIFY(m_server.log().contains(QStringLiteral("POST /scripts/resultreg.php 200")));
        const QString log = m_server.log();
        QVERIFY(log.contains(QStringLiteral(" ms uid=012345")));
        QVERIFY(!log.contains(kKey));
        QVERIFY(!log.contains(QString::fromLatin1(Wire::encodeValue(kKey))));

        // A path cannot start a line of its own in the log: it is never
        // unescaped, and a raw control byte shows as '?'.
        QCOMPARE(sendRaw(m_server.port(), getRequest("/a%0A2026-01-01T00:00:00%20GET")).status,
                 404);
        QTRY_VERIFY(
            m_server.log().contains(QStringLiteral("GET /a%0A2026-01-01T00:00:00%20GET 404")));
        QCOMPARE(sendRaw(m_server.port(), getRequest("/b"
                                                     "2026-01-01T00:00:00"))
                     .status,
                 404);
        QTRY_VERIFY(m_server.log().contains(QStringLiteral("GET /b?2026-01-01T00:00:00 404")));
    }

    void helpExplainsEveryOption()
    {
        const Run run = runServer({QStringLiteral("--help")});
        QCOMPARE(run.exitCode, 0);
        for (const char* option : {"--listen", "--database", "--periods", "--published-version",
                                   "--threads", "--timeout", "--metrics-listen", "--version"})
            QVERIFY2(run.out.contains(QLatin1String(option)), option);
        QCOMPARE(runServer({QStringLiteral("--version")}).out.trimmed(),
                 QStringLiteral("selvane-server " SELVANE_VERSION_TEXT));
    }

    void badOptionsAreNamed_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("listen without port") << QStringList{"--listen", "127.0.0.1"} << "--listen";
        QTest::newRow("listen on a name") << QStringList{"--listen", "example:80"} << "--listen";
        QTest::newRow("port too large") << QStringList{"--listen", "127.0.0.1:70000"} << "--listen";
        QTest::newRow("metrics address without port")
            << QStringList{"--metrics-listen", "127.0.0.1"} << "--metrics-listen";
        QTest::newRow("metrics port too large")
            << QStringList{"--metrics-listen", "127.0.0.1:70000"} << "--metrics-listen";
        QTest::newRow("periods reversed") << QStringList{"--periods", "40-20"} << "--periods";
        QTest::newRow("periods below 2 days") << QStringList{"--periods", "1-40"} << "--periods";
        QTest::newRow("version of three parts")
            << QStringList{"--published-version", "1.2.3"} << "--published-version";
        QTest::newRow("no threads") << QStringList{"--threads", "0"} << "--threads";
        QTest::newRow("time-out not a number") << QStringList{"--timeout", "soon"} << "--timeout";
        QTest::newRow("stray argument") << QStringList{"extra"} << "extra";
        QTest::newRow("unknown option") << QStringList{"--no-such-option"} << "no-such-option";
        QTest::newRow("threads after a blank") << QStringList{"--threads", " 5"} << "--threads";
        QTest::newRow("time-out with a plus") << QStringList{"--timeout", "+5"} << "--timeout";
        QTest::newRow("per-address limit with a plus")
            << QStringList{"--connections-per-address", "+5"} << "--connections-per-address";
        QTest::newRow("periods after a blank") << QStringList{"--periods", " 20-40"} << "--periods";
        QTest::newRow("periods as exponents") << QStringList{"--periods", "2e1-40"} << "--periods";
        QTest::newRow("trusted proxy by name")
            << QStringList{"--trusted-proxy", "balancer"} << "--trusted-proxy";
        QTest::newRow("trusted proxies with an empty one")
            << QStringList{"--trusted-proxy", "127.0.0.1,"} << "--trusted-proxy";
    }
    void badOptionsAreNamed()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const QTemporaryDir dir;
        const Run run = runServer(arguments + QStringList{"--database", dir.filePath("x.db")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(named), qPrintable(run.err));
        QVERIFY(!QFile::exists(dir.filePath("x.db")));
    }

    void busyPortAndBadDatabaseAreReported()
    {
        const QTemporaryDir dir;
        Run run = runServer({"--listen", QStringLiteral("127.0.0.1:%1").arg(m_server.port()),
                             "--database", dir.filePath("x.db")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("cannot listen")), qPrintable(run.err));
        run = runServer({"--listen", "127.0.0.1:0", "--database", dir.filePath("no/such/x.db")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QLatin1String("cannot open database")), qPrintable(run.err));
    }

private:
    ServerProcess m_server;
};

QTEST_GUILESS_MAIN(TestServerConnections)
#include "tst_serverconnections.moc"
