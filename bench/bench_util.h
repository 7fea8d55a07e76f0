// Small helpers the benchmark programs share.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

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

}  // namespace corvenzia::bench
