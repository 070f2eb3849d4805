// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <cstdio>

struct HttpRequest;
struct HttpResponse;
struct Reply;

// The server's log on stderr: a line per answered request, and the HTTP
// layer's own notes, each line whole even when requests end side by side.
namespace RequestLog {

// One write per line keeps the lines of parallel requests apart.
void writeLine(std::FILE* stream, const QByteArray& line);
// A text as the log shows it: short, and with no byte that could break the
// line or pass for another request's line.
QByteArray printable(QByteArray text, qsizetype length = 200, bool blanks = false);
// "<time> <client> <method> <path> <status> <ms> ms [uid=...] <outcome>", the
// milliseconds from the request's start (its connection's accept) to the answer.
void request(const HttpRequest& request, const HttpResponse& response, const Reply& reply);
// "<time> <line>" for what the HTTP layer reports.
void note(const QByteArray& line);

} // namespace RequestLog
