// Requests per second and latency of the real server under 64 concurrent
// HTTP/1.0 clients, measured with ApacheBench (ab) on loopback.
#include "base/daytext.h"
#include "exchange/wirerequests.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>

namespace {

const QString kKey = QStringLiteral("BE0C4BE0C4BE0C4BE0C4BE0C4BE0C4BE");
const QString kBareKey = QStringLiteral("0000000000000000000000000000BA4E");
const QDateTime kBirthday(QDate(1966, 4, 1), QTime(0, 0));

QByteArray post(quint16 port, const char* path, const QByteArray& body)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(QByteArray("POST ") + path + " HTTP/1.0\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    while (socket.waitForReadyRead(10000) || socket.bytesAvailable())
        answer += socket.readAll();
    return answer;
}

// A year of journal, every day, levels from a 29-day cycle.
QString yearOfJournal()
{
    QList<Wire::JournalDay> rows;
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 365; ++i) {
        const QDate day = today.addDays(-i);
        const int level = 50 + int(48 * std::sin(2 * M_PI * kBirthday.date().daysTo(day) / 29.0));
        rows.append({DayText::format(day), QString::number(level)});
    }
    return Wire::journalText(rows);
}

struct AbResult
{
    QString requestsPerSecond;
    QString p50;
    QString p99;
    QString failed;
};

AbResult runAb(const QString& ab, quint16 port, const char* path, const QString& bodyFile,
               int requests)
{
    QProcess process;
    process.start(ab, {QStringLiteral("-q"), QStringLiteral("-n"), QString::number(requests),
                       QStringLiteral("-c"), QStringLiteral("64"), QStringLiteral("-p"), bodyFile,
                       QStringLiteral("-T"), QStringLiteral("application/x-www-form-urlencoded"),
                       QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)});
    process.waitForFinished(600000);
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const auto grab = [&out](const char* pattern) {
        return QRegularExpression(QLatin1String(pattern), QRegularExpression::MultilineOption)
            .match(out)
            .captured(1);
    };
    AbResult result{grab("^Requests per second:\\s+([\\d.]+)"), grab("^\\s+50%\\s+(\\d+)"),
                    grab("^\\s+99%\\s+(\\d+)"), grab("^Failed requests:\\s+(\\d+)")};
    if (result.requestsPerSecond.isEmpty())
        std::fprintf(stderr, "ab said:\n%s%s\n", qPrintable(out),
                     qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString ab = QStandardPaths::findExecutable(QStringLiteral("ab"));
    if (ab.isEmpty()) {
        std::fprintf(stderr, "ab not found: install apache2-utils\n");
        return 1;
    }
    QTemporaryDir dir;
    QProcess server;
    // The request log goes to a file, as an operator would keep it; a pipe
    // nobody reads would stall the server.
    server.setStandardErrorFile(dir.filePath(QStringLiteral("server.log")));
    server.start(QStringLiteral(SELVANE_SERVER_EXE),
                 {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                  QStringLiteral("--database"), dir.filePath(QStringLiteral("bench.db"))});
    QByteArray line;
    while (!line.contains('\n') && server.waitForReadyRead(10000))
        line += server.readAllStandardOutput();
    const quint16 port = quint16(QRegularExpression(QStringLiteral(":(\\d+)/"))
                                     .match(QString::fromLatin1(line))
                                     .captured(1)
                                     .toUInt());
    if (port == 0) {
        std::fprintf(stderr, "server did not start: %s\n", line.constData());
        return 1;
    }

    const QByteArray accountBody = Wire::createAccountBody(Wire::birthdayText(kBirthday), kKey);
    const QByteArray bareBody = Wire::createAccountBody(Wire::birthdayText(kBirthday), kBareKey);
    const QByteArray checkBody = Wire::journalBody(kKey, yearOfJournal());
    post(port, Wire::kAccountPath, accountBody);
    post(port, Wire::kAccountPath, bareBody);
    const QByteArray first = post(port, Wire::kCheckPath, checkBody);
    if (!first.contains("RESULT=")) {
        std::fprintf(stderr, "check refused: %s\n", first.constData());
        return 1;
    }
    const auto save = [&dir](const char* name, const QByteArray& body) {
        QFile file(dir.filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write(body);
        return file.fileName();
    };

    std::printf("64 concurrent HTTP/1.0 clients (ab), server with its default threads, %d "
                "processors\n",
                QThread::idealThreadCount());
    struct Case
    {
        const char* name;
        const char* path;
        QString file;
        int requests;
    };
    const Case cases[] = {
        {"account request, known, no journal", Wire::kAccountPath, save("bare.txt", bareBody),
         20000},
        {"account request, known, 365-day journal", Wire::kAccountPath,
         save("account.txt", accountBody), 10000},
        {"check of a 365-day journal", Wire::kCheckPath, save("check.txt", checkBody), 3000},
    };
    for (const Case& c : cases) {
        const AbResult r = runAb(ab, port, c.path, c.file, c.requests);
        std::printf("%-40s %6d requests  %9s req/s  p50 %4s ms  p99 %4s ms  failed %s\n", c.name,
                    c.requests, qPrintable(r.requestsPerSecond), qPrintable(r.p50),
                    qPrintable(r.p99), qPrintable(r.failed));
    }
    ::kill(pid_t(server.processId()), SIGTERM);
    server.waitForFinished(10000);
    return 0;
}
