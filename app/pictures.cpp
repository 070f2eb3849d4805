// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "app/pictures.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <algorithm>
#include <iterator>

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

namespace {

// The program icon, rendered from its SVG at a size only when something asks
// for that size, and then kept: nothing is drawn before the first frame
// unless the platform wants the icon then.
class ProgramIconEngine : public QIconEngine
{
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        const QSize side = nearestSize(size);
        auto found = m_rendered.constFind(sizeKey(side));
        if (found == m_rendered.cend())
            found = m_rendered.insert(sizeKey(side),
                                      render(QStringLiteral(":/pictures/selvane.svg"), side));
        QPixmap pixmap = *found;
        if (side != size)
            pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // A disabled or selected icon as an icon made of plain pixmaps shows it.
        if (mode != QIcon::Normal && qobject_cast<QApplication*>(QCoreApplication::instance())) {
            QStyleOption option;
            option.palette = QApplication::palette();
            return QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
        }
        return pixmap;
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return nearestSize(size).boundedTo(size);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int side : kSides)
            sizes << QSize(side, side);
        return sizes;
    }
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("SelvaneProgramIcon"); }

private:
    static constexpr int kSides[] = {16, 22, 24, 32, 48, 64, 128};

    // The smallest of the sizes window managers ask for that covers the
    // request, as an icon with those pixmaps would choose.
    static QSize nearestSize(const QSize& size)
    {
        const int wanted = std::max(size.width(), size.height());
        for (int side : kSides)
            if (side >= wanted)
                return QSize(side, side);
        return QSize(kSides[std::size(kSides) - 1], kSides[std::size(kSides) - 1]);
    }
    static quint64 sizeKey(const QSize& size)
    {
        return (quint64(quint32(size.width())) << 32) | quint32(size.height());
    }

    QHash<quint64, QPixmap> m_rendered;
};

} // namespace

QIcon programIcon()
{
    return QIcon(new ProgramIconEngine);
}

} // namespace Pictures
