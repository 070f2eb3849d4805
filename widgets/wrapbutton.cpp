// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "widgets/wrapbutton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

void WrapButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    // The style draws the bevel, frame and focus from this option; with the text cleared it draws
    // no one-line caption under the wrapped text.
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    // The wrapped caption is laid out in the style's contents area inset by 2 pixels on each side,
    // keeping it off the frame.
    const QRect textRect = style()
                               ->subElementRect(QStyle::SE_PushButtonContents, &option, this)
                               .adjusted(2, 2, -2, -2);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, text());
}
