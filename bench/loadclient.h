// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QList>

// Many HTTP/1.0 clients at once on loopback, as the program connects: a new
// connection per request, each from an address of its own, the answer read
// to the end.
struct LoadResult
{
    int requests = 0;
    int failed = 0;
    double requestsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
};

// Sends requests[i % requests.size()] for i below total, spread over the
// clients; a request fails unless the answer is a 200 whose body contains
// expected.
LoadResult runLoad(quint16 port, const QList<QByteArray>& requests, int total, int clients,
                   const QByteArray& expected);

// A whole POST request for the path.
QByteArray postRequest(const char* path, const QByteArray& body);
