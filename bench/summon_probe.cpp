// Measures, on the X server of $DISPLAY, how fast the resident launcher comes back:
//   summon <window> <runs>   a window of the probe covers the whole screen and holds the focus;
//                            Ctrl+Alt+K is pressed through XTest, and the time from the press of
//                            K to the launcher's window (id <window>) holding the focus above the
//                            cover is taken, <runs> times.
//   fresh <runs>             the yardstick: a bare QWidget created and shown, until the server
//                            has it mapped (viewable), <runs> times.
// Prints one line of JSON: {"ms": [...], "failures": n}. Milliseconds of steady_clock.
#include <QApplication>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// True when `window` is above `other` among the root's children (either may be a frame's child
// when a window manager runs: then the top-level ancestors are compared).
Window topLevel(Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    for (;;) {
        if (!XQueryTree(d, w, &root, &parent, &children, &n))
            return w;
        if (children)
            XFree(children);
        if (parent == root || parent == 0)
            return w;
        w = parent;
    }
}

bool above(Display* d, Window window, Window other)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return false;
    const Window a = topLevel(d, window), b = topLevel(d, other);
    int ia = -1, ib = -1;
    for (unsigned i = 0; i < n; ++i) {
        if (children[i] == a)
            ia = int(i);
        if (children[i] == b)
            ib = int(i);
    }
    if (children)
        XFree(children);
    return ia > ib; // later children are higher
}

bool focusIn(Display* d, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    return focus == window;
}

void printResult(const std::vector<double>& ms, int failures)
{
    std::printf("{\"ms\": [");
    for (std::size_t i = 0; i < ms.size(); ++i)
        std::printf("%s%.4f", i ? ", " : "", ms[i]);
    std::printf("], \"failures\": %d}\n", failures);
}

int summon(Window launcher, int runs)
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 2;
    const int screen = DefaultScreen(d);
    const Window cover =
        XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, unsigned(DisplayWidth(d, screen)),
                            unsigned(DisplayHeight(d, screen)), 0, 0, 0);
    XStoreName(d, cover, "summon probe cover");
    XMapRaised(d, cover);
    XSync(d, False);
    const KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L);
    const KeyCode k = XKeysymToKeycode(d, XK_k);
    std::vector<double> ms;
    int failures = 0;
    const int warmup = 2;
    for (int run = 0; run < runs + warmup; ++run) {
        // The cover in front with the focus, and a moment for the launcher to see it go.
        const auto setUp = Clock::now();
        do {
            XRaiseWindow(d, cover);
            XSetInputFocus(d, cover, RevertToParent, CurrentTime);
            XSync(d, False);
            sleepMs(5);
        } while (!(focusIn(d, cover) && above(d, cover, launcher)) && msSince(setUp) < 2000);
        sleepMs(40);
        XTestFakeKeyEvent(d, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(d, alt, True, CurrentTime);
        XSync(d, False);
        const auto t0 = Clock::now();
        XTestFakeKeyEvent(d, k, True, CurrentTime);
        XFlush(d);
        bool done = false;
        while (!done && msSince(t0) < 2000)
            done = focusIn(d, launcher) && above(d, launcher, cover);
        const double took = msSince(t0);
        XTestFakeKeyEvent(d, k, False, CurrentTime);
        XTestFakeKeyEvent(d, alt, False, CurrentTime);
        XTestFakeKeyEvent(d, ctrl, False, CurrentTime);
        XSync(d, False);
        if (run < warmup)
            continue;
        if (done)
            ms.push_back(took);
        else
            ++failures;
    }
    printResult(ms, failures);
    XCloseDisplay(d);
    return failures == runs ? 1 : 0;
}

int fresh(int argc, char* argv[], int runs)
{
    QApplication app(argc, argv);
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 2;
    std::vector<double> ms;
    int failures = 0;
    const int warmup = 2;
    for (int run = 0; run < runs + warmup; ++run) {
        const auto t0 = Clock::now();
        auto* w = new QWidget;
        w->resize(400, 300);
        w->show();
        const Window id = Window(w->winId());
        bool mapped = false;
        while (!mapped && msSince(t0) < 2000) {
            QCoreApplication::processEvents();
            XWindowAttributes attributes;
            mapped = XGetWindowAttributes(d, id, &attributes) && attributes.map_state == IsViewable;
        }
        const double took = msSince(t0);
        delete w;
        QCoreApplication::processEvents();
        sleepMs(20);
        if (run < warmup)
            continue;
        if (mapped)
            ms.push_back(took);
        else
            ++failures;
    }
    printResult(ms, failures);
    XCloseDisplay(d);
    return failures == runs ? 1 : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "summon") == 0)
        return summon(Window(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "fresh") == 0)
        return fresh(argc, argv, std::atoi(argv[2]));
    std::fprintf(stderr, "usage: kv_summon_probe summon <window> <runs> | fresh <runs>\n");
    return 2;
}
