// The program's start-up path with a probe on the main window's first paint: prints "painted"
// once the window has painted for the first time, then, with --idle MS, stays idle for MS
// milliseconds and prints the processor time it used meanwhile. Used by e2e_bench.
#include "halvo/app/application.h"
#include "halvo/app/main_form.h"

#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

double cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(int idleMs) : FIdleMs(idleMs) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            // Report once the paint has been delivered, not before it runs.
            QTimer::singleShot(0, this, [this] {
                std::printf("painted\n");
                std::fflush(stdout);
                const double before = cpuMilliseconds();
                QTimer::singleShot(FIdleMs, this, [before] {
                    std::printf("idle_cpu_ms %.1f\n", cpuMilliseconds() - before);
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int FIdleMs;
    bool FSeen = false;
};

} // namespace

int main(int argc, char** argv) {
    int idleMs = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--idle") == 0)
            idleMs = std::stoi(argv[i + 1]);

    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    halvo::app::TApplication app(argc, argv);
    halvo::app::setUpApplication();
    halvo::app::TForm1 form;
    FirstPaint probe(idleMs);
    form.installEventFilter(&probe);
    form.show();
    return QApplication::exec();
}
