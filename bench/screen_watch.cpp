// Watches a viewer as a whole process on an X display, the same way for any viewer: starts the
// command, samples rows of the screen until the picture of a bench series (write_series: 16-bit
// slices whose grey ramps show as runs of many grey levels) is on it, and prints the time from the
// start to that first painted picture. With --steps it then turns the mouse wheel over the picture
// (xdotool) N notches at R notches a second, or holds a key, and counts the pictures painted: each
// change of the sampled rows of a viewport's cell is one. Prints the resident memory before and
// after. Run under Xvfb with no other window on the screen:
//   screen_watch [--steps N --rate R [--key KEY] [--grid 2]] [--settle S] -- COMMAND ARGS...
// Output: "first_image_s X", then with --steps "painted P steps N seconds T per_second F
// lag_after_input_s L rss_before_kb A rss_after_kb B" (per viewport with --grid 2).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Sampled rows: every `kRowStep` pixels down the screen.
constexpr int kRowStep = 24;
// A run of grey pixels this long with this many levels is a picture of the bench series.
constexpr int kRunLength = 96;
constexpr int kRunLevels = 12;

struct Run {
    int y;
    int left;
    int right;
};

// One row of the screen as 0xRRGGBB values.
std::vector<unsigned long> ReadRow(Display* display, Window root, int y, int width) {
    std::vector<unsigned long> row;
    XImage* image = XGetImage(display, root, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    if (!image)
        return row;
    row.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        row[static_cast<size_t>(x)] = XGetPixel(image, x, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return row;
}

// The longest run of grey pixels in a row with many levels, if there is one.
bool FindRun(const std::vector<unsigned long>& row, int y, Run& found) {
    int start = 0;
    bool any = false;
    auto grey = [](unsigned long p) {
        const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF),
                  b = static_cast<int>(p & 0xFF);
        return std::abs(r - g) <= 1 && std::abs(g - b) <= 1;
    };
    const int width = static_cast<int>(row.size());
    for (int x = 0; x <= width; ++x) {
        if (x < width && grey(row[static_cast<size_t>(x)]))
            continue;
        if (x - start >= kRunLength) {
            bool seen[256] = {};
            int levels = 0;
            for (int i = start; i < x; ++i) {
                const unsigned level = row[static_cast<size_t>(i)] & 0xFF;
                levels += !seen[level];
                seen[level] = true;
            }
            if (levels >= kRunLevels && (!any || x - start > found.right - found.left)) {
                found = {y, start, x};
                any = true;
            }
        }
        start = x + 1;
    }
    return any;
}

long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

uint64_t Hash(const std::vector<unsigned long>& row, int left, int right, uint64_t hash) {
    for (int x = left; x < right; ++x)
        hash = (hash ^ row[static_cast<size_t>(x)]) * 1099511628211ull;
    return hash;
}

pid_t Start(char** command) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // The viewer's own messages would mix with the figures.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        execvp(command[0], command);
        _exit(127);
    }
    return pid;
}

void StopGroup(pid_t pid) {
    kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    int steps = 0;
    double rate = 100;
    double settle = 1.0;
    int grid = 1;
    std::string key;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--steps")
            steps = std::atoi(value), ++i;
        else if (option == "--rate")
            rate = std::atof(value), ++i;
        else if (option == "--settle")
            settle = std::atof(value), ++i;
        else if (option == "--grid")
            grid = std::max(1, std::atoi(value)), ++i;
        else if (option == "--key")
            key = value, ++i;
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr,
                     "usage: screen_watch [--steps N --rate R [--key KEY] [--grid 2]] -- COMMAND...\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "screen_watch: no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));

    const auto start = Clock::now();
    const pid_t pid = Start(argv + i + 1);
    std::vector<Run> runs;
    while (Seconds(start, Clock::now()) < 60) {
        runs.clear();
        for (int y = kRowStep / 2; y < height; y += kRowStep) {
            Run run{};
            if (FindRun(ReadRow(display, root, y, width), y, run))
                runs.push_back(run);
        }
        if (!runs.empty())
            break;
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "screen_watch: the viewer ended\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (runs.empty()) {
        std::fprintf(stderr, "screen_watch: no picture within 60 s\n");
        StopGroup(pid);
        return 1;
    }
    std::printf("first_image_s %.3f\n", Seconds(start, Clock::now()));
    if (steps <= 0) {
        StopGroup(pid);
        return 0;
    }

    // The picture's box, split into the grid's cells; each cell keeps its sampled rows.
    int left = width, right = 0, top = height, bottom = 0;
    for (const Run& run : runs) {
        left = std::min(left, run.left);
        right = std::max(right, run.right);
        top = std::min(top, run.y);
        bottom = std::max(bottom, run.y);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const long rssBefore = ResidentKb(pid);
    const int cells = grid * grid;
    std::vector<int> rows;
    for (int y = kRowStep / 2; y < height; y += kRowStep)
        if (y >= top && y <= bottom)
            rows.push_back(y);
    auto sample = [&](std::vector<uint64_t>& hashes) {
        hashes.assign(static_cast<size_t>(cells), 1469598103934665603ull);
        for (int y : rows) {
            const std::vector<unsigned long> row = ReadRow(display, root, y, width);
            if (row.empty())
                continue;
            const int cellRow = std::min(grid - 1, (y - top) * grid / std::max(1, bottom - top + 1));
            for (int c = 0; c < grid; ++c) {
                const int from = left + (right - left) * c / grid + 2;
                const int to = left + (right - left) * (c + 1) / grid - 2;
                uint64_t& hash = hashes[static_cast<size_t>(cellRow * grid + c)];
                hash = Hash(row, from, to, hash);
            }
        }
    };
    std::vector<uint64_t> last, now;
    sample(last);

    // The input runs in a process of its own while the screen is sampled.
    const int x = (left + right) / 2 - (grid > 1 ? (right - left) / 4 : 0);
    const int y = (top + bottom) / 2 - (grid > 1 ? (bottom - top) / 4 : 0);
    const int delayMs = static_cast<int>(1000.0 / rate);
    std::string input = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 ";
    input +=
        key.empty()
            ? "click --repeat " + std::to_string(steps) + " --delay " + std::to_string(delayMs) + " 5"
            : "key --repeat " + std::to_string(steps) + " --delay " + std::to_string(delayMs) + " " + key;
    const auto inputStart = Clock::now() + std::chrono::milliseconds(300);
    const pid_t sender = fork();
    if (sender == 0) {
        execl("/bin/sh", "sh", "-c", input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::vector<int> changes(static_cast<size_t>(cells), 0);
    Clock::time_point firstChange{}, lastChange{}, inputEnd{};
    bool inputDone = false;
    for (;;) {
        // Leaves the viewer the cores between samples.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sample(now);
        const auto t = Clock::now();
        bool changed = false;
        for (size_t c = 0; c < now.size(); ++c)
            if (now[c] != last[c]) {
                ++changes[c];
                changed = true;
            }
        if (changed) {
            if (firstChange == Clock::time_point{})
                firstChange = t;
            lastChange = t;
            last = now;
        }
        if (!inputDone && waitpid(sender, nullptr, WNOHANG) == sender) {
            inputDone = true;
            inputEnd = t;
        }
        // Done a while after the input ended and the screen came to rest.
        if (inputDone && Seconds(std::max(lastChange, inputEnd), t) > 1.5)
            break;
        if (Seconds(start, t) > 300)
            break;
    }
    const long rssAfter = ResidentKb(pid);
    const double span =
        firstChange == Clock::time_point{} ? 0 : Seconds(inputStart, std::max(lastChange, inputEnd));
    double painted = 0;
    for (int c : changes)
        painted += c;
    painted /= cells;
    std::printf("painted %.1f steps %d seconds %.2f per_second %.1f lag_after_input_s %.2f rss_before_kb %ld "
                "rss_after_kb %ld%s\n",
                painted, steps, span, span > 0 ? painted / span : 0.0,
                lastChange > inputEnd ? Seconds(inputEnd, lastChange) : 0.0, rssBefore, rssAfter,
                cells > 1 ? " (per viewport)" : "");
    StopGroup(pid);
    XCloseDisplay(display);
    return 0;
}
