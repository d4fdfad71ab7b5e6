// Input as the platform delivers it: put in the window system's queue and taken from there by
// the event loop. QTest's own functions hand their events over at once, which no user can do
// while the window is busy (a running call holds input back, Escape aside). Qt exports these
// (explicit instantiations in QtGui) but installs their header only with its private headers,
// so the two members the tests use are declared here as Qt 6.4 declares them.
#pragma once

#include <QEvent>
#include <QPointF>
#include <QString>
#include <QWindow>

class QWindowSystemInterface {
public:
    struct AsynchronousDelivery {};
    template <typename Delivery>
    static bool handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                 Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                 Qt::KeyboardModifiers mods = Qt::NoModifier,
                                 Qt::MouseEventSource source = Qt::MouseEventNotSynthesized);
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type type, int key,
                               Qt::KeyboardModifiers mods, const QString& text = QString(),
                               bool autorepeat = false, ushort count = 1);
};
