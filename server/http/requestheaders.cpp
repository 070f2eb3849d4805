// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "server/http/requestheaders.h"

#include <QList>
#include <cstdint>
#include <cstring>
#include <microhttpd.h>

namespace RequestHeaders {

namespace {

// Every value of the header, in the order sent.
QList<QByteArray> valuesOf(MHD_Connection* connection, const char* name)
{
    // Bundles the name sought with the results, because the C callback receives only one void
    // pointer.
    struct Search
    {
        const char* name;
        QList<QByteArray> values;
    } search{name, {}};
    // The captureless lambda converts to the C function pointer the library needs; it is called
    // once per header, matches names case-insensitively, and keeps going by returning MHD_YES.
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
            auto* s = static_cast<Search*>(cls);
            if (key && value && qstricmp(key, s->name) == 0)
                s->values.append(QByteArray(value).trimmed());
            return MHD_YES;
        },
        &search);
    return search.values;
}

} // namespace

QByteArray exactMethod(const char* method, const char* url)
{
    const std::size_t length = std::strlen(method);
    // A method "POST" of length 4 has its path at method + 5; any other distance means a NUL
    // inside the method, and the added '\0' makes the result differ from the plain method name.
    if (url != method + length + 1)
        return QByteArray(method, qsizetype(length)) + '\0';
    return QByteArray(method, qsizetype(length));
}

QByteArray exactPath(const char* url, const char* version)
{
    // The version follows the path in the library's line buffer, after the
    // blank it turned into a NUL; an absent version is a string elsewhere.
    const auto from = reinterpret_cast<std::uintptr_t>(url);
    const auto to = reinterpret_cast<std::uintptr_t>(version);
    const std::size_t length = std::strlen(url);
    // Example: a url at 1000 holding "/a", a NUL, then "b", with version at 1005, gives a length
    // of 1005 - 1000 - 1 = 4, so all four bytes are kept.
    if (*version != '\0' && to > from + length && to - from < 1024 * 1024)
        return QByteArray(url, qsizetype(to - from - 1));
    return QByteArray(url, qsizetype(length));
}

QString framingProblem(MHD_Connection* connection, const char* version)
{
    const QList<QByteArray> lengths = valuesOf(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
    for (const QByteArray& length : lengths) {
        // Each value is compared with the first, so repeats of the same value pass.
        if (length != lengths.constFirst())
            return QStringLiteral("в запросе два заголовка Content-Length с разными значениями.");
    }
    const QList<QByteArray> codings = valuesOf(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    // With no Transfer-Encoding, the Content-Length check above is the only rule.
    if (codings.isEmpty())
        return {};
    if (std::strcmp(version, MHD_HTTP_VERSION_1_1) != 0)
        return QStringLiteral("заголовок Transfer-Encoding допустим только в запросе HTTP/1.1.");
    if (!lengths.isEmpty())
        return QStringLiteral("в запросе есть и Content-Length, и Transfer-Encoding.");
    // Two Transfer-Encoding lines are refused even if both say chunked, and a single list such as
    // "gzip, chunked" fails too; the comparison ignores case.
    if (codings.size() != 1 || codings.constFirst().toLower() != "chunked")
        return QStringLiteral("сервер принимает только Transfer-Encoding: chunked.");
    return {};
}

QHostAddress forwardedClient(MHD_Connection* connection, const QHostAddress& peer)
{
    const QList<QByteArray> forwarded = valuesOf(connection, "X-Forwarded-For");
    if (forwarded.isEmpty())
        return peer;
    const QByteArray last = forwarded.constLast().split(',').constLast().trimmed();
    QHostAddress client;
    if (!client.setAddress(QString::fromLatin1(last)))
        return peer;
    return client;
}

QByteArray badLengthAnswer(bool tooLarge)
{
    const QByteArray text =
        (tooLarge ? QStringLiteral("Ошибка: длина в заголовке Content-Length больше, чем сервер "
                                   "принимает.")
                  : QStringLiteral("Ошибка: в заголовке Content-Length не число."))
            .toUtf8();
    // Content-Length counts UTF-8 bytes, not characters, which matters for the Cyrillic text.
    return QByteArray(tooLarge ? "HTTP/1.1 413 Content Too Large" : "HTTP/1.1 400 Bad Request") +
           "\r\nConnection: close\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(text.size()) + "\r\n\r\n" + text;
}

} // namespace RequestHeaders
