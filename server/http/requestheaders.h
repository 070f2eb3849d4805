// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

struct MHD_Connection;

// What the HTTP library hands over of a request, read back exactly.
namespace RequestHeaders {

// The method as sent. The library hands it over as a C string, which would
// read "POST\0XYZ" as POST; it ends where the path begins, one blank before.
QByteArray exactMethod(const char* method, const char* url);
// The path as sent, up to the blank before the version: a NUL in it (raw,
// or where the library cut off a query) stays, so "/a\0b" is not "/a".
QByteArray exactPath(const char* url, const char* version);

// Why the request's body cannot be framed safely, in Russian for the client;
// empty when it can: two different Content-Length values, Transfer-Encoding
// on HTTP/1.0, beside Content-Length, or other than "chunked" alone.
QString framingProblem(MHD_Connection* connection, const char* version);

// The client a trusted balancer names: the last entry of the last
// X-Forwarded-For (the one the balancer itself appended); the peer when
// there is none or it is no address.
QHostAddress forwardedClient(MHD_Connection* connection, const QHostAddress& peer);

// A whole answer to a Content-Length that is no number (400) or past any
// (413), closing the connection.
QByteArray badLengthAnswer(bool tooLarge);

} // namespace RequestHeaders
