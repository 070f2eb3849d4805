// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "journal/levelbardelegate.h"

#include <QPainter>

void LevelBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The base paint draws only background and selection. With the text cleared and an invalid
    // index it cannot refill the number from the model.
    background.text.clear();
    QStyledItemDelegate::paint(painter, background, QModelIndex());

    // Levels outside 0..100 are drawn at the nearest end.
    const int level = std::clamp(index.data(Qt::DisplayRole).toInt(), 0, 100);
    const QRect frame = option.rect.adjusted(2, 2, -3, -3);
    painter->save();
    painter->setPen(QColor(128, 128, 128));
    painter->setBrush(Qt::white);
    painter->drawRect(frame);
    const QRect inner = frame.adjusted(1, 1, 0, 0);
    // Multiplying before dividing keeps integer precision: an inner width of 200 at level 37 fills
    // 74 pixels.
    painter->fillRect(QRect(inner.topLeft(), QSize(inner.width() * level / 100, inner.height())),
                      QColor(0, 128, 0));
    painter->setPen(Qt::black);
    painter->drawText(frame, Qt::AlignCenter, QStringLiteral("%1%").arg(level));
    painter->restore();
}
