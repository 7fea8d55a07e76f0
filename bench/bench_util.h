// Small helpers the benchmark programs share.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/workspace.h"
#include "platform/forms/menu.h"
#include "platform/scripted/scripted_screen.h"

namespace corvenzia::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

inline double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The processor time this process has used so far, user and system, all its
// threads: on a busy machine a steadier figure than the clock on the wall
// for work that never waits on a disk.
inline double cpuSeconds() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}
// The processor time since `from` (a cpuSeconds()) as a note for a
// measurement's line ("cpu=S"): runChild reads it back.
inline std::string cpuNote(double from) {
    char buf[48];
    std::snprintf(buf, sizeof buf, " cpu=%.6f", cpuSeconds() - from);
    return buf;
}

// `v` with leading zeros to `width` digits: generated codes and row numbers.
// Kept apart from the runtime's STRZERO so the timed loops stay as cheap as
// plain text work.
inline std::string zero(long v, int width) {
    std::string s = std::to_string(v);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// The generated rows 0 .. rows-1 in the order they are written to a table:
// as registrations arrive (the default), years, numbers and accounts
// interleaved, a registration's three rows side by side, or, with
// `keyOrder`, in their own order, the kindest case for a walk by the
// registration key. The registrations are taken in a scattered order, a
// multiplication by a number prime to their count near its golden ratio, so
// neighbours land far apart and every row comes once.
template <class F>
void forEachArrival(long rows, bool keyOrder, F&& f) {
    if (keyOrder) {
        for (long i = 0; i < rows; ++i) f(i);
        return;
    }
    const long registrations = (rows + 2) / 3;
    long step = static_cast<long>(static_cast<double>(registrations) * 0.6180339887) | 1;
    while (std::gcd(step, registrations) != 1) step += 2;
    for (long q = 0; q < registrations; ++q) {
        const long reg = static_cast<long>((static_cast<__int128>(q) * step) % registrations);
        for (long i = reg * 3; i < std::min(rows, reg * 3 + 3); ++i) f(i);
    }
}

// What a benchmark of the registration table was asked for:
// [ROWS] [--key-order], a million rows stored as they arrive by default.
struct Arguments {
    long rows = 1'000'000;
    bool keyOrder = false;
};
inline Arguments arguments(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--key-order") == 0)
            a.keyOrder = true;
        else if (argv[i][0] != '\0' && std::strspn(argv[i], "0123456789") == std::strlen(argv[i]))
            a.rows = std::stol(argv[i]);
    }
    return a;
}

// A new working folder in the temporary directory, named `name`-XXXXXX:
// every table of the dictionary empty but `table`, which gets `rows` rows,
// each appended blank and filled by `fill(table, i)` under a file lock; its
// index is then built.
template <class Fill>
std::filesystem::path generatedFolder(const std::string& name, const std::string& table,
                                      const std::vector<FieldDef>& fields, long rows, Fill&& fill) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path dir = pattern;
    for (const auto& d : dataDictionary())
        if (d.name != table) createTable(d, dir);
    {
        auto t = DbfFile::create(dir / (table + ".DBF"), table, fields, true);
        if (!t->lockFile()) throw std::runtime_error("file lock refused");
        for (long i = 0; i < rows; ++i) {
            if (!t->appendBlank()) throw std::runtime_error("append refused");
            fill(*t, i);
            t->unlockRecords();
        }
        t->unlockFile();
    }
    checkIndexes(dir, true);
    return dir;
}

// A working folder in use on the scripted screen, as a level-1 user, for a
// window to run on; all three are let go at the end of the scope.
struct ScriptedRun {
    Workspace ws;
    ScriptedScreen screen;
    explicit ScriptedRun(const std::filesystem::path& folder) : ws(folder) {
        setWorkspace(&ws);
        setScreen(&screen);
        setUserLevelSource([] { return 1; });
    }
    ~ScriptedRun() {
        setScreen(nullptr);
        setUserLevelSource(nullptr);
        setWorkspace(nullptr);
    }
    ScriptedRun(const ScriptedRun&) = delete;
    ScriptedRun& operator=(const ScriptedRun&) = delete;
};

// Runs `work` in a process of its own and waits for it: the working folders
// are made so, and this process stays small, and so do the measuring
// processes it starts (a process's peak memory is carried over from its
// parent's copy). False when the work failed (said on stderr as `program`).
template <class F>
bool inOwnProcess(const char* program, F&& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", program, e.what());
            _exit(1);
        }
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The memory of this process, sampled from /proc/self/status every ten
// milliseconds by a thread of its own from the start of the program: the
// program's own (anonymous) memory, and beside it the pages of files it has
// mapped (tables and indexes read through read-only mappings on a local
// disk), which are the machine's page cache, shared and reclaimable, and so
// never added to the first figure.
struct MemoryFigures {
    long anonKb = 0, fileKb = 0;
};
inline MemoryFigures currentMemory() {
    MemoryFigures m;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return m;
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return m;
    buf[n] = '\0';
    if (const char* a = std::strstr(buf, "RssAnon:")) m.anonKb = std::atol(a + 8);
    if (const char* f = std::strstr(buf, "RssFile:")) m.fileKb = std::atol(f + 8);
    return m;
}
struct MemorySampler {
    std::atomic<long> anonKb{0}, fileKb{0};
    void sample() {
        const MemoryFigures m = currentMemory();
        for (long seen = anonKb.load();
             m.anonKb > seen && !anonKb.compare_exchange_weak(seen, m.anonKb);) {
        }
        for (long seen = fileKb.load();
             m.fileKb > seen && !fileKb.compare_exchange_weak(seen, m.fileKb);) {
        }
    }
    MemorySampler() {
        std::thread([this] {
            for (;;) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }).detach();
    }
};
inline MemorySampler& memorySampler() {
    static MemorySampler* s = new MemorySampler;  // never destroyed: its thread runs to the exit
    return *s;
}
inline const bool memorySamplerStarted = (memorySampler(), true);

// The peak of this process's own (anonymous) memory so far, in kB.
inline long peakKb() {
    memorySampler().sample();
    return memorySampler().anonKb.load();
}
// The peak of the file pages it had mapped, in kB, as a note for a
// measurement's line ("rssfile=N"): runChild reads it back.
inline std::string fileNote() {
    memorySampler().sample();
    return " rssfile=" + std::to_string(memorySampler().fileKb.load());
}

// One measurement in a fresh process of this program (`program --child WHAT
// FOLDER`), so its time and peak memory are its own. The child prints
// "SECONDS PEAK-KB NOTES" on one line.
struct ChildResult {
    double seconds = 0;
    long peakKb = 0;        // own (anonymous) memory
    long fileKb = 0;        // mapped file pages, when the child said (fileNote)
    double cpuSeconds = 0;  // processor time, when the child said (cpuNote)
    std::string notes;
};

// A note "NAME=VALUE" taken out of a measurement's notes (with the space
// before it); empty when absent.
inline std::string takeNote(std::string& notes, const std::string& name) {
    const auto at = notes.find(name + "=");
    if (at == std::string::npos) return {};
    const auto end = notes.find(' ', at);
    const std::string value =
        notes.substr(at + name.size() + 1,
                     end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
    const auto from = at > 0 ? at - 1 : at;
    notes.erase(from, end == std::string::npos ? std::string::npos : end - from);
    return value;
}

inline ChildResult runChild(const char* program, const char* what,
                            const std::filesystem::path& folder) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        execl("/proc/self/exe", program, "--child", what, folder.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult r;
    char notes[400] = "";
    if (std::sscanf(text.c_str(), "%lf %ld %399[^\n]", &r.seconds, &r.peakKb, notes) < 2 ||
        status != 0)
        throw std::runtime_error(std::string("measurement ") + what + " failed: " + text);
    r.notes = notes;
    if (const std::string v = takeNote(r.notes, "rssfile"); !v.empty())
        r.fileKb = std::atol(v.c_str());
    if (const std::string v = takeNote(r.notes, "cpu"); !v.empty())
        r.cpuSeconds = std::atof(v.c_str());
    return r;
}

// A raw sequential read of a table file in 1 MiB reads, touching every
// record's delete flag so the read is really used: the floor any walk of the
// table is measured against.
struct RawRead {
    unsigned long long bytes = 0, live = 0;
};
inline RawRead rawRead(const std::filesystem::path& file) {
    RawRead out;
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return out;
    std::vector<unsigned char> buf(1 << 20);
    uint32_t headerLen = 0, recLen = 0;
    uint64_t pos = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        if (pos == 0 && n >= 12) {
            headerLen = buf[8] | (buf[9] << 8);
            recLen = buf[10] | (buf[11] << 8);
        }
        if (recLen) {
            uint64_t at = pos < headerLen
                              ? headerLen
                              : headerLen + ((pos - headerLen + recLen - 1) / recLen) * recLen;
            for (; at < pos + static_cast<uint64_t>(n); at += recLen)
                out.live += buf[at - pos] == ' ';
        }
        pos += static_cast<uint64_t>(n);
        out.bytes += static_cast<unsigned long long>(n);
    }
    ::close(fd);
    return out;
}

}  // namespace corvenzia::bench
