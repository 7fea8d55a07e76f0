// Outside programs: started directly by absolute path with an argument vector,
// never through a command processor, so no text from data or settings can
// become a command. A program is either awaited (the table viewers) or left
// running on its own (the spreadsheet).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvenzia {

enum class RunMode {
    Wait,      // run to its end; the exit code is returned
    Detached,  // started in a session of its own and left running
};

struct RunResult {
    bool started = false;  // the program was found and started
    int exitCode = -1;     // its exit code when awaited and it exited normally
    std::string message;   // Italian: why it could not start, or how it ended abnormally
    bool succeeded() const {
        return started && message.empty() && (exitCode == 0 || exitCode == -1);
    }
};

// Runs `program` with `args` (argv[1..]; argv[0] is the program's path).
// `name` is how messages call the program ("dbview.exe"). The path must be
// configured (not empty), absolute, and name an executable regular file;
// otherwise nothing runs and `message` says which. `workingFolder`, when not
// empty, is the program's current folder. The program inherits the
// environment and the standard streams.
RunResult runProgram(std::string_view name, const std::filesystem::path& program,
                     const std::vector<std::string>& args, RunMode mode,
                     const std::filesystem::path& workingFolder = {});

// The first executable `name` in the folders of PATH. Only absolute entries
// count: an empty or relative entry would mean the current folder, which may
// hold anything.
std::optional<std::filesystem::path> findOnPath(std::string_view name);

// Opens `file` with the program the desktop associates with it ("xdg-open"),
// detached. Without one, nothing runs and `message` says so.
RunResult openWithDesktop(const std::filesystem::path& file);

// Opens `file` with `program` when one is configured, else with the desktop's
// handler; detached either way. `name` is how messages call the program.
RunResult openDocument(std::string_view name, const std::filesystem::path& program,
                       const std::filesystem::path& file);

// Makes a write beyond the process's file-size limit fail with EFBIG, which
// the writer reports and cleans up after, instead of ending the program with
// SIGXFSZ. Called once at start-up; programs started later get the default
// handling back.
void ignoreFileSizeSignal();

// The runtime's way of running an outside program: `program` (an absolute
// path) with `args`, awaited unless `detached`, in this process's current
// folder. `name` is how messages call it (the configured program's usual name,
// such as "dbview.exe", so that a program left unconfigured is still named);
// empty, the path's file name. There is no command-processor form: a program
// and its arguments are always separate.
RunResult RUNSHELL(const std::vector<std::string>& args, const std::filesystem::path& program,
                   bool detached = false, std::string_view name = {});

}  // namespace corvenzia
