// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#include "widgets/groupframestyle.h"

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <qdrawutil.h>

// A group box with a caption gets a frame that starts half a text line down, so the frame's top
// line runs through the caption's middle. For example, a font 14 pixels high starts the frame 7
// pixels down. Without a caption, the frame fills the whole rectangle.
QRect GroupFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                      SubControl subControl, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    if (subControl == SC_GroupBoxFrame) {
        const int top = box->text.isEmpty() ? 0 : box->fontMetrics.height() / 2;
        return option->rect.adjusted(0, top, 0, 0);
    }
    if (subControl == SC_GroupBoxLabel && !box->text.isEmpty()) {
        QRect caption = QProxyStyle::subControlRect(control, option, subControl, widget);
        // The caption keeps the base style's size but sits at the very top, CaptionIndent pixels
        // in from the left edge.
        caption.moveTopLeft(option->rect.topLeft() + QPoint(CaptionIndent, 0));
        return caption;
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

void GroupFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    // Only captioned group boxes whose label is to be drawn take the two-pass path below.
    // Everything else is drawn by the base style.
    if (control != CC_GroupBox || !box || box->text.isEmpty() ||
        !(box->subControls & SC_GroupBoxLabel)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The frame first, then the caption on a patch of background over its line.
    QStyleOptionGroupBox frame(*box);
    frame.subControls &= ~SC_GroupBoxLabel;
    QProxyStyle::drawComplexControl(control, &frame, painter, widget);
    const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);
    // The window-coloured patch reaches 2 pixels left of the caption, so the frame line stops
    // short of its first letter.
    painter->fillRect(caption.adjusted(-2, 0, 0, 0), option->palette.window());
    QStyleOptionGroupBox label(*box);
    label.subControls = SC_GroupBoxLabel;
    QProxyStyle::drawComplexControl(control, &label, painter, widget);
}

void GroupFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const
{
    // The base style would move the frame down by a margin of its own; this
    // one is drawn exactly where the frame's rectangle says.
    if (element == PE_FrameGroupBox) {
        // The frame is drawn as sunken one-pixel shade lines with no middle line.
        qDrawShadeRect(painter, option->rect, option->palette, true, 1, 0);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
