// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "base/apperror.h"
#include "theory/theory.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// A command line that cannot be used: the message names the option.
class UsageError : public AppError
{
public:
    using AppError::AppError;
};

struct ServerOptions
{
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8290;
    QString database;
    Theory::PeriodRange periods;
    QString publishedVersion;
    unsigned threads = 4;
    unsigned timeoutSeconds = 30;
    unsigned requestDeadlineSeconds = 30;
    unsigned connectionsPerAddress = 128;
    unsigned bodyMemoryMiB = 64;
    unsigned checkThreads = 1;
    unsigned checkQueue = 256;
    QList<QHostAddress> trustedProxies;
    // Where Prometheus reads the metrics (GET /metrics); off when not given.
    bool metrics = false;
    QHostAddress metricsAddress = QHostAddress::LocalHost;
    quint16 metricsPort = 0;
    // Create or migrate the schema, then exit.
    bool migrate = false;
    // Processor seconds per minute a client address may take; 0: no limit.
    double clientCpuPerMinute = 3;
};

namespace ServerCommandLine {

// The options, their help texts and the program description.
void describe(QCommandLineParser& parser);
// Parses the command line and gives its values; --help and --version print
// and exit 0. Throws UsageError naming the first option it cannot use, an
// unknown one among them.
ServerOptions read(QCommandLineParser& parser, const QStringList& arguments);
// The database when none is given: selvane-server.db in the user's data folder.
QString defaultDatabase();

} // namespace ServerCommandLine
