#include "off_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace halvo::app {
namespace {

// Keyboard and mouse input that reaches a window while the work runs is kept and, once it is
// done, handed back to the window system's queue, so that it arrives as if just made, in the
// order it was made. Everything else is delivered at once: repaints, timers, and the window
// manager's request to close the window, which Qt would otherwise hold back with the input
// (it counts as input) until the work ended.
class HeldInput : public QObject {
public:
    HeldInput(std::function<void()> onEscape, std::function<bool(const QWindow*)> takesInput)
        : FOnEscape(std::move(onEscape)), FTakesInput(std::move(takesInput)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~HeldInput() override { QCoreApplication::instance()->removeEventFilter(this); }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    void giveBack() {
        QCoreApplication::instance()->removeEventFilter(this);
        for (const Held& held : FHeld) {
            if (held.window)
                replay(held.window, *held.event);
        }
        FHeld.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            if (inWindowThatTakesInput(watched))
                return false;
            // Taken by the focus widget: no shortcut fires now; the key itself is kept below
            // and tries its shortcut again when it is given back.
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (watched->isWindowType() && FOnEscape && isPlainEscape(*event)) {
                // The one key that is for now: it stops the work rather than waiting for it.
                if (event->type() == QEvent::KeyPress)
                    FOnEscape();
                return true;
            }
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            if (!watched->isWindowType() || takesInput(static_cast<QWindow*>(watched)))
                return false;
            FHeld.push_back(
                {static_cast<QWindow*>(watched), std::unique_ptr<QEvent>(event->clone())});
            return true;
        case QEvent::MouseButtonDblClick:
            // Made again from the presses when they are given back.
            return watched->isWindowType() && !takesInput(static_cast<QWindow*>(watched));
        default:
            return false;
        }
    }

private:
    bool takesInput(const QWindow* window) const { return FTakesInput && FTakesInput(window); }

    // A shortcut goes to the focus widget, not to a window.
    bool inWindowThatTakesInput(QObject* watched) const {
        const auto* widget = qobject_cast<QWidget*>(watched);
        return widget && takesInput(widget->window()->windowHandle());
    }

    static bool isPlainEscape(const QEvent& event) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        return key.key() == Qt::Key_Escape &&
               (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    }

    static void replay(QWindow* window, const QEvent& event) {
        switch (event.type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto& key = static_cast<const QKeyEvent&>(event);
            QWindowSystemInterface::handleExtendedKeyEvent(
                window, key.timestamp(), key.type(), key.key(), key.modifiers(),
                key.nativeScanCode(), key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                key.isAutoRepeat(), static_cast<ushort>(key.count()));
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto& mouse = static_cast<const QMouseEvent&>(event);
            QWindowSystemInterface::handleMouseEvent(
                window, mouse.timestamp(), mouse.position(), mouse.globalPosition(),
                mouse.buttons(), mouse.button(), mouse.type(), mouse.modifiers(), mouse.source());
            break;
        }
        case QEvent::Wheel: {
            const auto& wheel = static_cast<const QWheelEvent&>(event);
            QWindowSystemInterface::handleWheelEvent(
                window, wheel.timestamp(), wheel.position(), wheel.globalPosition(),
                wheel.pixelDelta(), wheel.angleDelta(), wheel.modifiers(), wheel.phase(),
                wheel.source(), wheel.inverted());
            break;
        }
        default:
            break;
        }
    }

    struct Held {
        QPointer<QWindow> window;
        std::unique_ptr<QEvent> event;
    };
    std::function<void()> FOnEscape;
    std::function<bool(const QWindow*)> FTakesInput;
    std::vector<Held> FHeld;
};

} // namespace

void runOffGuiThread(const std::function<void()>& work, const std::function<void()>& onEscape,
                     const std::function<bool(const QWindow*)>& takesInput) {
    // The worker's last act is to say it is done and wake the GUI thread's dispatcher (whose
    // wakeUp is thread-safe). A wake-up that comes before the wait begins is not lost: the
    // next wait returns at once.
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    std::atomic<bool> done{false};
    std::exception_ptr failure;

    std::thread worker([&work, &failure, &done, dispatcher] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        dispatcher->wakeUp();
    });

    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable())
                thread.join();
        }
    } joiner{worker};

    // processEvents rather than a nested QEventLoop: exec() returns at once, without waiting,
    // once the application has been asked to quit, and the request must still be waited for.
    HeldInput held(onEscape, takesInput);
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    held.giveBack();

    // The input kept back above is still queued; make sure the loop that takes over looks at
    // it instead of sleeping until the next event.
    dispatcher->wakeUp();

    if (failure)
        std::rethrow_exception(failure);
}

} // namespace halvo::app
