// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

// The real server's HTTP room against clients that bend the protocol: they
// close their sending side as soon as the request is out, pack the body
// budget from one address, send forms of a million empty fields, hide a NUL
// or a second length in the request, flood the log with empty connections,
// or stand behind a balancer. Good clients keep their answers, and the
// database changes only by what they asked.
#include "base/daytext.h"
#include "serverfixture.h"
#include "testdb.h"
#include "wire/wirerequests.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <sys/socket.h>
#include <vector>

namespace {

const QString kKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
const QString kBirthday = QStringLiteral("1980-06-15 12:00:00");

QByteArray createBody(const QString& key = kKey)
{
    return Wire::createAccountBody(kBirthday, key);
}

// A 30-day journal of levels 5 and 95 in turn, newest first.
QString shortJournal()
{
    QStringList entries;
    for (int i = 29; i >= 0; --i)
        entries.append(DayText::format(QDate(2020, 1, 1).addDays(i)) +
                       (i % 2 ? QStringLiteral(";95") : QStringLiteral(";5")));
    entries.first() += QLatin1Char(';');
    return entries.join(QLatin1Char('#'));
}

bool created(const RawReply& reply)
{
    return reply.status == 200 && reply.body.contains("Successful");
}

} // namespace

class TestServerHttp : public QObject
{
    Q_OBJECT

    bool start(ServerProcess& server, const QStringList& arguments = {})
    {
        if (!server.start(arguments)) {
            qWarning("%s", qPrintable(server.errorText()));
            return false;
        }
        return true;
    }
    QStringList accounts(const ServerProcess& server)
    {
        TestDb db(server.databasePath());
        return db.rows(QStringLiteral("SELECT uid FROM account ORDER BY uid"));
    }
    // Whether the log has the text, or gets it within a few seconds.
    static bool logged(ServerProcess& server, const QString& text)
    {
        return QTest::qWaitFor([&] { return server.log().contains(text); }, 5000);
    }

private slots:
    void halfClosedClientsGetTheirAnswers_data();
    void halfClosedClientsGetTheirAnswers();
    void oneAddressCannotPackTheBodyBudget();
    void formsAreBoundedBeforeSplitting_data();
    void formsAreBoundedBeforeSplitting();
    void pathMustEqualTheScript_data();
    void pathMustEqualTheScript();
    void bodiesThatCannotBeFramedAreRefused_data();
    void bodiesThatCannotBeFramedAreRefused();
    void logCountsFromTheAccept();
    void logNamesTheClient_data();
    void logNamesTheClient();
    void trustedBalancerIsExemptFromPerAddressLimits();
    void emptyConnectionsDoNotFloodTheLog();
    void answeredClientClosingIsNoFault();
};

// Several clients at once send a check or a marking and close their sending
// side at once, as some HTTP clients do: every request the server worked on
// gets its answer, whether it was ready at once or after a wait.
void TestServerHttp::halfClosedClientsGetTheirAnswers_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("check") << QByteArray(Wire::kCheckPath) << QByteArray("RESULT=");
    QTest::newRow("marking") << QByteArray(Wire::kMarkPath) << QByteArray("RESULT=");
    // The same creation again, nothing stored since: answered as the first was.
    QTest::newRow("account") << QByteArray(Wire::kAccountPath) << QByteArray("Successful");
}

void TestServerHttp::halfClosedClientsGetTheirAnswers()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, expected);
    ServerProcess server;
    QVERIFY(start(server, {"--check-threads", "2", "--threads", "2"}));
    QVERIFY(created(sendRaw(server.port(), postRequest(Wire::kAccountPath, createBody()))));
    const QByteArray request = postRequest(
        path, path == Wire::kAccountPath ? createBody() : Wire::journalBody(kKey, shortJournal()));
    constexpr int kClients = 8;
    constexpr int kRounds = 25;
    QStringList lost;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(connectFrom("127.0.0.1", server.port()));
            clients.back()->write(request);
        }
        for (auto& client : clients) {
            while (client->bytesToWrite() > 0)
                QVERIFY(client->waitForBytesWritten(5000));
            ::shutdown(int(client->socketDescriptor()), SHUT_WR);
        }
        for (auto& client : clients) {
            const RawReply reply = readReply(*client);
            if (!reply.complete || !reply.body.contains(expected))
                lost.append(QStringLiteral("round %1: %2")
                                .arg(round)
                                .arg(QString::fromLatin1(reply.statusLine)));
        }
    }
    QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u'\n') + u'\n' + server.log().right(2000)));
}

// One address sends bodies that stop a byte short, more than the whole body
// budget: it may hold only its share, so a good client from another address
// still gets a body through, and the packer's surplus is refused with 503.
void TestServerHttp::oneAddressCannotPackTheBodyBudget()
{
    ServerProcess server;
    // 4 MiB in all, half a MiB per address.
    QVERIFY(start(server, {"--body-memory", "4"}));
    const QByteArray packed = postRequest(Wire::kCheckPath, QByteArray(1024 * 1024, 'A'));
    std::vector<std::unique_ptr<QTcpSocket>> packers;
    for (int i = 0; i < 5; ++i) {
        packers.push_back(connectFrom("127.0.0.3", server.port()));
        packers.back()->write(packed.chopped(1));
    }
    for (auto& packer : packers) {
        while (packer->bytesToWrite() > 0)
            QVERIFY(packer->waitForBytesWritten(30000));
        QVERIFY(QTest::qWaitFor([&] { return unreadByServer(*packer) == 0; }, 30000));
    }
    const QByteArray good = createBody() + "&PAD=" + QByteArray(256 * 1024, 'B');
    const RawReply reply =
        exchange("127.0.0.1", server.port(), postRequest(Wire::kAccountPath, good));
    QVERIFY2(created(reply), qPrintable(reply.statusLine + '\n' + server.log()));
    QCOMPARE(accounts(server), QStringList{kKey});

    int refused = 0;
    for (auto& packer : packers) {
        packer->write("A");
        const RawReply answer = readReply(*packer);
        QVERIFY(answer.complete);
        refused += answer.status == 503 ? 1 : 0;
    }
    QVERIFY2(refused > 0, qPrintable(server.log()));
}

// The server counts a form's fields and measures their names before it
// splits it; a journal of 100,000 days (some 1.9 MB) is still a form, and
// is refused for its length alone.
void TestServerHttp::formsAreBoundedBeforeSplitting_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("reason");
    QTest::newRow("300,000 empty fields") << QByteArray("a=&").repeated(300000) + createBody()
                                          << QStringLiteral("В запросе больше 16 полей");
    QTest::newRow("a name of 100 bytes")
        << QByteArray(100, 'n') + "=1&" + createBody() << QStringLiteral("Имя поля");
    // Newest first, as the program writes it: "day;level;#day;level#...".
    QString journal;
    journal.reserve(100000 * 14);
    for (int i = 100000 - 1; i >= 0; --i)
        journal += QDate(1900, 1, 1).addDays(i).toString(Qt::ISODate) +
                   (i == 100000 - 1 ? QStringLiteral(";50;#") : QStringLiteral(";50#"));
    journal.chop(1);
    QTest::newRow("a journal of 100,000 days")
        << Wire::journalBody(kKey, journal) << QStringLiteral("В журнале 100000 дней");
}

void TestServerHttp::formsAreBoundedBeforeSplitting()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, reason);
    ServerProcess server;
    QVERIFY(start(server));
    const bool journal = body.startsWith("UID=");
    if (journal)
        QVERIFY(created(sendRaw(server.port(), postRequest(Wire::kAccountPath, createBody()))));
    const std::optional<Wire::Answer> answer = answerOf(
        sendRaw(server.port(), postRequest(journal ? Wire::kCheckPath : Wire::kAccountPath, body)));
    QVERIFY(answer && answer->isError);
    QVERIFY2(answer->text.contains(reason), qPrintable(answer->text));
    QCOMPARE(accounts(server), journal ? QStringList{kKey} : QStringList());
}

// Only the script's exact path runs the script: a NUL, escaped or raw, or an
// escaped slash is another path, and the account stays.
void TestServerHttp::pathMustEqualTheScript_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("%00 after the script") << QByteArray("/scripts/resultreg.php%00x");
    QTest::newRow("%00 at the end") << QByteArray("/scripts/resultreg.php%00");
    QTest::newRow("raw NUL after the script") << QByteArray("/scripts/resultreg.php\0x", 24);
    QTest::newRow("escaped slash") << QByteArray("/scripts%2Fresultreg.php");
    QTest::newRow("escaped letter") << QByteArray("/scripts/resultre%67.php");
}

void TestServerHttp::pathMustEqualTheScript()
{
    QFETCH(QByteArray, path);
    ServerProcess server;
    QVERIFY(start(server));
    QVERIFY(created(sendRaw(server.port(), postRequest(Wire::kAccountPath, createBody()))));
    const RawReply reply = sendRaw(server.port(), postRequest(path, Wire::deleteAccountBody(kKey)));
    QCOMPARE(reply.status, 404);
    QCOMPARE(accounts(server), QStringList{kKey});
}

// A request whose body could be read two ways, or whose length is no
// number, is refused before anything is done with it, with one whole answer.
void TestServerHttp::bodiesThatCannotBeFramedAreRefused_data()
{
    const QByteArray body = Wire::deleteAccountBody(kKey);
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const QByteArray head = "POST " + QByteArray(Wire::kAccountPath) + " HTTP/";
    const QByteArray chunked =
        QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n";
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("two different lengths")
        << head + "1.1\r\nHost: x\r\n" + length + "Content-Length: 3\r\n\r\n" + body << 400;
    QTest::newRow("a length that is no number")
        << head + "1.0\r\nContent-Length: 1x\r\n\r\n" + body << 400;
    QTest::newRow("a length past any number")
        << head + "1.0\r\nContent-Length: 99999999999999999999999\r\n\r\n" + body << 413;
    QTest::newRow("chunked on HTTP/1.0")
        << head + "1.0\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked << 400;
    QTest::newRow("chunked and then gzip")
        << head + "1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + chunked << 400;
    QTest::newRow("a second Transfer-Encoding")
        << head +
               "1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n" +
               chunked
        << 400;
    QTest::newRow("chunked beside a length")
        << head + "1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n" + length + "\r\n" + chunked
        << 400;
}

void TestServerHttp::bodiesThatCannotBeFramedAreRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    ServerProcess server;
    QVERIFY(start(server));
    QVERIFY(created(sendRaw(server.port(), postRequest(Wire::kAccountPath, createBody()))));
    const RawReply reply = sendRaw(server.port(), request);
    QCOMPARE(reply.status, status);
    QVERIFY2(QString::fromUtf8(reply.body).startsWith(QStringLiteral("Ошибка: ")),
             reply.body.constData());
    QCOMPARE(accounts(server), QStringList{kKey});
    // The plain chunked request of HTTP/1.1 still goes through.
    const QByteArray body = Wire::deleteAccountBody(kKey);
    const RawReply plain = sendRaw(
        server.port(), "POST " + QByteArray(Wire::kAccountPath) +
                           " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n");
    QVERIFY2(plain.body.contains("Successful"), plain.body.constData());
    QCOMPARE(accounts(server), QStringList());
}

// A client that connects and waits before it sends: the log's milliseconds
// count from the accept, so they hold most of the wait (the accept may come
// a little after the connect).
void TestServerHttp::logCountsFromTheAccept()
{
    ServerProcess server;
    QVERIFY(start(server));
    const std::unique_ptr<QTcpSocket> client = connectFrom("127.0.0.1", server.port());
    QTest::qWait(1000);
    client->write(getRequest(Wire::kProductPagePath));
    QCOMPARE(readReply(*client).status, 200);
    static const QRegularExpression line(
        QStringLiteral("GET /products/Selvane.htm 200 ([0-9.]+) ms"));
    QRegularExpressionMatch match;
    QVERIFY(QTest::qWaitFor([&] { return (match = line.match(server.log())).hasMatch(); }, 5000));
    QVERIFY2(match.captured(1).toDouble() >= 500, qPrintable(match.captured(0)));
}

// Behind a trusted balancer the log names the client it forwarded for (the
// last address of the last X-Forwarded-For, the one the balancer added);
// anyone else's X-Forwarded-For is only a header.
void TestServerHttp::logNamesTheClient_data()
{
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("forwarded");
    QTest::addColumn<QString>("named");
    QTest::newRow("balancer with one address")
        << QByteArray("127.0.0.5") << QByteArray("X-Forwarded-For: 127.0.0.77\r\n") << "127.0.0.77";
    QTest::newRow("balancer after a forged address")
        << QByteArray("127.0.0.5") << QByteArray("X-Forwarded-For: 10.1.2.3, 127.0.0.78\r\n")
        << "127.0.0.78";
    QTest::newRow("balancer's header after the client's")
        << QByteArray("127.0.0.5")
        << QByteArray("X-Forwarded-For: 10.1.2.3\r\nX-Forwarded-For: 127.0.0.79\r\n")
        << "127.0.0.79";
    QTest::newRow("balancer without the header")
        << QByteArray("127.0.0.5") << QByteArray() << "127.0.0.5";
    QTest::newRow("balancer with no address in it")
        << QByteArray("127.0.0.5") << QByteArray("X-Forwarded-For: unknown\r\n") << "127.0.0.5";
    QTest::newRow("untrusted client's header")
        << QByteArray("127.0.0.6") << QByteArray("X-Forwarded-For: 127.0.0.80\r\n") << "127.0.0.6";
}

void TestServerHttp::logNamesTheClient()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, forwarded);
    QFETCH(QString, named);
    ServerProcess server;
    QVERIFY(start(server, {"--trusted-proxy", "127.0.0.4,127.0.0.5"}));
    QByteArray request = getRequest(Wire::kProductPagePath);
    request.insert(request.size() - 2, forwarded);
    QCOMPARE(exchange(from.constData(), server.port(), request).status, 200);
    QVERIFY2(logged(server, named + QStringLiteral(" GET /products/Selvane.htm 200")),
             qPrintable(server.log()));
}

// Two connections per address: a third from a client is refused with a line
// that names that limit, while a trusted balancer holds as many as it needs.
void TestServerHttp::trustedBalancerIsExemptFromPerAddressLimits()
{
    ServerProcess server;
    QVERIFY(start(server, {"--trusted-proxy", "127.0.0.5", "--connections-per-address", "2",
                           "--body-memory", "4"}));
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (const char* from : {"127.0.0.5", "127.0.0.5", "127.0.0.5", "127.0.0.6", "127.0.0.6"})
        held.push_back(connectFrom(from, server.port()));
    // Through the balancer, a body past one address's share goes through too.
    const QByteArray big = createBody() + "&PAD=" + QByteArray(1024 * 1024, 'B');
    QVERIFY(created(exchange("127.0.0.5", server.port(), postRequest(Wire::kAccountPath, big))));

    const std::unique_ptr<QTcpSocket> third = connectFrom("127.0.0.6", server.port());
    third->write(getRequest(Wire::kProductPagePath));
    QVERIFY(closedWithin(*third, 10000));
    QVERIFY(!readReply(*third).complete);
    QVERIFY2(logged(server, QStringLiteral("refused: connection from 127.0.0.6: the address "
                                           "already holds the 2 connections one address may have")),
             qPrintable(server.log()));
    QVERIFY(!server.log().contains(QStringLiteral("reached connection limit")));
}

// One client opens and drops connections without a word as fast as it can:
// the log gets a few lines a second about it and a count of the rest.
void TestServerHttp::emptyConnectionsDoNotFloodTheLog()
{
    ServerProcess server;
    QVERIFY(start(server));
    constexpr int kConnections = 300;
    for (int i = 0; i < kConnections; ++i) {
        const std::unique_ptr<QTcpSocket> idle = connectFrom("127.0.0.7", server.port());
        idle->abort();
    }
    QVERIFY2(logged(server, QStringLiteral("left out in the last second")),
             qPrintable(server.log()));
    QVERIFY(server.log().count(QStringLiteral("127.0.0.7 without a request")) < kConnections);
    // Another client's lines still come.
    const std::unique_ptr<QTcpSocket> other = connectFrom("127.0.0.8", server.port());
    other->abort();
    QVERIFY(logged(server, QStringLiteral("127.0.0.8 without a request")));
}

// A keep-alive client that closes its side right after its request has
// done nothing wrong: it gets its answer, and its connection goes without a
// line about a broken request.
void TestServerHttp::answeredClientClosingIsNoFault()
{
    ServerProcess server;
    QVERIFY(start(server));
    const std::unique_ptr<QTcpSocket> client = connectFrom("127.0.0.1", server.port());
    client->write(getRequest(Wire::kProductPagePath, "1.1"));
    QVERIFY(client->waitForBytesWritten(5000));
    ::shutdown(int(client->socketDescriptor()), SHUT_WR);
    QCOMPARE(readReply(*client).status, 200);
    QVERIFY(closedWithin(*client, 10000));
    // A later request's line: whatever the watch had to say came before it.
    QCOMPARE(sendRaw(server.port(), getRequest(Wire::kProductPagePath)).status, 200);
    QVERIFY(QTest::qWaitFor([&] { return server.log().count(QStringLiteral("product page")) >= 2; },
                            5000));
    QVERIFY2(!server.log().contains(QStringLiteral("stopped sending")), qPrintable(server.log()));
}

QTEST_MAIN(TestServerHttp)
#include "tst_serverhttp.moc"
