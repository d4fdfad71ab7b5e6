#include "offscreen_app.h"

#include <QApplication>
#include <QCoreApplication>

namespace halvo::fuzz {

void ensureOffscreenApp() {
    static int argc = 1;
    static char name[] = "halvo-fuzz";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never freed: the fuzzing process ends with exit() from libFuzzer, after which Qt would
    // tear down against already destroyed statics.
    new QApplication(argc, argv);
}

PostedEventsDelivered::~PostedEventsDelivered() {
    QCoreApplication::sendPostedEvents();
}

} // namespace halvo::fuzz
