// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

// Runs a piece of set-up the first time a widget is shown, just before it is
// painted, and never again: what a page the window does not open on needs
// (long texts laid out, pictures rendered) then costs nothing at start-up.
class FirstShow : public QObject
{
public:
    static void whenShown(QWidget* widget, std::function<void()> setUp)
    {
        if (widget->isVisible()) {
            setUp();
            return;
        }
        widget->installEventFilter(new FirstShow(widget, std::move(setUp)));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            deleteLater();
            const std::function<void()> setUp = std::move(m_setUp);
            setUp();
        }
        return false;
    }

private:
    FirstShow(QWidget* widget, std::function<void()> setUp)
        : QObject(widget), m_setUp(std::move(setUp))
    {
    }

    std::function<void()> m_setUp;
};
