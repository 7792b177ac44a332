// Measures, on the X server of $DISPLAY, how long a program takes from its start until its first
// window is mapped:
//   time <program> [arguments...]   starts it, waits for the server to map a top-level window of
//                                   that process (_NET_WM_PID), prints the milliseconds and ends
//                                   the program with SIGTERM, waiting for it.
//   bare <file>                     the yardstick: a bare Qt window with one QPlainTextEdit
//                                   holding <file>, as any window that shows a clips file must.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long windowPid(Display* d, Window w)
{
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

int timeStart(char* argv[])
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const Clock::time_point t0 = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    double ms = -1;
    while (ms < 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == MapNotify && windowPid(d, event.xmap.window) == child)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before it showed a window\n", argv[0]);
            return 1;
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::printf("%.3f\n", ms);
    XCloseDisplay(d);
    return 0;
}

int bare(int argc, char* argv[], const char* file)
{
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QPlainTextEdit(&window);
    layout->addWidget(edit);
    window.resize(1000, 694);
    QFile f(QString::fromLocal8Bit(file));
    if (f.open(QIODevice::ReadOnly))
        edit->setPlainText(QString::fromUtf8(f.readAll()));
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "time") == 0)
        return timeStart(argv + 2);
    if (argc == 3 && std::strcmp(argv[1], "bare") == 0)
        return bare(argc, argv, argv[2]);
    std::fprintf(stderr, "usage: kv_start_probe time <program> [arguments...] | bare <file>\n");
    return 2;
}
