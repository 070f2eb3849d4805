// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QProxyStyle>

// Group boxes framed the way the window was laid out: the frame's top edge
// runs through the middle of the caption, or along the box's very top when
// there is none, so controls placed by their positions sit inside the frame.
// The frame is the classic etched line; the caption interrupts it.
class GroupFrameStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // Where the caption starts, from the box's left edge.
    static constexpr int CaptionIndent = 8;

    using QProxyStyle::QProxyStyle;

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};
