// Small helpers the benchmark programs share.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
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

// `v` with leading zeros to `width` digits: generated codes and row numbers.
// Kept apart from the runtime's STRZERO so the timed loops stay as cheap as
// plain text work.
inline std::string zero(long v, int width) {
    std::string s = std::to_string(v);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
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

// The peak memory of this process so far, in kB.
inline long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One measurement in a fresh process of this program (`program --child WHAT
// FOLDER`), so its time and peak memory are its own. The child prints
// "SECONDS PEAK-KB NOTES" on one line.
struct ChildResult {
    double seconds = 0;
    long peakKb = 0;
    std::string notes;
};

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
