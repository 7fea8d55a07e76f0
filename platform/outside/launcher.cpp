/*
 * Turns a program path and an argument list into a child process and reports the outcome as a
 * RunResult. Requests to open a document or run a program all end in runProgram, which checks the
 * configuration first, then spawns the child with clean signal handling, and finally either waits
 * for it or hands the waiting to a background thread. Opening a file without a configured program
 * first looks for the desktop's handler along PATH. Failures are returned as message text, so
 * callers look at the result and need no exception handling for them.
 */
#include "platform/outside/launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "platform/runtime/system_error_text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace corvenzia {

namespace {

std::string quotedName(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The regular-file test matters because a folder also passes access() with X_OK, where that bit
// means permission to search it. stat() follows links, so a link to a program counts as the
// program.
bool isExecutableFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Signals this process may ignore (a screen library ignores SIGPIPE, for
// one) would stay ignored in the program; it gets the default handling.
sigset_t signalsToReset() {
    sigset_t set;
    // SIGKILL and SIGSTOP are not in the list because no process can ignore them. Signals with a
    // handler need no help either, since exec puts those back to the default by itself.
    sigemptyset(&set);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ, SIGXCPU}) {
        sigaddset(&set, sig);
    }
    return set;
}

}  // namespace

RunResult runProgram(std::string_view name, const fs::path& program,
                     const std::vector<std::string>& args, RunMode mode,
                     const fs::path& workingFolder) {
    RunResult result;
    const std::string who = "Il programma " + quotedName(name);
    if (program.empty()) {
        result.message =
            who + " non è configurato: indicarne il percorso completo nelle impostazioni.";
        return result;
    }
    if (!program.is_absolute()) {
        result.message = who + " è configurato senza il percorso completo (\"" + program.string() +
                         "\"): indicarlo nelle impostazioni.";
        return result;
    }
    // This first stat() only separates "not there" from "there but not executable", so that each
    // gets its own message and the system's reason is shown for the first.
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0) {
        result.message =
            who + " non si trova in \"" + program.string() + "\" (" + systemErrorText(errno) + ").";
        return result;
    }
    if (!isExecutableFile(program)) {
        result.message = who + " non è eseguibile: \"" + program.string() + "\".";
        return result;
    }
    std::error_code ec;
    if (!workingFolder.empty() && !fs::is_directory(workingFolder, ec)) {
        result.message = "La cartella in cui avviare il programma " + quotedName(name) +
                         " non esiste: \"" + workingFolder.string() + "\".";
        return result;
    }

    std::vector<std::string> texts;
    texts.reserve(args.size() + 1);
    texts.push_back(program.string());
    for (const std::string& arg : args) {
        // argv strings end at their first zero byte, so an argument "a\0b" would reach the program
        // as "a". It is refused instead of being cut short.
        if (arg.find('\0') != std::string::npos) {
            result.message = "Argomento non valido per il programma " + quotedName(name) + ".";
            return result;
        }
        texts.push_back(arg);
    }
    // The pointers lead into the strings of `texts`, so they are collected only after its last
    // push_back, and `texts` must neither change nor go away before posix_spawn returns. The
    // closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child alone; this process keeps its current folder. The
    // program path is absolute and so unaffected, but relative paths among the arguments are
    // resolved from the new folder.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // In a session of its own the program is detached from our terminal, so a Ctrl+C or a hang-up
    // there does not end it.
    if (mode == RunMode::Detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);
    // A blocked signal stays blocked across exec, so the child is given an empty mask whatever
    // this thread blocks at the moment.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    const sigset_t reset = signalsToReset();
    posix_spawnattr_setsigdefault(&attributes, &reset);

    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself and does not report through errno, hence
    // systemErrorText(rc).
    if (rc != 0) {
        result.message = "Impossibile avviare il programma " + quotedName(name) + ": " +
                         systemErrorText(rc) + ".";
        return result;
    }
    result.started = true;

    // A detached run returns with `exitCode` still -1 and no message, which succeeded() counts as
    // success: it vouches for the start, not for how the program ends.
    if (mode == RunMode::Detached) {
        // Someone must collect its end, or it lingers as a zombie while we run.
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return result;
    }

    int status = 0;
    pid_t waited;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // This happens, for instance, with ECHILD when this process ignores SIGCHLD and the system
    // discards the child's status. `started` stays true, and the message makes succeeded() false.
    if (waited < 0) {
        result.message = "Impossibile attendere la fine del programma " + quotedName(name) + ": " +
                         systemErrorText(errno) + ".";
    } else if (WIFEXITED(status)) {
        // A non-zero code sets no message: a program ending with 3 gives `exitCode` 3 and an empty
        // `message`, so callers must look at the code or at succeeded().
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.message = who + " si è interrotto in modo anomalo (segnale " +
                         std::to_string(WTERMSIG(status)) + ").";
    }
    return result;
}

// A name with a slash is refused because joining it to a folder could lead out of that folder. An
// unset PATH falls back to three system folders, while one set to empty text finds nothing.
std::optional<fs::path> findOnPath(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    // For "/a:/b" (5 characters) the pieces start at 0 and 3; the last one ends at 5, which sets
    // `at` to 6 and stops the loop.
    while (at <= path.size()) {
        size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        const fs::path folder(path.substr(at, end - at));
        if (folder.is_absolute()) {
            const fs::path candidate = folder / std::string(name);
            if (isExecutableFile(candidate)) return candidate;
        }
        at = end + 1;
    }
    return std::nullopt;
}

RunResult openWithDesktop(const fs::path& file) {
    RunResult result;
    std::error_code ec;
    // Checked here because a detached handler's own complaint about a missing file would never
    // come back to the caller.
    if (!fs::exists(file, ec)) {
        result.message = "Il file da aprire non esiste: \"" + file.string() + "\".";
        return result;
    }
    const auto handler = findOnPath("xdg-open");
    if (!handler) {
        result.message = "Nessun programma del desktop per aprire \"" + file.filename().string() +
                         "\": indicare nelle impostazioni il programma da usare.";
        return result;
    }
    return runProgram("xdg-open", *handler, {file.string()}, RunMode::Detached);
}

RunResult openDocument(std::string_view name, const fs::path& program, const fs::path& file) {
    // The existence check is left to openWithDesktop on this branch, so both ways refuse a missing
    // file with the same text.
    if (program.empty()) return openWithDesktop(file);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        RunResult result;
        result.message = "Il file da aprire non esiste: \"" + file.string() + "\".";
        return result;
    }
    return runProgram(name, program, {file.string()}, RunMode::Detached);
}

void ignoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

RunResult RUNSHELL(const std::vector<std::string>& args, const fs::path& program, bool detached,
                   std::string_view name) {
    // With no name given, a program "/opt/tools/dbview" appears in messages as "dbview".
    const std::string shown = name.empty() ? program.filename().string() : std::string(name);
    return runProgram(shown, program, args, detached ? RunMode::Detached : RunMode::Wait);
}

}  // namespace corvenzia
