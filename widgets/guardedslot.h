// SPDX-FileCopyrightText: 2026 The Selvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "widgets/messages.h"

#include <QObject>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

// A handler that a control, a timer or a reply calls, run through
// Messages::guarded: an exception it lets escape is shown by the general error
// display and ends only that handler. Exceptions must not unwind through Qt's
// frames, so every such handler is connected through this at the connect site.
template <typename Handler> class GuardedSlot
{
public:
    explicit GuardedSlot(Handler handler) : m_handler(std::move(handler)) {}

    // Constrained, so that Qt can tell how many of a signal's arguments the
    // handler takes.
    template <typename... Args>
    requires std::invocable<const Handler&, Args...>
    void operator()(Args&&... args) const
    {
        Messages::guarded([&] { std::invoke(m_handler, std::forward<Args>(args)...); });
    }

private:
    Handler m_handler;
};

// A function or lambda, guarded.
template <typename Handler>
requires(!std::is_member_function_pointer_v<Handler>)
    GuardedSlot<Handler> guardedSlot(Handler handler)
{
    return GuardedSlot<Handler>(std::move(handler));
}

// A receiver's member function, guarded.
template <typename Receiver, typename Slot>
requires std::is_member_function_pointer_v<Slot>
auto guardedSlot(Receiver* receiver, Slot slot)
{
    return guardedSlot([ receiver, slot ]<typename... Args>(
        Args && ... args) requires std::invocable<Slot, Receiver*, Args...> {
        std::invoke(slot, receiver, std::forward<Args>(args)...);
    });
}

// QObject::connect with the handler guarded; the receiver is the context that
// ends the connection, as with a plain connect.
template <typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, Receiver* receiver,
                                       Slot slot, Qt::ConnectionType type = Qt::AutoConnection)
{
    if constexpr (std::is_member_function_pointer_v<Slot>)
        return QObject::connect(sender, signal, receiver, guardedSlot(receiver, slot), type);
    else
        return QObject::connect(sender, signal, receiver, guardedSlot(std::move(slot)), type);
}
