// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "loadclient.h"

#include <QRegularExpression>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

QByteArray clientAddress(int network, int client)
{
    return "127." + QByteArray::number(network) + ".0." + QByteArray::number(client + 1);
}

QByteArray exchange(quint16 port, const QByteArray& request, const char* from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    bool ok = true;
    // Binding before the connect fixes the source address; a string that does not parse or a bind
    // that fails makes the whole exchange fail.
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ok = ::inet_pton(AF_INET, from, &local.sin_addr) == 1 &&
             ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = ok && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    for (qsizetype sent = 0; ok && sent < request.size();) {
        // send may take only part of the buffer, so the loop resumes from the offset reached;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t n =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        ok = n > 0;
        sent += n;
    }
    QByteArray answer;
    char buffer[16384];
    // Reads until recv returns 0, the peer closing, which ends each HTTP/1.0 answer; a negative
    // return drops what was read.
    for (ssize_t n = 1; ok && n > 0;) {
        n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answer.append(buffer, n);
        ok = n >= 0;
    }
    ::close(fd);
    return ok ? answer : QByteArray();
}

QByteArray postRequest(const char* path, const QByteArray& body)
{
    // HTTP/1.0, so the server closes the connection after its answer, which is where the
    // exchange's read ends.
    return QByteArray("POST ") + path +
           " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

LoadResult runLoad(quint16 port, const QList<QByteArray>& requests, int total, int clients,
                   const QByteArray& expected, int network)
{
    using Clock = std::chrono::steady_clock;
    // Shared counter: each thread takes next++ as its next index, so every index below total is
    // sent exactly once, by whichever thread takes it.
    std::atomic<int> next = 0;
    std::atomic<int> failed = 0;
    const QList<QByteArray> accepted = expected.split('|');
    // A latency list per client, so no two threads append to the same vector.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            const QByteArray from = clientAddress(network, c);
            for (int i = next++; i < total; i = next++) {
                const Clock::time_point sent = Clock::now();
                const QByteArray answer = exchange(port, requests[i % requests.size()],
                                                   network ? from.constData() : nullptr);
                // In "HTTP/1.x 200" the status code occupies bytes 9 to 11.
                const bool good = answer.startsWith("HTTP/1.") && answer.mid(9, 3) == "200" &&
                                  std::any_of(accepted.begin(), accepted.end(),
                                              [&](const QByteArray& a) { return answer.contains(a); });
                if (!good)
                    ++failed;
                // Failed requests are timed too, and count in the percentiles.
                latencies[std::size_t(c)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const std::vector<double>& some : latencies)
        all.insert(all.end(), some.begin(), some.end());
    std::sort(all.begin(), all.end());
    LoadResult result;
    result.requests = total;
    result.failed = failed;
    result.requestsPerSecond = total / seconds;
    if (!all.empty()) {
        result.p50Ms = all[all.size() / 2];
        // The 99th percentile index is size × 99 / 100: 1,000 latencies give index 990; the min
        // keeps it inside the list.
        result.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return result;
}

Instance::Instance(const QString& program, const QString& database, const QString& logFile,
                   const QStringList& options)
{
    m_process.setStandardErrorFile(logFile);
    // Port 0 lets the system pick the port, which the server's first output line reports.
    m_process.start(program,
                    QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--database"), database} +
                        options);
    QByteArray line;
    // Waits for a whole first line, giving up after 15 s without new output.
    while (!line.contains('\n') && m_process.waitForReadyRead(15000))
        line += m_process.readAllStandardOutput();
    m_port = quint16(QRegularExpression(QStringLiteral(":(\\d+)/"))
                         .match(QString::fromLatin1(line))
                         .captured(1)
                         .toUInt());
}

Instance::~Instance()
{
    // SIGTERM, then up to 15 s for the process to exit.
    m_process.terminate();
    m_process.waitForFinished(15000);
}
