// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

// The product page in Windows-1251: what the program does, how its journal
// and the theory work, and the version mark "(ver. X.Y.Z.W):" that running
// programs compare with their own. Nothing before the mark spells "ver".
QByteArray productPage(const QString& publishedVersion);
