// The real game measured from outside. It starts the game program on an X display against the brick
// emulator (and once against the built-in virtual brick), drives it with synthetic mouse and key
// events, and takes every figure from outside the game: the emulator's timestamped log (the ticks
// and the link), the X server (window map, paints, the status box's pixels), and /proc (CPU time
// and peak memory). Beside each figure, its reference: a bare QTimer process with an empty window,
// and a raw pty echo driven by a separate process at the same 75 ms rhythm.
//
// bench/bench_game.sh runs it on a private virtual screen. Figures: docs/PERFORMANCE.md.

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that Qt's headers must not see.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

namespace {

// ---------------------------------------------------------------------------------------------
// Time, figures

// CLOCK_MONOTONIC in milliseconds: the clock of the emulator's log, shared by every process.
double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The figures stay NAN when there are no values; fmt() prints them as "-".
struct Figures {
    size_t n = 0;
    double mean = NAN, p50 = NAN, p99 = NAN, max = NAN, min = NAN;
};

Figures figures(std::vector<double> values)
{
    Figures f;
    f.n = values.size();
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    // Nearest rank, rounded up: of 5 values p50 is index ceil(2.5) - 1 = 2. With fewer than 100
    // values p99 is the largest one, so for small samples it says no more than max.
    const auto at = [&](double q) {
        return values[std::min(values.size() - 1, size_t(std::ceil(q * double(values.size())) - 1))];
    };
    f.mean = sum / double(values.size());
    f.p50 = at(0.5);
    f.p99 = at(0.99);
    f.max = values.back();
    f.min = values.front();
    return f;
}

std::string fmt(double v, int decimals = 1)
{
    if (std::isnan(v))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// Median, then lowest and highest: 10, 12 and 20 give "12 (10-20)".
std::string range(const std::vector<double>& values, int decimals = 0)
{
    if (values.empty())
        return "-";
    const Figures f = figures(values);
    return fmt(f.p50, decimals) + " (" + fmt(f.min, decimals) + "-" + fmt(f.max, decimals) + ")";
}

// ---------------------------------------------------------------------------------------------
// Processes and /proc

struct Child {
    // -1 stands for no process: stop() sets it after reaping, so a second stop() does nothing.
    pid_t pid = -1;
    int out = -1;  // its standard output, when asked for
};

// argv[0] must name the program's file itself, since execv() searches no PATH. The child's
// standard output goes to the pipe or to /dev/null, its error output to /dev/null; a failed fork
// gives pid -1, which stop() accepts.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            bool pipeOut = false)
{
    int fds[2] = {-1, -1};
    // Close-on-exec keeps both ends out of programs spawned later; dup2() below gives the child a
    // copy of the write end without that flag.
    if (pipeOut && pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        const int null = open("/dev/null", O_RDWR);
        dup2(pipeOut ? fds[1] : null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit() leaves the parent's copied stdio buffers and exit handlers alone, which exit()
        // would run a second time in the child.
        _exit(127);
    }
    Child child{pid, -1};
    if (pipeOut) {
        // With this copy open, the parent would not see end-of-file when the child ends.
        close(fds[1]);
        child.out = fds[0];
    }
    return child;
}

// Asks with sig, waits up to 300 * 10 ms = 3 s, then uses SIGKILL. The process is reaped here, so
// its /proc entries are gone afterwards: callers read CPU time and memory first.
void stop(Child& child, int sig = SIGTERM)
{
    if (child.pid <= 0)
        return;
    kill(child.pid, sig);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
            child.pid = -1;
            break;
        }
        usleep(10000);
    }
    if (child.pid > 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        child.pid = -1;
    }
    if (child.out >= 0)
        close(child.out);
    child.out = -1;
}

// Reads byte by byte so that nothing after the newline is taken from the pipe. The 50 ms polls let
// the deadline be checked; on time-out or end-of-file the text so far is returned, possibly empty.
std::string readLine(int fd, int timeoutMs)
{
    std::string line;
    const double end = nowMs() + timeoutMs;
    char c;
    while (nowMs() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

// CPU time of every thread of a process, in nanoseconds (the scheduler's own account).
double cpuNs(pid_t pid)
{
    // The first field of schedstat is the time spent on the CPU. Threads that have ended are no
    // longer listed, so their time is missing from a later sum.
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toDouble();
    }
    return total;
}

// How often the threads of a process went to sleep and were woken: each wait for a timer, a
// reply or an event is one voluntary context switch.
double wakeups(pid_t pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/status"));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // 24 is the length of this key. The line for involuntary switches begins with
            // "nonvoluntary" and so does not match.
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toDouble();
        }
    }
    return total;
}

// A figure of /proc/<pid>/status, in kB.
double statusKb(pid_t pid, const char* field)
{
    // field includes the colon: "VmHWM:" on a line "VmHWM:  51200 kB" gives 51200. A process that
    // is gone gives NAN.
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return NAN;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toDouble();
    }
    return NAN;
}

// Two processes that spin on the two cores, at the game's own priority.
std::vector<Child> startHogs(int count)
{
    std::vector<Child> hogs;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            // volatile keeps the compiler from dropping the loop. The child never leaves it and
            // ends by the SIGKILL in runPhase().
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        hogs.push_back(Child{pid, -1});
    }
    return hogs;
}

// ---------------------------------------------------------------------------------------------
// A log with one "seconds.microseconds text" line per event, read as it grows.

struct Event {
    double ms = 0;
    std::string text;
};

// Reads a log that another process is still writing. Offset, unfinished text and parsed events are
// kept between calls, so each call handles what is new and an event's index stays the same for
// good; callers use such an index as a bookmark for find().
class LogTail {
public:
    explicit LogTail(std::string path = {}) : m_path(std::move(path)) {}

    // The reference stays good across later calls, but it is the live vector: its size grows as
    // lines are read and its elements may move.
    const std::vector<Event>& events()
    {
        readMore();
        return m_events;
    }
    const std::string& path() const { return m_path; }

    // The first event at or after index `from` whose text contains `what`; its index, or -1.
    int find(const std::string& what, size_t from = 0)
    {
        readMore();
        for (size_t i = from; i < m_events.size(); ++i) {
            if (m_events[i].text.find(what) != std::string::npos)
                return int(i);
        }
        return -1;
    }

private:
    void readMore()
    {
        // Opened at first use and tried again on each call while the file does not exist.
        if (m_fd < 0)
            m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        char buffer[65536];
        ssize_t n;
        while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
            m_pending.append(buffer, size_t(n));
        size_t start = 0;
        size_t end;
        // The writer may be halfway through a line, so text after the last newline waits in
        // m_pending for the next read.
        while ((end = m_pending.find('\n', start)) != std::string::npos) {
            const std::string line = m_pending.substr(start, end - start);
            start = end + 1;
            const size_t blank = line.find(' ');
            if (blank == std::string::npos)
                continue;
            // "12.345678 INFO 6" becomes 12345.678 ms and "INFO 6"; strtod() stops at the blank.
            m_events.push_back(Event{std::strtod(line.c_str(), nullptr) * 1e3, line.substr(blank + 1)});
        }
        m_pending.erase(0, start);
    }

    std::string m_path;
    int m_fd = -1;
    std::string m_pending;
    std::vector<Event> m_events;
};

// ---------------------------------------------------------------------------------------------
// The X side: windows as they are made, mapped and painted; synthetic input.

struct XWindowInfo {
    Window id = 0;
    // Times are from nowMs() and NAN until the event was seen.
    double created = NAN;
    double mapped = NAN;
    double firstPaint = NAN;
    int paints = 0;
    std::string title;
    Damage damage = 0;
};

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;  // windows come and go under our feet; a request on a gone one is no fault
}

// Windows are known from events alone, so one that existed before open() is not found, and nothing
// in m_windows changes unless pump() runs. Bench::waitFor() does the pumping.
class XSide {
public:
    bool open()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return false;
        // Xlib's default handler ends the program at the first protocol error.
        XSetErrorHandler(ignoreXError);
        int major = 0, minor = 0, error = 0;
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &error)
            || !XTestQueryExtension(m_display, &error, &error, &major, &minor))
            return false;
        m_root = DefaultRootWindow(m_display);
        // Reports creation, mapping and destruction of the root's direct children. The sync makes
        // sure that the server has this selection before a game is started, so that its first
        // window is not missed.
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        XSync(m_display, False);
        return true;
    }
    int fd() const { return ConnectionNumber(m_display); }

    // Handles every pending event; `onPaint` learns of each paint of a mapped window.
    void pump(const std::function<void(XWindowInfo&)>& onPaint = {})
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            // The moment of handling, not the server's: times are late by as long as the event
            // waited for pump().
            const double t = nowMs();
            if (event.type == CreateNotify && event.xcreatewindow.parent == m_root) {
                XWindowInfo& info = m_windows[event.xcreatewindow.window];
                info.id = event.xcreatewindow.window;
                info.created = t;
                // Made at creation, before the window is mapped, so that the first paint is caught
                // too. This report level sends an event when the damage goes from empty to
                // non-empty.
                info.damage = XDamageCreate(m_display, info.id, XDamageReportNonEmpty);
            } else if (event.type == MapNotify) {
                auto it = m_windows.find(event.xmap.window);
                if (it == m_windows.end())
                    continue;
                it->second.mapped = t;
                it->second.title = titleOf(it->first);
            } else if (event.type == DestroyNotify) {
                m_windows.erase(event.xdestroywindow.window);
            } else if (event.type == m_damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                // Empties the damage region, without which no further event would come for this
                // window. Paints between two subtractions merge, so paints counts events rather
                // than drawing calls.
                XDamageSubtract(m_display, damage->damage, 0, 0);
                auto it = m_windows.find(damage->drawable);
                if (it == m_windows.end() || std::isnan(it->second.mapped))
                    continue;
                if (std::isnan(it->second.firstPaint))
                    it->second.firstPaint = t;
                ++it->second.paints;
                if (onPaint)
                    onPaint(it->second);
            }
        }
    }

    // The most recently created mapped window with this title, made after `since`.
    XWindowInfo* window(const std::string& title, double since)
    {
        // since leaves out windows of earlier starts with the same title. The pointer is into
        // m_windows and stays good until the window is destroyed, so callers look it up again in
        // their loops or copy the id.
        XWindowInfo* found = nullptr;
        // Qt adds " — " and the program's name to a window's title unless they are the same.
        const std::string decorated = title + " \xe2\x80\x94 ";
        for (auto& [id, info] : m_windows) {
            // With the separator in the prefix, "Korvalo" does not match the form "Korvalo-Tbm".
            if ((info.title == title || info.title.rfind(decorated, 0) == 0) && info.created >= since && !std::isnan(info.mapped)
                && (!found || info.created > found->created))
                found = &info;
        }
        return found;
    }

    // Dark pixels in a rectangle of a window, and the right-most column holding one.
    struct Ink {
        int dark = 0;
        int rightMost = -1;
    };
    // The column counts from the rectangle's left edge. A window that cannot be read gives no ink,
    // the same as an empty rectangle.
    Ink ink(Window window, int x, int y, int w, int h)
    {
        Ink result;
        XImage* image = XGetImage(m_display, window, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (!image)
            return result;
        for (int row = 0; row < h; ++row) {
            for (int col = 0; col < w; ++col) {
                const unsigned long p = XGetPixel(image, col, row);
                // Red, green and blue weigh 3, 6 and 1 tenths, with red taken from bits 16 to 23.
                // White gives 255, a grey of 0x60 gives 96 and counts as dark.
                const int luminance = int(((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10;
                if (luminance < 100) {
                    ++result.dark;
                    result.rightMost = std::max(result.rightMost, col);
                }
            }
        }
        XDestroyImage(image);
        return result;
    }

    void click(Window window, int x, int y)
    {
        int rx = 0, ry = 0;
        Window child;
        // XTEST moves the pointer in screen coordinates, so the point inside the window is
        // translated first. The flush sends the requests now instead of leaving them in Xlib's
        // buffer.
        XTranslateCoordinates(m_display, window, m_root, x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(m_display, -1, rx, ry, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }

    // Lower-case letters, digits and blanks: what the default keymap has without a modifier.
    void type(const std::string& text)
    {
        for (char c : text) {
            // XStringToKeysym() goes by names; a letter or digit is its own name, but the blank is
            // called "space".
            const KeySym sym = c == ' ' ? XK_space : XStringToKeysym(std::string(1, c).c_str());
            key(sym);
        }
    }

    void key(KeySym sym)
    {
        // A keycode stands for a physical key, and no modifier is pressed with it: a capital
        // letter would arrive as a small one.
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }

private:
    std::string titleOf(Window window)
    {
        // The UTF-8 title is preferred, the older property is the fallback. The length of 256 is
        // in 32-bit units, so up to 1024 bytes are read.
        for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
            const Atom property = XInternAtom(m_display, name, False);
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, window, property, 0, 256, False, AnyPropertyType, &type,
                                   &format, &count, &after, &data)
                    == Success
                && data) {
                std::string title(reinterpret_cast<char*>(data), count);
                XFree(data);
                if (!title.empty())
                    return title;
            }
        }
        return {};
    }

    Display* m_display = nullptr;
    Window m_root = 0;
    int m_damageEvent = 0;
    std::map<Window, XWindowInfo> m_windows;
};

// ---------------------------------------------------------------------------------------------
// The game's window, in its own pixels: the form is laid out in twips, 15 to a pixel.

struct Box {
    // The centre is where the bench clicks: the Start button gives 40 + 177 / 2 = 128 and 248 + 57
    // / 2 = 276.
    int x, y, w, h;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};
// Fixed positions inside the window. When the game's form changes, these must follow, or clicks
// land elsewhere and the status box is not read.
constexpr Box kTestButton{112, 0, 57, 17};
constexpr Box kStartButton{40, 248, 177, 57};
constexpr Box kName{352, 256, 161, 25};
constexpr Box kStreet{352, 288, 161, 25};
constexpr Box kTown{352, 320, 161, 25};
constexpr Box kStatus{8, 432, 505, 29};
const std::string kFormTitle = "Korvalo-Tbm";
const std::string kBoxTitle = "Korvalo";
const std::string kReferenceTitle = "bench reference";

// ---------------------------------------------------------------------------------------------
// The bench

struct Options {
    std::string binFolder;
    std::string game;  // the game program; by default the one beside this bench
    double runSeconds = 60;
    int starts = 5;
    std::vector<int> entryCounts{0, 32767, 100000};
    qsizetype longLine = 0;  // bytes of one more entry, the file's first line (a list no run makes)
    bool load = false;
    bool startUp = true;
    bool run = true;
    bool virtualBrick = true;
    // -1 leaves the X server's CPU figure as "-".
    pid_t xServer = -1;
};

// Holds the scratch folders, the inotify descriptor and the options that the start-up rounds and
// the measured run share. Each measurement starts its own processes, drives the window through
// XSide, takes its times from the logs and the X events, and stops what it started.
class Bench {
public:
    Bench(Options options, XSide& x) : m_options(std::move(options)), m_x(x) {}

    int main();

private:
    struct Emulator {
        Child child;
        std::string publish;
        LogTail log;
    };
    // NAN marks what a start did not measure, such as probe with the virtual brick; main() leaves
    // those values out of the ranges.
    struct StartUp {
        double window = NAN;     // map, from the start of the process
        double firstPaint = NAN;
        double ok = NAN;         // "Ok" painted in the status box
        double probe = NAN;      // the game's first greeting reaches the emulator
        double sequenceEnd = NAN;
        double hwmKb = NAN;
        double finishFreeze = NAN;  // the finish's tick reply to the first click handled after it
        double idleClick = NAN;     // a click on Test to its first request, the window idle
        std::string box;            // a box that came up during the run: when, and the log's last line
    };

    std::string bin(const char* name) const { return m_options.binFolder + "/" + name; }
    // Runs the X side and `more` until `done` says so or the time is up; false on time-out.
    bool waitFor(const std::function<bool()>& done, double timeoutMs,
                 const std::function<void(XWindowInfo&)>& onPaint = {});
    Emulator startEmulator(const std::string& script, const std::string& name);
    std::string gameFolder(int entries);
    void writeScores(const std::string& folder, int entries);
    StartUp startGame(int entries, bool viaEmulator, bool driveToFinish);
    StartUp startReference();
    bool typeAddressAndStart(Window form);
    void runPhase();
    void localTimeCost();

    Options m_options;
    XSide& m_x;
    QTemporaryDir m_dir{QDir::tempPath() + "/korvalo-bench-XXXXXX"};
    // A memory file system for the game's copies and score lists, so that the disk's speed stays
    // out of the start-up times.
    QTemporaryDir m_shm{"/dev/shm/korvalo-bench-XXXXXX"};
    // Non-blocking, because waitFor() reads it until nothing is left.
    int m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    int m_emulators = 0;
};

bool Bench::waitFor(const std::function<bool()>& done, double timeoutMs,
                    const std::function<void(XWindowInfo&)>& onPaint)
{
    const double end = nowMs() + timeoutMs;
    while (true) {
        // Events are handled and done asked before the time is looked at, so even an expired wait
        // checks once. A done that is always false makes this a pause during which X events are
        // still handled.
        m_x.pump(onPaint);
        if (done())
            return true;
        const double left = end - nowMs();
        if (left <= 0)
            return false;
        // The X connection, and the emulator logs growing (inotify); a fallback tick besides.
        pollfd fds[2] = {{m_x.fd(), POLLIN, 0}, {m_inotify, POLLIN, 0}};
        // Wakes after at most 21 ms, in case done depends on something that neither descriptor
        // reports.
        poll(fds, 2, int(std::min(left, 20.0)) + 1);
        char drain[4096];
        // Unread notifications would make poll() return at once from then on.
        while (read(m_inotify, drain, sizeof drain) > 0) {
        }
    }
}

Bench::Emulator Bench::startEmulator(const std::string& script, const std::string& name)
{
    // The counter gives each emulator its own file names, so one start never reads the log or port
    // of another.
    const std::string base = m_dir.path().toStdString() + "/" + name + std::to_string(++m_emulators);
    QFile file(QString::fromStdString(base + ".script"));
    if (file.open(QIODevice::WriteOnly))
        file.write(script.c_str());
    file.close();
    Emulator emulator;
    emulator.publish = base + ".port";
    const std::string log = base + ".log";
    QFile(QString::fromStdString(log)).open(QIODevice::WriteOnly);  // so inotify can watch it
    inotify_add_watch(m_inotify, log.c_str(), IN_MODIFY);
    emulator.child = spawn({bin("korvalo-brick"), "--publish", emulator.publish, "--log", log,
                            "--log-times", "--script", base + ".script"},
                           {}, true);
    readLine(emulator.child.out, 5000);  // the pty's path: it serves from now on
    emulator.log = LogTail(log);
    return emulator;
}

void Bench::writeScores(const std::string& folder, int entries)
{
    // Scores of 000 and 001 only: a run of a few seconds never beats the last entry, so no
    // congratulation box interrupts the finish. The list holds the file's lines bottom-up.
    QStringList lines;
    lines.reserve(entries);
    for (int i = 0; i < entries; ++i) {
        // The first half gets 000, the rest 001. Four entries are scored 000, 000, 001, 001 and,
        // after the reversal, stand in the file as 001, 001, 000, 000.
        lines << QStringLiteral("%1  Speler%2 Dorpsstraat %3 %4 AB Plaats%5")
                     .arg(i < entries / 2 ? "000" : "001")
                     .arg(i, 6, 10, QLatin1Char('0'))
                     .arg(i % 300 + 1)
                     .arg(1000 + i % 9000)
                     .arg(i % 97);
    }
    std::reverse(lines.begin(), lines.end());
    QSaveFile file(QString::fromStdString(folder + "/Topscore.txt"));
    file.open(QIODevice::WriteOnly);
    if (m_options.longLine > 0)
        file.write("001  " + QByteArray(m_options.longLine, 'x') + "\r\n");
    for (const QString& line : lines)
        file.write(line.toLatin1() + "\r\n");
    file.commit();
}

std::string Bench::gameFolder(int entries)
{
    // One folder for each list size. The program is copied once and reused; the list is removed
    // and written anew, so that each start meets the same one. With 0 entries and no long line
    // there is no list at all.
    const std::string folder = m_shm.path().toStdString() + "/" + std::to_string(entries);
    const std::string game = folder + "/korvalo";
    if (!QFile::exists(QString::fromStdString(game))) {
        QDir().mkpath(QString::fromStdString(folder));
        QFile::copy(QString::fromStdString(m_options.game), QString::fromStdString(game));
    }
    QFile::remove(QString::fromStdString(folder + "/Topscore.txt"));
    if (entries > 0 || m_options.longLine > 0)
        writeScores(folder, entries);
    return folder;
}

bool Bench::typeAddressAndStart(Window form)
{
    const std::pair<Box, const char*> fields[] = {
        {kName, "bench"}, {kStreet, "dorpsstraat 1"}, {kTown, "1234 ergens"}};
    for (const auto& [box, text] : fields) {
        m_x.click(form, box.cx(), box.cy());  // a click empties the box
        m_x.type(text);
    }
    // Gives the game 100 ms to take in the typed text before the Start button is clicked.
    waitFor([] { return false; }, 100);
    m_x.click(form, kStartButton.cx(), kStartButton.cy());
    return true;
}

Bench::StartUp Bench::startGame(int entries, bool viaEmulator, bool driveToFinish)
{
    StartUp result;
    const std::string folder = gameFolder(entries);
    std::optional<Emulator> emulator;
    // A path at which nothing is written: the start with the virtual brick has no emulator to
    // find.
    std::string publish = m_dir.path().toStdString() + "/none.port";
    if (viaEmulator) {
        // 40 ticks on the track, then the finish.
        emulator = startEmulator("poll 50 x40\npoll 130\n", "startup");
        publish = emulator->publish;
    }
    // Taken before the fork, so process creation and loading count as start-up.
    const double t0 = nowMs();
    // Its own settings folder: the track window remembers its place, and the user's settings
    // must stay as they are.
    Child game = spawn({folder + "/korvalo"},
                       {"KORVALO_BRICK_PUBLISH=" + publish, "XDG_CONFIG_HOME=" + folder + "/config"});

    XWindowInfo* form = nullptr;
    auto onPaint = [&](XWindowInfo& window) {
        if (window.title.rfind(kFormTitle, 0) != 0 || !std::isnan(result.ok))
            return;
        // The status box's first text: "Ok" is two letters at its left edge.
        const XSide::Ink ink = m_x.ink(window.id, kStatus.x + 3, kStatus.y + 3, kStatus.w - 6, kStatus.h - 6);
        // The 3-pixel margin keeps the border out. More than 5 dark pixels, none at column 40 or
        // beyond, is read as the short text; a longer message reaches further right.
        if (ink.dark > 5 && ink.rightMost < 40)
            result.ok = nowMs() - t0;
    };
    // form is looked up anew on each round, so it points at a window that still existed at the
    // last look.
    const bool up = waitFor([&] {
        form = m_x.window(kFormTitle, t0);
        return form && !std::isnan(result.ok);
    }, 20000, onPaint);
    if (form) {
        result.window = form->mapped - t0;
        result.firstPaint = form->firstPaint - t0;
    }
    if (!up) {
        std::fprintf(stderr, "bench_game: the game showed no \"Ok\" within 20 s\n");
    } else if (emulator) {
        // The start-up sequence is taken to end with this command. A time-out leaves sequenceEnd
        // at NAN.
        waitFor([&] { return emulator->log.find("senm 2,1,0") >= 0; }, 5000);
        const auto& events = emulator->log.events();
        if (!events.empty())
            result.probe = events.front().ms - t0;
        // find() may read more lines, but events refers to the same vector, so the index fits.
        const int end = emulator->log.find("senm 2,1,0");
        if (end >= 0)
            result.sequenceEnd = events[size_t(end)].ms - t0;
    }

    if (up && emulator && driveToFinish) {
        const Window id = form->id;
        // A click on Test while the window is idle: the latency of a click to its first request.
        std::vector<double> idle;
        for (int i = 0; i < 3; ++i) {
            // The log's length before the click is the bookmark: an INFO 6 from an earlier test is
            // not taken for this one.
            const size_t from = emulator->log.events().size();
            const double clicked = nowMs();
            m_x.click(id, kTestButton.cx(), kTestButton.cy());
            int at = -1;
            waitFor([&] { return (at = emulator->log.find("INFO 6", from)) >= 0; }, 5000);
            if (at >= 0)
                idle.push_back(emulator->log.events()[size_t(at)].ms - clicked);
            // Lets the test reach its LINKA before the next click, which would otherwise not meet
            // an idle window.
            waitFor([&] { return emulator->log.find("LINKA", from) >= 0; }, 5000);
        }
        result.idleClick = figures(idle).p50;

        const size_t before = emulator->log.events().size();
        typeAddressAndStart(id);
        int out = -1;
        waitFor([&] {
            // Return is sent once the box has painted, and for the first box alone; its note then
            // ends up beside the figures in main()'s table.
            if (XWindowInfo* box = m_x.window(kBoxTitle, t0); box && box->paints > 0 && result.box.empty()) {
                // No box belongs in this run: say when it came, so the figures can be judged.
                const auto& events = emulator->log.events();
                const bool started = emulator->log.find("setv", before) >= 0;
                result.box = std::string(started ? "a box during the run" : "a box before the run")
                             + " (last request: " + (events.empty() ? "-" : events.back().text) + ")";
                m_x.key(XK_Return);
            }
            return (out = emulator->log.find("out 1,7", before)) >= 0;
        }, 30000);
        if (out >= 0) {
            // Clicks Test as soon as the finish command is in the log. The click's INFO 6 appears
            // when the game is free to handle it, so the gap from the finish command is how long
            // the finish kept the window busy.
            const size_t from = emulator->log.events().size();
            const double finishMs = emulator->log.events()[size_t(out)].ms;
            m_x.click(id, kTestButton.cx(), kTestButton.cy());
            int at = -1;
            waitFor([&] { return (at = emulator->log.find("INFO 6", from)) >= 0; }, 10000);
            if (at >= 0)
                result.finishFreeze = emulator->log.events()[size_t(at)].ms - finishMs;
            waitFor([&] { return emulator->log.find("LINKA", from) >= 0; }, 5000);
        }
    }
    // Read before stop(), as the figure vanishes with the process.
    result.hwmKb = statusKb(game.pid, "VmHWM:");
    stop(game);
    if (emulator)
        stop(emulator->child);
    return result;
}

Bench::StartUp Bench::startReference()
{
    StartUp result;
    const double t0 = nowMs();
    Child reference = spawn({bin("bench_game"), "--reference-timer"}, {}, true);
    XWindowInfo* window = nullptr;
    waitFor([&] {
        window = m_x.window(kReferenceTitle, t0);
        return window && !std::isnan(window->firstPaint);
    }, 20000);
    if (window) {
        result.window = window->mapped - t0;
        result.firstPaint = window->firstPaint - t0;
    }
    // Lets the reference settle for 300 ms before its peak memory is read.
    waitFor([] { return false; }, 300);
    result.hwmKb = statusKb(reference.pid, "VmHWM:");
    stop(reference);
    return result;
}

void Bench::runPhase()
{
    // 60 s at 75 ms a tick are 800 polls of 50 on the track; the script adds one poll of 130 for
    // the finish.
    const int ticks = int(std::lround(m_options.runSeconds * 1000 / 75));
    std::printf("\n== A run of %.0f s (%d ticks) against the emulator%s ==\n", m_options.runSeconds,
                ticks, m_options.load ? ", two CPU hogs on the two cores" : "");
    std::fflush(stdout);
    Emulator emulator = startEmulator("poll 50 x" + std::to_string(ticks) + "\npoll 130\n", "run");
    const std::string folder = gameFolder(0);
    const double t0 = nowMs();
    Child game = spawn({folder + "/korvalo"}, {"KORVALO_BRICK_PUBLISH=" + emulator.publish,
                                               "XDG_CONFIG_HOME=" + folder + "/config"});
    XWindowInfo* form = nullptr;
    if (!waitFor([&] {
            form = m_x.window(kFormTitle, t0);
            return form && emulator.log.find("senm 2,1,0") >= 0;
        }, 20000)) {
        std::printf("the game did not come up\n");
        stop(game);
        stop(emulator.child);
        return;
    }
    // A copy, because form may point at nothing once the window is destroyed.
    const Window formId = form->id;

    // The references, at the same time and under the same load: the bare timer process, and
    // the pty echo with its client.
    const std::string echoLog = m_dir.path().toStdString() + "/echo.log";
    // The log must exist before the watch is set, and the reference processes open it without
    // creating it.
    QFile(QString::fromStdString(echoLog)).open(QIODevice::WriteOnly);
    inotify_add_watch(m_inotify, echoLog.c_str(), IN_MODIFY);
    Child echo = spawn({bin("bench_game"), "--reference-echo", echoLog}, {}, true);
    // The echo prints the path of its pty once it is ready; the client needs it to connect.
    const std::string pty = readLine(echo.out, 5000);
    const std::string clientLog = m_dir.path().toStdString() + "/client.log";
    QFile(QString::fromStdString(clientLog)).open(QIODevice::WriteOnly);
    inotify_add_watch(m_inotify, clientLog.c_str(), IN_MODIFY);
    Child client = spawn({bin("bench_game"), "--reference-client", pty, clientLog});
    const std::string timerLog = m_dir.path().toStdString() + "/timer.log";
    QFile(QString::fromStdString(timerLog)).open(QIODevice::WriteOnly);
    inotify_add_watch(m_inotify, timerLog.c_str(), IN_MODIFY);
    Child timer = spawn({bin("bench_game"), "--reference-timer", timerLog});
    LogTail echoTail(echoLog);
    LogTail timerTail(timerLog);
    LogTail clientTail(clientLog);

    // Started last, so the load does not slow the start of the game and the references.
    std::vector<Child> hogs = m_options.load ? startHogs(2) : std::vector<Child>{};
    const size_t before = emulator.log.events().size();
    typeAddressAndStart(formId);

    // CPU is counted from the first drive command to the finish command.
    struct Cpu {
        // Running totals since each process began; the figures come from the difference between
        // two samples.
        double game = 0, timer = 0, echo = 0, client = 0, xserver = 0;
        double gameWakes = 0, timerWakes = 0, clientWakes = 0;
    } cpuStart, cpuEnd;
    auto sample = [&](Cpu& cpu) {
        cpu.game = cpuNs(game.pid);
        cpu.timer = cpuNs(timer.pid);
        cpu.echo = cpuNs(echo.pid);
        cpu.client = cpuNs(client.pid);
        cpu.xserver = m_options.xServer > 0 ? cpuNs(m_options.xServer) : NAN;
        cpu.gameWakes = wakeups(game.pid);
        cpu.timerWakes = wakeups(timer.pid);
        cpu.clientWakes = wakeups(client.pid);
    };
    int first = -1;
    waitFor([&] { return (first = emulator.log.find("setv", before)) >= 0; }, 10000);
    sample(cpuStart);
    const double startMs = nowMs();
    int boxes = 0;
    int out = -1;
    double lastNote = nowMs();
    waitFor([&] {
        // A box means a failed tick whose brick check failed too: the run would stand still.
        if (XWindowInfo* box = m_x.window(kBoxTitle, startMs); box && box->paints > 0) {
            ++boxes;
            m_x.key(XK_Return);
            // Renamed in XSide's own record, so window() no longer finds this box and it is
            // counted once even if it stays up for a few rounds.
            box->title = "(dismissed)";
        }
        if (nowMs() - lastNote > 60000) {
            lastNote = nowMs();
            std::printf("  ... %.0f s\n", (lastNote - startMs) / 1000);
            std::fflush(stdout);
        }
        // Gives up after one and a half times the run plus 30 s: 120 s for a run of 60 s.
        return (out = emulator.log.find("out 1,7", before)) >= 0;
    }, m_options.runSeconds * 1000 * 1.5 + 30000);
    // Taken before anything is stopped, since a stopped process has no totals left to read.
    sample(cpuEnd);
    const double endMs = nowMs();
    for (Child& hog : hogs)
        stop(hog, SIGKILL);
    const double hwm = statusKb(game.pid, "VmHWM:");
    stop(timer);
    stop(client);
    stop(echo);
    stop(game);
    stop(emulator.child);

    // The game's ticks as the emulator saw them.
    const auto& events = emulator.log.events();
    // Events count from the first drive up to the finish command; without a finish, up to the end
    // of the log.
    const size_t last = out >= 0 ? size_t(out) : events.size();
    std::vector<double> pace, roundTrip;
    int drives = 0, checks = 0, greetings = 0, others = 0;
    double previousDrive = NAN;
    for (size_t i = size_t(std::max(first, 0)); i < last; ++i) {
        const Event& e = events[i];
        if (e.text.find("setv") != std::string::npos) {
            ++drives;
            if (!std::isnan(previousDrive))
                pace.push_back(e.ms - previousDrive);
            previousDrive = e.ms;
            // Counts when the poll is the very next request. The span from drive to poll holds the
            // drive's reply, the game's turn and the poll's way to the emulator; 0.25 ms is stored
            // as 250 us.
            if (i + 1 < last && events[i + 1].text.find("poll 0,21") != std::string::npos)
                roundTrip.push_back((events[i + 1].ms - e.ms) * 1000);
        } else if (e.text.find("poll 0,21") != std::string::npos) {
        } else if (e.text.find("INFO 6") != std::string::npos) {
            // Polls are caught by the empty branch above, so they do not end up among others.
            ++checks;
        } else if (e.text.find("HELLO") != std::string::npos) {
            ++greetings;
        } else {
            ++others;
        }
    }
    // The references' ticks in the same span.
    std::vector<double> timerPace, echoPace, echoTrip, clientPace, clientTrip;
    int timerTicks = 0, echoTicks = 0, clientTicks = 0;
    {
        // Ticks are compared with the previous tick inside the span, so the first one gives no
        // interval.
        double previousTick = NAN;
        for (const Event& e : clientTail.events()) {
            if (e.ms < startMs || e.ms > endMs)
                continue;
            if (e.text.rfind("tick", 0) == 0) {
                ++clientTicks;
                if (!std::isnan(previousTick))
                    clientPace.push_back(e.ms - previousTick);
                previousTick = e.ms;
            } else if (e.text.rfind("reply ", 0) == 0) {
                // 6 skips "reply "; the number is the wait in milliseconds that referenceClient()
                // wrote.
                clientTrip.push_back(std::atof(e.text.c_str() + 6));
            }
        }
        double previous = NAN;
        for (const Event& e : timerTail.events()) {
            if (e.ms < startMs || e.ms > endMs)
                continue;
            ++timerTicks;
            if (!std::isnan(previous))
                timerPace.push_back(e.ms - previous);
            previous = e.ms;
        }
        // Taken at the echo's side in the same way as the game's at the emulator, so the two round
        // trips can be compared directly.
        const auto& lines = echoTail.events();
        previous = NAN;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].ms < startMs || lines[i].ms > endMs || lines[i].text.find("setv") == std::string::npos)
                continue;
            ++echoTicks;
            if (!std::isnan(previous))
                echoPace.push_back(lines[i].ms - previous);
            previous = lines[i].ms;
            if (i + 1 < lines.size() && lines[i + 1].text.find("poll") != std::string::npos)
                echoTrip.push_back((lines[i + 1].ms - lines[i].ms) * 1000);
        }
    }

    const Figures g = figures(pace), r = figures(timerPace), e = figures(echoPace);
    std::printf("%-44s %10s %10s %10s %10s %8s\n", "Tick pace (ms)", "mean", "p50", "p99", "max", "n");
    std::printf("%-44s %10s %10s %10s %10s %8zu\n", "  game (drive commands at the emulator)",
                fmt(g.mean, 3).c_str(), fmt(g.p50, 3).c_str(), fmt(g.p99, 3).c_str(), fmt(g.max, 3).c_str(), g.n);
    std::printf("%-44s %10s %10s %10s %10s %8zu\n", "  reference: bare QTimer process", fmt(r.mean, 3).c_str(),
                fmt(r.p50, 3).c_str(), fmt(r.p99, 3).c_str(), fmt(r.max, 3).c_str(), r.n);
    std::printf("%-44s %10s %10s %10s %10s %8zu\n", "  reference: pty echo client", fmt(e.mean, 3).c_str(),
                fmt(e.p50, 3).c_str(), fmt(e.p99, 3).c_str(), fmt(e.max, 3).c_str(), e.n);
    const Figures gt = figures(roundTrip), et = figures(echoTrip);
    std::printf("%-44s %10s %10s %10s %10s %8s\n", "Link round trip (us), drive to poll", "mean", "p50", "p99",
                "max", "n");
    std::printf("%-44s %10s %10s %10s %10s %8zu\n", "  game over the emulator", fmt(gt.mean).c_str(),
                fmt(gt.p50).c_str(), fmt(gt.p99).c_str(), fmt(gt.max).c_str(), gt.n);
    std::printf("%-44s %10s %10s %10s %10s %8zu\n", "  reference: raw pty echo", fmt(et.mean).c_str(),
                fmt(et.p50).c_str(), fmt(et.p99).c_str(), fmt(et.max).c_str(), et.n);
    // Nanoseconds to microseconds, shared over the ticks: 160 ms of CPU over 800 ticks are 200 us.
    // No ticks give NAN, printed as "-".
    const auto perTick = [](double from, double to, int n) { return n > 0 ? (to - from) / 1e3 / n : NAN; };
    std::printf("CPU per tick (us), whole process\n");
    std::printf("  game %s (%d ticks); X server %s; reference timer %s (%d ticks); echo client %s + "
                "echo %s (%d ticks)\n",
                fmt(perTick(cpuStart.game, cpuEnd.game, drives)).c_str(), drives,
                fmt(perTick(cpuStart.xserver, cpuEnd.xserver, drives)).c_str(),
                fmt(perTick(cpuStart.timer, cpuEnd.timer, timerTicks)).c_str(), timerTicks,
                fmt(perTick(cpuStart.client, cpuEnd.client, echoTicks)).c_str(),
                fmt(perTick(cpuStart.echo, cpuEnd.echo, echoTicks)).c_str(), echoTicks);
    const auto perTickCount = [](double from, double to, int n) { return n > 0 ? (to - from) / n : NAN; };
    std::printf("Wake-ups per tick (voluntary context switches, every thread)\n");
    std::printf("  game %s; reference timer %s; echo client %s\n",
                fmt(perTickCount(cpuStart.gameWakes, cpuEnd.gameWakes, drives), 2).c_str(),
                fmt(perTickCount(cpuStart.timerWakes, cpuEnd.timerWakes, timerTicks), 2).c_str(),
                fmt(perTickCount(cpuStart.clientWakes, cpuEnd.clientWakes, clientTicks), 2).c_str());
    // 85 ms is the 75 ms tick plus 10; a value equal to the limit is not late.
    const auto over = [](const std::vector<double>& values, double limit) {
        return int(std::count_if(values.begin(), values.end(), [limit](double v) { return v > limit; }));
    };
    std::printf("Late: game ticks > 85 ms apart %d of %zu; reference timer %d of %zu; echo client's ticks "
                "%d of %zu, its replies > 60 ms %d of %zu\n",
                over(pace, 85), pace.size(), over(timerPace, 85), timerPace.size(), over(clientPace, 85),
                clientPace.size(), over(clientTrip, 60), clientTrip.size());
    // ticks + 1 counts the poll that brings the finish as well: 801 for a run of 60 s.
    std::printf("Failed ticks: %d brick checks, %d boxes, %d reconnects, %d other requests; finish %s; "
                "expected %d ticks, saw %d\n",
                checks, boxes, greetings, others, out >= 0 ? "reached" : "NOT reached", ticks + 1, drives);
    std::printf("Peak memory of the game: %s MB\n", fmt(hwm / 1024).c_str());
    std::fflush(stdout);
}

void Bench::localTimeCost()
{
    constexpr int kCalls = 200000;
    // sink is used in the output, so the compiler cannot drop the calls.
    int sink = 0;
    double start = nowMs();
    for (int i = 0; i < kCalls; ++i)
        sink += QTime::currentTime().second();
    const double local = (nowMs() - start) * 1e3 / kCalls;
    start = nowMs();
    for (int i = 0; i < kCalls; ++i) {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        sink += int(t.tv_nsec & 1);
    }
    const double monotonic = (nowMs() - start) * 1e3 / kCalls;
    std::printf("\nLocal-time lookup (QTime::currentTime): %.2f us a call; monotonic clock: %.3f us%s\n",
                local, monotonic, sink == -1 ? " " : "");
}

int Bench::main()
{
    std::printf("bench_game: the game %s, on %s, %ld cores\n", m_options.game.c_str(), getenv("DISPLAY"),
                sysconf(_SC_NPROCESSORS_ONLN));
    if (m_options.startUp) {
        std::printf("\n== Start-up, %d starts each (median, range), ms from the process start ==\n",
                    m_options.starts);
        // A map sorts by name; order keeps the sequence in which the kinds were first run, for the
        // table.
        std::map<std::string, std::vector<StartUp>> runs;
        std::vector<std::string> order;
        // Each round starts each kind once, so that a slow change in the machine's speed spreads
        // over all kinds instead of hitting one.
        for (int i = 0; i < m_options.starts; ++i) {
            for (int entries : m_options.entryCounts) {
                const std::string name = "game, emulator, " + std::to_string(entries) + " entries";
                runs[name].push_back(startGame(entries, true, true));
                if (i == 0)
                    order.push_back(name);
            }
            if (m_options.virtualBrick) {
                runs["game, virtual brick, 0 entries"].push_back(startGame(0, false, false));
                if (i == 0)
                    order.push_back("game, virtual brick, 0 entries");
            }
            runs["reference: bare QTimer process"].push_back(startReference());
            if (i == 0)
                order.push_back("reference: bare QTimer process");
        }
        std::printf("%-34s %14s %14s %14s %14s %14s %16s %10s\n", "", "window", "first paint", "probe",
                    "\"Ok\"", "finish freeze", "idle click", "peak MB");
        for (const std::string& name : order) {
            std::vector<double> window, paint, probe, ok, freeze, idle, hwm;
            std::string box;
            for (const StartUp& s : runs[name]) {
                // A start without this figure is left out, so a range can rest on fewer starts
                // than were made.
                const auto add = [](std::vector<double>& to, double v) {
                    if (!std::isnan(v))
                        to.push_back(v);
                };
                add(window, s.window);
                add(paint, s.firstPaint);
                add(probe, s.probe);
                add(ok, s.ok);
                add(freeze, s.finishFreeze);
                add(idle, s.idleClick);
                add(hwm, s.hwmKb / 1024);
                if (box.empty())
                    box = s.box;
            }
            std::printf("%-34s %14s %14s %14s %14s %14s %16s %10s%s\n", name.c_str(), range(window).c_str(),
                        range(paint).c_str(), range(probe).c_str(), range(ok).c_str(), range(freeze, 1).c_str(),
                        range(idle, 1).c_str(), range(hwm, 1).c_str(), box.empty() ? "" : (" " + box).c_str());
        }
        std::fflush(stdout);
    }
    if (m_options.run)
        runPhase();
    localTimeCost();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The references, each its own process.

void logLine(int fd, const char* text)
{
    // Writes the line format that LogTail reads, on the same clock as nowMs(), with a single
    // write() for the whole line.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    char line[160];
    const int n = std::snprintf(line, sizeof line, "%ld.%06ld %s\n", long(t.tv_sec), t.tv_nsec / 1000, text);
    (void)!write(fd, line, size_t(n));
}

// A widget program with an empty window of the game's size and a 75 ms precise timer; with a
// log, each timeout is one line in it.
int referenceTimer(int argc, char* argv[], const char* logPath)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromStdString(kReferenceTitle));
    window.setFixedSize(523, 472);
    window.show();
    // Without a log, as in the start-up rounds, the timer still fires but writes nothing.
    const int log = logPath ? open(logPath, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    QTimer timer;
    // Qt's default coarse timer may be off by 5 percent, almost 4 ms at this interval.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(75);
    QObject::connect(&timer, &QTimer::timeout, [log] {
        if (log >= 0)
            logLine(log, "tick");
    });
    timer.start();
    return app.exec();
}

// The master side of a pty that sends back every byte at once and logs each line's arrival.
int referenceEcho(const char* logPath)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return 1;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);  // held, so no hang-up
    // Raw mode turns off the terminal's own echo and newline conversion. With them on, the text
    // sent back would be echoed to the master once more and go round again.
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    const int log = open(logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    // runPhase() waits for this line; without the flush it would stay in the buffer, as standard
    // output is a pipe here.
    std::printf("%s\n", ptsname(master));
    std::fflush(stdout);
    std::string pending;
    char buffer[512];
    while (true) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, -1) <= 0)
            continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        (void)!write(master, buffer, size_t(n));
        // The bytes were sent back before the log is written, so logging adds nothing to the
        // reply's wait.
        pending.append(buffer, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            logLine(log, pending.substr(0, end).c_str());
            pending.erase(0, end + 1);
        }
    }
}

// Every 75 ms (a precise Qt timer, as the game's) a drive-sized line, its echo, a poll-sized line,
// its echo: the game's two exchanges of a tick over the bare pty. With a log, each tick and each
// reply's wait (ms) is a line in it.
int referenceClient(int argc, char* argv[], const char* pty, const char* logPath)
{
    QCoreApplication app(argc, argv);
    const int log = logPath ? open(logPath, O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    const int fd = open(pty, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    // Complete when as many bytes have come back as were sent; their content is not compared.
    // After 100 ms of silence it gives up without a reply line, so a lost echo shows as a missing
    // figure. It blocks the event loop meanwhile, so no tick falls in between.
    auto exchange = [fd, log](const char* line) {
        const size_t size = strlen(line);
        const double sent = nowMs();
        (void)!write(fd, line, size);
        size_t got = 0;
        char buffer[256];
        while (got < size) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                return;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            got += size_t(n);
        }
        if (log >= 0)
            logLine(log, ("reply " + fmt(nowMs() - sent, 3)).c_str());
    };
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(75);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (log >= 0)
            logLine(log, "tick");
        // The echo does not interpret these lines; runPhase() looks for "setv" and "poll" in its
        // log, so both words have to stay.
        exchange("1234 CMD 2 0 setv 31,2,36*4A\n");
        exchange("1235 CMD 2 0 poll 0,21*6B\n");
    });
    timer.start();
    return app.exec();
}

int usage()
{
    std::fprintf(stderr,
                 "Usage: bench_game [--seconds S] [--starts N] [--entries N,N,...] [--long-line MB] [--load]\n"
                 "                  [--no-startup] [--no-run] [--no-virtual] [--game PROGRAM]\n"
                 "Starts the real game on $DISPLAY and measures it from outside (bench/bench_game.sh\n"
                 "gives it a private virtual screen).\n"
                 "  --seconds S   length of the measured run (default 60)\n"
                 "  --starts N    start-ups of each kind (default 5)\n"
                 "  --entries     score-list sizes for the start-ups (default 0,32767,100000)\n"
                 "  --long-line MB  one more entry of MB megabytes, the first line of each list\n"
                 "  --load        two spinning processes during the run, one per core\n"
                 "  --game        another build of the game program, to compare\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[])
{
    // The bench spawns copies of this program in one of these roles. They are tested before the
    // options below, which would reject such an argument.
    if (argc >= 2 && !strcmp(argv[1], "--reference-timer"))
        return referenceTimer(argc, argv, argc >= 3 ? argv[2] : nullptr);
    if (argc >= 3 && !strcmp(argv[1], "--reference-echo"))
        return referenceEcho(argv[2]);
    if (argc >= 3 && !strcmp(argv[1], "--reference-client"))
        return referenceClient(argc, argv, argv[2], argc >= 4 ? argv[3] : nullptr);

    Options options;
    char self[4096] = {};
    // Found through /proc, so the helper programs are located whatever the current folder is. The
    // last byte stays zero because readlink() adds no terminator.
    if (readlink("/proc/self/exe", self, sizeof self - 1) > 0)
        options.binFolder = QFileInfo(QString::fromLocal8Bit(self)).absolutePath().toStdString();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but is the last argument falls through to usage().
        const bool hasValue = i + 1 < argc;
        if (arg == "--game" && hasValue)
            options.game = argv[++i];
        else if (arg == "--seconds" && hasValue)
            options.runSeconds = std::atof(argv[++i]);
        else if (arg == "--starts" && hasValue)
            options.starts = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--entries" && hasValue) {
            options.entryCounts.clear();
            for (const QString& n : QString::fromLocal8Bit(argv[++i]).split(','))
                options.entryCounts.push_back(n.toInt());
        } else if (arg == "--long-line" && hasValue) {
            // Megabytes, fractions included, to bytes: 0.5 becomes 524288.
            options.longLine = qsizetype(std::atof(argv[++i]) * 1024 * 1024);
        } else if (arg == "--load")
            options.load = true;
        else if (arg == "--no-startup")
            options.startUp = false;
        else if (arg == "--no-run")
            options.run = false;
        else if (arg == "--no-virtual")
            options.virtualBrick = false;
        else if (arg == "--xserver-pid" && hasValue)
            options.xServer = std::atoi(argv[++i]);
        else
            return usage();
    }
    if (options.game.empty())
        options.game = options.binFolder + "/korvalo";
    // A write to a pipe or socket whose other end is gone then returns an error instead of ending
    // the bench.
    signal(SIGPIPE, SIG_IGN);
    XSide x;
    if (!getenv("DISPLAY") || !x.open()) {
        std::fprintf(stderr, "bench_game: needs an X display with the XTEST and DAMAGE extensions "
                             "(bench/bench_game.sh starts one)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    Bench bench(options, x);
    return bench.main();
}
