// grab-window WINDOW-ID FILE.png: writes what the X server shows of one window, as a user sees
// it, for the documentation's pictures (screenshots.sh) and for a look at a failed check.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: grab-window WINDOW-ID FILE.png\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (*end != '\0' || window == 0) {
        std::fputs("grab-window: the window id is a number\n", stderr);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[2]);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    if (picture.isNull() || !picture.save(file, "PNG", 9)) {
        std::fprintf(stderr, "grab-window: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
