// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

// The pictures live in the static program library, whose resources must be
// registered by hand; this has to stand outside any namespace.
static void registerPictures()
{
    Q_INIT_RESOURCE(resources);
}

namespace Pictures {

QPixmap render(const QString& resource, const QSize& size)
{
    registerPictures();
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(resource).render(&painter);
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(render(QStringLiteral(":/pictures/selvane.svg"), QSize(side, side)));
    return icon;
}

} // namespace Pictures
