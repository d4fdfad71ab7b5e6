#include "halvo/app/wait_with_messages.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace halvo::app {
namespace {

// The pauses now running, innermost last. Only the GUI thread touches it.
std::vector<QEventLoop*>& runningPauses() {
    static std::vector<QEventLoop*> loops;
    return loops;
}

} // namespace

void WaitWithMessages(std::uint32_t milliseconds) {
    // A local loop with a precise timer sleeps in the platform's event wait instead of polling,
    // and the timer is monotonic, so the pause is right at any system uptime.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::min<std::uint32_t>(milliseconds, INT32_MAX)));

    auto& loops = runningPauses();
    loops.push_back(&loop);
    loop.exec(QEventLoop::AllEvents);
    loops.erase(std::remove(loops.begin(), loops.end(), &loop), loops.end());
}

void interruptWaits() {
    for (QEventLoop* loop : runningPauses())
        loop->quit();
}

} // namespace halvo::app
