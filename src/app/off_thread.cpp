#include "off_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <exception>
#include <thread>

namespace halvo::app {

void runOffGuiThread(const std::function<void()>& work) {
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
    while (!done.load(std::memory_order_acquire)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    }
    worker.join();

    // The input kept back above is still queued; make sure the loop that takes over looks at
    // it instead of sleeping until the next event.
    dispatcher->wakeUp();

    if (failure)
        std::rethrow_exception(failure);
}

} // namespace halvo::app
