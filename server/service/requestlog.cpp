// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/service/requestlog.h"

#include "server/http/httpdaemon.h"
#include "server/service/exchangeservice.h"

#include <QDateTime>
#include <chrono>

namespace RequestLog {

namespace {

QByteArray timestamp()
{
    // Local time in ISO form, as Latin-1 bytes, so it can be joined with the rest of the line.
    return QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1();
}

} // namespace

void writeLine(std::FILE* stream, const QByteArray& line)
{
    // The whole line goes to stdio in one call and is flushed at once, so it is not held in a
    // buffer where a later line could join it.
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stream);
    std::fflush(stream);
}

QByteArray printable(QByteArray text, qsizetype length, bool blanks)
{
    // The text is cut first and cleaned after. Each byte below 0x21 or above 0x7e becomes '?'; a
    // space is kept only when blanks is set. With the defaults, "/a b\n" becomes "/a?b?".
    text.truncate(length);
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x21 && !(blanks && u == 0x20)) || u > 0x7e)
            c = '?';
    }
    return text;
}

void request(const HttpRequest& request, const HttpResponse& response, const Reply& reply)
{
    using namespace std::chrono;
    // Measured in microseconds and shown as milliseconds with one decimal: 12,345 µs is written
    // "12.3 ms".
    const auto elapsed = duration_cast<microseconds>(steady_clock::now() - request.started);
    const QByteArray client =
        request.client.isNull() ? QByteArray("?") : request.client.toString().toLatin1();
    QByteArray line = timestamp() + ' ' + client + ' ' + printable(request.method) + ' ' +
                      printable(request.path) + ' ' + QByteArray::number(response.status) + ' ' +
                      QByteArray::number(elapsed.count() / 1000.0, 'f', 1) + " ms";
    if (!reply.account.isEmpty())
        line += " uid=" + reply.account.toLatin1();
    line += ' ' + reply.outcome + '\n';
    writeLine(stderr, line);
}

void note(const QByteArray& line)
{
    // Notes keep their spaces and may run to 400 bytes, twice the default.
    writeLine(stderr, timestamp() + ' ' + printable(line, 400, true) + '\n');
}

} // namespace RequestLog
