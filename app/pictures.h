// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// The program's pictures are drawn as SVG and rendered here, so no image
// plug-in has to be present where the program runs.
namespace Pictures {

QPixmap render(const QString& resource, const QSize& size);
// The calendar icon of the menu entry, at the sizes window managers ask for.
QIcon programIcon();

} // namespace Pictures
