// Start-up measured from outside, against a floor: the time from exec to the main window mapped
// under X11, the CPU time then and once the program has settled, and the memory it then holds.
//
// Run it on an X server without a window manager (the map of the program's own window is seen):
//     xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/startup_bench
// or with other counts and rounds (the same line, ending in --counts 10000 --rounds 15).
// Options: --program <penoka> --floor <startup_floor> (defaults: the ones of this build),
// --rounds N (default 9, after one warm-up round), --counts 1,1000,10000,100000 (the default),
// --memo-mib N (the item shown holds N MiB of short lines, the floor shows the same text).
// Under a window manager the map of the window's frame is seen instead; the output says which.
// The folders are made in $TMPDIR (default /tmp): 100,000 item files take seconds to make and, on
// a file system that discards freed blocks at once, minutes to remove at the end.
//
// For each item count a program folder is made once and kept for every round: a copy of the
// program file (the program keeps its memo folder "Penmemo" and its settings "ペノカ.ini" beside
// its program file as the system resolves it, so a symbolic link would lead it back to the
// build's folder), the items, each holding the same short memo, and the settings naming the item
// in the middle as the last one. Each start gets its own runtime folder (mode 700) and state
// folder, so that no two copies ever share the single-instance token or a recovery journal. The
// program and the floor (startup_floor: a bare Qt window with an editable combo box and a
// plain-text edit showing the same memo) then start in turn, A B A B. For each start: the wall
// time from just before exec to the first map of a top-level window of the process, the process's
// CPU time (utime + stime) at that moment and once it has been idle for 300 ms (at most 5 s after
// the map), its resident memory then (VmRSS, and the peak VmHWM). The program then gets SIGTERM
// (it saves and ends with 0), the floor SIGKILL.
//
// The output gives medians [min–max] and, for each figure, the median of the per-round ratios
// program ÷ floor: on a shared machine the absolute times swing with the load, the ratios less.

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "startup_memo.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr auto kMapTimeout = std::chrono::seconds(60);
constexpr auto kIdleSpan = std::chrono::milliseconds(300);
constexpr auto kSettleBound = std::chrono::seconds(5);
constexpr auto kSamplePeriod = std::chrono::milliseconds(20);
constexpr auto kEndTimeout = std::chrono::seconds(10);

volatile sig_atomic_t interrupted = 0;

// Ends the measurement; main reports it once the temporary folders are gone.
[[noreturn]] void Fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::string ErrnoText(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// --- The program folders ----------------------------------------------------------------------

// UTF-8 text in code page 932, as the program keeps its memos and settings.
std::string ToCp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == iconv_t(-1))
        Fail(ErrnoText("iconv_open CP932"));
    std::string in = utf8;
    std::string out(in.size() * 2 + 16, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == size_t(-1))
        Fail(ErrnoText("cannot encode \"" + utf8 + "\" in code page 932"));
    out.resize(out.size() - outLeft);
    return out;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The same names as the in-process benchmarks use.
std::string ItemName(int i) {
    const std::string number = std::to_string(i);
    return i % 3 == 0 ? "メモ" + number : i % 3 == 1 ? "Item " + number : "予定" + number;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
    if (!file.flush())
        Fail("cannot write " + path.string());
}

fs::path MakeTemporaryFolder(const std::string& prefix) {
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        Fail(ErrnoText("mkdtemp " + pattern));
    return pattern;
}

// A temporary folder (mode 700), removed with everything in it.
struct TemporaryFolder {
    fs::path path;
    explicit TemporaryFolder(const std::string& prefix) : path(MakeTemporaryFolder(prefix)) {}
    ~TemporaryFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
};

// A copy of the program with count items and the settings naming the one in the middle. With
// memoMiB, that item holds about as many MiB of short lines, and floorMemo the same text in UTF-8
// for the floor.
struct ProgramFolder {
    TemporaryFolder folder{"penoka-startup-"};
    fs::path program;
    fs::path floorMemo;

    ProgramFolder(int count, const fs::path& original, int memoMiB)
        : program(folder.path / "penoka") {
        fs::copy_file(original, program);
        fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
        const fs::path memo = folder.path / "Penmemo";
        fs::create_directory(memo);
        const std::string text = ToCp932(WithCrLf(kStartupMemoText));
        for (int i = 1; i <= count; ++i)
            WriteFile(memo / (ItemName(i) + ".txt"), text);
        if (memoMiB > 0) {
            const std::string line = "大きな項目の一行、ペノカ big item\n";
            const std::string encoded = ToCp932(WithCrLf(line));
            const size_t lines = (size_t(memoMiB) << 20) / encoded.size();
            std::string big, bigUtf8;
            big.reserve(lines * encoded.size());
            for (size_t i = 0; i < lines; ++i) {
                big += encoded;
                bigUtf8 += line;
            }
            WriteFile(memo / (ItemName(count / 2 + 1) + ".txt"), big);
            floorMemo = folder.path / "floor-memo.txt";
            WriteFile(floorMemo, bigUtf8);
        }
        WriteFile(folder.path / "ペノカ.ini",
                  ToCp932("[項目]\r\n項目名=" + ItemName(count / 2 + 1) +
                          "\r\n[ﾌｫﾝﾄ]\r\n種類=ＭＳ Ｐゴシック\r\nｻｲｽﾞ=9\r\n色=clBlack\r\n"
                          "Style=0\r\n[ﾌｫｰﾑ]\r\nBack=clNone\r\nLeft=201\r\nTop=169\r\n"
                          "Width=210\r\nHeight=201\r\n[ｵﾌﾟｼｮﾝ]\r\nLock=1\r\n"));
    }
};

// --- The X server -----------------------------------------------------------------------------

enum class MapKind { None, Client, Frame };

// A connection that sees every top-level window mapped (SubstructureNotify on the root window).
class Display {
public:
    Display() {
        int screenNumber = 0;
        connection_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection_))
            Fail("cannot connect to the X server (DISPLAY); run under xvfb-run -a");
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem)
            Fail("the X server has no screen " + std::to_string(screenNumber));
        root_ = screens.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(
            connection_,
            xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            std::free(error);
            Fail("cannot watch the root window for maps");
        }
        const char name[] = "_NET_WM_PID";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(connection_,
                                  xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr),
            &std::free);
        if (!atom)
            Fail("cannot intern _NET_WM_PID");
        netWmPid_ = atom->atom;
    }
    ~Display() { xcb_disconnect(connection_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Drops the events of earlier starts.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    // The first map of a top-level window of pid, and when it was seen; nothing when the process
    // ended or no window came before the deadline.
    std::optional<std::pair<Clock::time_point, MapKind>> waitForMap(pid_t pid,
                                                                    Clock::time_point deadline) {
        const int fd = xcb_get_file_descriptor(connection_);
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const Clock::time_point seen = Clock::now();
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                    continue;
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->event != root_ || map->override_redirect)
                    continue;
                const MapKind kind = kindOf(map->window, pid);
                if (kind != MapKind::None)
                    return std::make_pair(seen, kind);
            }
            if (xcb_connection_has_error(connection_))
                Fail("lost the connection to the X server");
            siginfo_t info{};
            if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid)
                return std::nullopt;
            if (Clock::now() >= deadline || interrupted)
                return std::nullopt;
            pollfd wait{fd, POLLIN, 0};
            poll(&wait, 1, 20);
        }
    }

private:
    std::optional<uint32_t> pidOf(xcb_window_t window) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection_,
                xcb_get_property(connection_, 0, window, netWmPid_, XCB_ATOM_CARDINAL, 0, 1),
                nullptr),
            &std::free);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    }

    // Whether the window belongs to pid: its own (Client) or a frame holding one of its windows
    // at most two levels down (Frame).
    MapKind kindOf(xcb_window_t window, pid_t pid, int depth = 0) {
        if (pidOf(window) == uint32_t(pid))
            return depth == 0 ? MapKind::Client : MapKind::Frame;
        if (depth == 2)
            return MapKind::None;
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr),
            &std::free);
        if (!tree)
            return MapKind::None;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            if (kindOf(children[i], pid, depth + 1) != MapKind::None)
                return MapKind::Frame;
        return MapKind::None;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t netWmPid_ = 0;
};

// --- The process ------------------------------------------------------------------------------

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct ProcessTimes {
    double cpuMs = 0;      // utime + stime of every thread
    bool running = false;  // state R: on a CPU or waiting for one
};

std::optional<ProcessTimes> TimesOf(pid_t pid) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return std::nullopt;
    // After the command's closing parenthesis: state (field 3) ... utime (14), stime (15).
    std::istringstream fields(stat.substr(end + 2));
    std::string state;
    fields >> state;
    std::string skipped;
    for (int field = 4; field < 14; ++field)
        fields >> skipped;
    unsigned long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime))
        return std::nullopt;
    static const double msPerTick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    return ProcessTimes{double(utime + stime) * msPerTick, state == "R"};
}

// VmRSS and VmHWM in MiB.
std::pair<double, double> MemoryOf(pid_t pid) {
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    double rss = 0, hwm = 0;
    for (std::string line; std::getline(status, line);) {
        double* target = line.rfind("VmRSS:", 0) == 0   ? &rss
                         : line.rfind("VmHWM:", 0) == 0 ? &hwm
                                                        : nullptr;
        if (target)
            *target = std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return {rss, hwm};
}

struct Sample {
    double mappedMs = 0;      // exec → first map
    double cpuAtMapMs = 0;    // CPU time at the map
    double cpuSettledMs = 0;  // CPU time once idle
    double quietFromMs = 0;   // exec → the last growth of the CPU time seen
    double rssMiB = 0;        // VmRSS once idle
    double hwmMiB = 0;        // VmHWM once idle
    MapKind kind = MapKind::None;
    bool settleBounded = false;  // still busy when the bound ran out
    std::string endNote;         // how the program ended, when not as it should
};

std::vector<std::string> EnvironmentFor(const fs::path& runtime, const fs::path& state,
                                        const fs::path& floorMemo) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_RUNTIME_DIR=", 0) != 0 && text.rfind("XDG_STATE_HOME=", 0) != 0 &&
            text.rfind("QT_QPA_PLATFORM=", 0) != 0)
            environment.push_back(text);
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    environment.push_back("XDG_STATE_HOME=" + state.string());
    environment.push_back("QT_QPA_PLATFORM=xcb");
    if (!floorMemo.empty())
        environment.push_back("PENOKA_FLOOR_MEMO=" + floorMemo.string());
    return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Waits for the process to end, at most until the deadline; its wait status.
std::optional<int> WaitForEnd(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0)
            Fail(ErrnoText("waitpid"));
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string StatusText(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// One start of the program file: exec → map → settled → ended. gracefulEnd: SIGTERM and the
// program's own exit 0, otherwise SIGKILL.
Sample RunOnce(Display& display, const fs::path& program, bool gracefulEnd,
               const fs::path& floorMemo = {}) {
    TemporaryFolder run("penoka-startup-run-");
    const fs::path runtime = run.path / "runtime";
    const fs::path state = run.path / "state";
    if (mkdir(runtime.c_str(), 0700) != 0 || mkdir(state.c_str(), 0700) != 0)
        Fail(ErrnoText("mkdir " + run.path.string()));
    const fs::path log = run.path / "output.log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (logFd < 0)
        Fail(ErrnoText("open " + log.string()));
    std::vector<std::string> environment = EnvironmentFor(runtime, state, floorMemo);
    std::vector<char*> envp = Pointers(environment);
    std::vector<std::string> arguments{program.string()};
    std::vector<char*> argv = Pointers(arguments);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        Fail(ErrnoText("pipe2"));

    display.drain();
    const pid_t pid = fork();
    if (pid < 0)
        Fail(ErrnoText("fork"));
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        // The start as this process's clock reads it, then exec; the pipe closes with the exec.
        const int64_t start = Clock::now().time_since_epoch().count();
        if (write(pipeFds[1], &start, sizeof start) != sizeof start)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        if (write(pipeFds[1], &error, sizeof error) != sizeof error)
            _exit(126);
        _exit(127);
    }
    close(pipeFds[1]);
    close(logFd);
    int64_t startTicks = 0;
    ssize_t got = read(pipeFds[0], &startTicks, sizeof startTicks);
    int execError = 0;
    const ssize_t failed =
        got == sizeof startTicks ? read(pipeFds[0], &execError, sizeof execError) : -1;
    close(pipeFds[0]);
    if (got != sizeof startTicks || failed != 0) {
        waitpid(pid, nullptr, 0);
        errno = execError;
        Fail(ErrnoText("cannot start " + program.string()));
    }
    const Clock::time_point start{Clock::duration(startTicks)};

    Sample sample;
    const auto map = display.waitForMap(pid, start + kMapTimeout);
    const Clock::time_point mapped = map ? map->first : Clock::now();
    const std::optional<ProcessTimes> atMap = TimesOf(pid);
    if (!map || !atMap) {
        kill(pid, SIGKILL);
        const std::optional<int> status = WaitForEnd(pid, Clock::now() + kEndTimeout);
        if (interrupted)
            return sample;
        Fail(program.string() + " showed no window (" +
             (status ? StatusText(*status) : "still running") + "); its output:\n" +
             ReadText(log.string()));
    }
    sample.mappedMs = Ms(mapped - start).count();
    sample.kind = map->second;
    sample.cpuAtMapMs = atMap->cpuMs;

    // Settled: the CPU time has not grown for kIdleSpan and the process is not running.
    ProcessTimes last = *atMap;
    Clock::time_point lastGrowth = mapped;
    for (;;) {
        std::this_thread::sleep_for(kSamplePeriod);
        const Clock::time_point now = Clock::now();
        const std::optional<ProcessTimes> times = TimesOf(pid);
        if (!times)
            Fail(program.string() + " ended before it settled; its output:\n" +
                 ReadText(log.string()));
        if (times->cpuMs != last.cpuMs)
            lastGrowth = now;
        last = *times;
        if (now - lastGrowth >= kIdleSpan && !times->running)
            break;
        if (now - mapped >= kSettleBound) {
            sample.settleBounded = true;
            break;
        }
    }
    const auto [rss, hwm] = MemoryOf(pid);
    sample.rssMiB = rss;
    sample.hwmMiB = hwm;
    sample.cpuSettledMs = last.cpuMs;
    sample.quietFromMs = Ms(lastGrowth - start).count();

    kill(pid, gracefulEnd ? SIGTERM : SIGKILL);
    std::optional<int> status = WaitForEnd(pid, Clock::now() + kEndTimeout);
    if (!status) {
        kill(pid, SIGKILL);
        status = WaitForEnd(pid, Clock::now() + kEndTimeout);
        sample.endNote = "did not end within 10 s of SIGTERM; killed";
    } else if (gracefulEnd && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
        sample.endNote = "ended with " + StatusText(*status) + " on SIGTERM";
    }
    return sample;
}

// --- The figures ------------------------------------------------------------------------------

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Spread(const std::vector<double>& values, int decimals) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.*f [%.*f–%.*f]", decimals, Median(values), decimals, *low,
                  decimals, *high);
    return text;
}

template <typename Field>
std::vector<double> Values(const std::vector<Sample>& samples, Field field) {
    std::vector<double> values;
    for (const Sample& sample : samples)
        values.push_back(sample.*field);
    return values;
}

template <typename Field>
std::vector<double> Ratios(const std::vector<Sample>& program, const std::vector<Sample>& floor,
                           Field field) {
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size(); ++i)
        ratios.push_back(floor[i].*field > 0 ? program[i].*field / floor[i].*field : 0.0);
    return ratios;
}

std::string Thousands(int count) {
    const std::string digits = std::to_string(count);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string KindText(const std::vector<Sample>& samples) {
    const auto frames = std::count_if(samples.begin(), samples.end(),
                                      [](const Sample& s) { return s.kind == MapKind::Frame; });
    if (frames == 0)
        return "the window's own map";
    if (frames == std::ptrdiff_t(samples.size()))
        return "the map of the window manager's frame";
    return "mixed: " + std::to_string(frames) + " frame maps";
}

struct Result {
    int count;
    std::vector<Sample> program, floor;
};

// The text padded to width characters (UTF-8: continuation bytes take no place).
std::string Cell(const std::string& text, size_t width) {
    const size_t shown = size_t(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
    return text + std::string(shown < width ? width - shown : 1, ' ');
}

void PrintRow(const std::string& label, const std::vector<std::string>& cells) {
    std::string line = Cell(label, 15);
    for (const std::string& cell : cells)
        line += Cell(cell, 21);
    std::printf("%s\n", line.c_str());
}

void PrintResult(const Result& result) {
    const auto& p = result.program;
    const auto& f = result.floor;
    std::printf("\n%s items, %zu rounds (ratios: median of the rounds' own), window seen: %s\n",
                Thousands(result.count).c_str(), p.size(), KindText(p).c_str());
    PrintRow("", {"mapped ms", "CPU at map ms", "CPU settled ms", "quiet from ms",
                  "RSS settled MiB", "HWM MiB"});
    for (const auto* row : {&p, &f})
        PrintRow(row == &p ? "penoka" : "floor", {Spread(Values(*row, &Sample::mappedMs), 0),
                                                  Spread(Values(*row, &Sample::cpuAtMapMs), 0),
                                                  Spread(Values(*row, &Sample::cpuSettledMs), 0),
                                                  Spread(Values(*row, &Sample::quietFromMs), 0),
                                                  Spread(Values(*row, &Sample::rssMiB), 1),
                                                  Spread(Values(*row, &Sample::hwmMiB), 1)});
    PrintRow(
        "penoka÷floor",
        {Spread(Ratios(p, f, &Sample::mappedMs), 2), Spread(Ratios(p, f, &Sample::cpuAtMapMs), 2),
         Spread(Ratios(p, f, &Sample::cpuSettledMs), 2),
         Spread(Ratios(p, f, &Sample::quietFromMs), 2), Spread(Ratios(p, f, &Sample::rssMiB), 2),
         Spread(Ratios(p, f, &Sample::hwmMiB), 2)});
    for (const auto* row : {&p, &f})
        for (size_t i = 0; i < row->size(); ++i) {
            const Sample& s = (*row)[i];
            if (s.settleBounded)
                std::printf("  note: %s round %zu still used CPU time 5 s after its map\n",
                            row == &p ? "penoka" : "floor", i + 1);
            if (!s.endNote.empty())
                std::printf("  note: %s round %zu %s\n", row == &p ? "penoka" : "floor", i + 1,
                            s.endNote.c_str());
        }
    std::fflush(stdout);
}

void PrintSummary(const std::vector<Result>& results) {
    std::printf(
        "\n| items | penoka mapped ms | floor mapped ms | mapped ÷ floor | penoka CPU ms map / "
        "settled | floor CPU ms map / settled | CPU settled ÷ floor | penoka RSS MiB | floor RSS "
        "MiB | RSS ÷ floor |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Result& r : results) {
        const auto& p = r.program;
        const auto& f = r.floor;
        std::printf(
            "| %s | %s | %s | %.2f | %.0f / %.0f | %.0f / %.0f | %.2f | %.1f | %.1f | %.2f |\n",
            Thousands(r.count).c_str(), Spread(Values(p, &Sample::mappedMs), 0).c_str(),
            Spread(Values(f, &Sample::mappedMs), 0).c_str(),
            Median(Ratios(p, f, &Sample::mappedMs)), Median(Values(p, &Sample::cpuAtMapMs)),
            Median(Values(p, &Sample::cpuSettledMs)), Median(Values(f, &Sample::cpuAtMapMs)),
            Median(Values(f, &Sample::cpuSettledMs)), Median(Ratios(p, f, &Sample::cpuSettledMs)),
            Median(Values(p, &Sample::rssMiB)), Median(Values(f, &Sample::rssMiB)),
            Median(Ratios(p, f, &Sample::rssMiB)));
    }
}

// --- The command line -------------------------------------------------------------------------

struct Options {
    fs::path program = PENOKA_PROGRAM_FILE;
    fs::path floor = PENOKA_FLOOR_FILE;
    int rounds = 9;
    std::vector<int> counts{1, 1000, 10000, 100000};
    int memoMiB = 0;
};

[[noreturn]] void Usage() {
    std::fprintf(stderr,
                 "usage: startup_bench [--program <penoka>] [--floor <startup_floor>] "
                 "[--rounds N] [--counts 1,1000,10000,100000] [--memo-mib N]\n");
    std::exit(2);
}

int Positive(const std::string& text, bool zeroAllowed) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < (zeroAllowed ? 0 : 1) || value > 10'000'000)
        Usage();
    return int(value);
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            Usage();
        const std::string value = argv[++i];
        if (name == "--program") {
            options.program = value;
        } else if (name == "--floor") {
            options.floor = value;
        } else if (name == "--memo-mib") {
            options.memoMiB = Positive(value, false);
        } else if (name == "--rounds") {
            options.rounds = Positive(value, false);
        } else if (name == "--counts") {
            options.counts.clear();
            std::istringstream list(value);
            for (std::string count; std::getline(list, count, ',');)
                options.counts.push_back(Positive(count, true));
            if (options.counts.empty())
                Usage();
        } else {
            Usage();
        }
    }
    for (const fs::path& file : {options.program, options.floor})
        if (access(file.c_str(), X_OK) != 0)
            Fail(ErrnoText(file.string()));
    return options;
}

void OnInterrupt(int) {
    interrupted = 1;
}

}  // namespace

int Measure(const Options& options) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    Display display;
    std::printf("program %s\nfloor   %s\nload average at the start: %s", options.program.c_str(),
                options.floor.c_str(), ReadText("/proc/loadavg").c_str());
    std::fflush(stdout);

    std::vector<std::unique_ptr<ProgramFolder>> folders;
    for (int count : options.counts) {
        const Clock::time_point begin = Clock::now();
        folders.push_back(std::make_unique<ProgramFolder>(count, options.program, options.memoMiB));
        std::fprintf(stderr, "made the folder of %s items in %.1f s\n", Thousands(count).c_str(),
                     Ms(Clock::now() - begin).count() / 1000);
    }

    std::vector<Result> results;
    for (size_t c = 0; c < options.counts.size() && !interrupted; ++c) {
        Result result{options.counts[c], {}, {}};
        const fs::path& program = folders[c]->program;
        for (int round = 0; round <= options.rounds && !interrupted; ++round) {
            Sample a = RunOnce(display, program, true);
            Sample b = RunOnce(display, options.floor, false, folders[c]->floorMemo);
            if (round == 0 || interrupted)
                continue;  // the warm-up round
            result.program.push_back(a);
            result.floor.push_back(b);
        }
        if (interrupted)
            break;
        PrintResult(result);
        results.push_back(std::move(result));
    }
    if (!results.empty())
        PrintSummary(results);
    std::printf("\nload average at the end: %s", ReadText("/proc/loadavg").c_str());
    std::fflush(stdout);
    // Removing 100,000 files takes minutes where the file system discards freed blocks at once;
    // TMPDIR may name a quicker place for the folders.
    std::fprintf(stderr, "removing the folders in %s\n", fs::temp_directory_path().c_str());
    return interrupted ? 130 : 0;
}

int main(int argc, char** argv) {
    try {
        return Measure(Parse(argc, argv));
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "startup_bench: %s\n", error.what());
        return 1;
    }
}
