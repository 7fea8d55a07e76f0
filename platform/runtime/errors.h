// The error routine: what happens when an operation of the runtime fails.
//
// The failing operation describes itself in an ErrorInfo and calls
// raiseError(). The routine shows the error through its dialog (a hook: the
// screen puts its own dialog there) and acts on the user's choice:
//   Retry     raiseError returns it; the operation tries again
//   Ignore    raiseError returns it; the operation goes on with an empty result
//   BreakOff  the innermost guarded section continues in its recovery part
//             (guard.h); outside any guarded section nothing could recover, so
//             it ends the program as Quit does
//   Quit      "DBSTART.LOG" in the working folder gets the error, then the exit
//             routines run and the program ends (exit.h)
// The log never holds a password: see ErrorLog::isSecretName.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/value.h"

namespace corvenzia {

enum class ErrorChoice { Retry, Ignore, BreakOff, Quit };

// A named argument of the failed operation ("file", "key", "password" ...).
struct ErrorArg {
    std::string name;
    Value value;
};

struct ErrorInfo {
    std::string description;  // Italian, for the user: "Impossibile aprire la tabella"
    std::string operation;    // the operation that failed: "DFUSE", "DBSEEK"
    std::string subsystem;    // who raised it: "DBFCDX", "RUNTIME"
    int code = 0;             // the subsystem's own error number
    int osCode = 0;           // the system's error number (errno), 0 when none
    std::vector<ErrorArg> args;
    std::vector<std::string> context;  // the call context, innermost first (filled by raiseError)
    bool canRetry = true;
    bool canIgnore = true;

    // One line: "DBFCDX/1001 Impossibile aprire la tabella (DFUSE)".
    std::string summary() const;
};

// The call context: procedures push their name for the time they run, so an
// error can say where it happened ("DETTAGLITrn < DETEdbExe < MenuExe").
class CallContext {
  public:
    explicit CallContext(std::string name);
    ~CallContext();
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;
    // Innermost first.
    static std::vector<std::string> current();
};

// The error log "DBSTART.LOG": entries appended with their time.
class ErrorLog {
  public:
    static constexpr const char* kFileName = "DBSTART.LOG";

    explicit ErrorLog(std::filesystem::path file) : file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }

    // Appends one entry; false when the file could not be written.
    bool append(const ErrorInfo& info, std::string_view outcome,
                std::time_t when = std::time(nullptr)) const;
    // The entry as written, for the file and for tests.
    static std::string entry(const ErrorInfo& info, std::string_view outcome, std::time_t when);

    // A name that may hold a secret: it contains "pass", "pwd", "parola",
    // "secret", "segret" or "token", whatever the case. Arguments so named are
    // written as "[omesso]", and in free texts "name=value" and "name: value"
    // lose their value the same way.
    static bool isSecretName(std::string_view name);
    static std::string redact(std::string_view text);

  private:
    std::filesystem::path file_;
};

using ErrorDialog = std::function<ErrorChoice(const ErrorInfo&)>;

class ErrorRoutine {
  public:
    static ErrorRoutine& instance();

    // The screen's dialog; an empty hook restores the default, which writes the
    // error to stderr and breaks off (ends the program outside guarded sections).
    void setDialog(ErrorDialog dialog);
    // The working folder, where the log is written; the current folder when unset.
    void setWorkFolder(std::filesystem::path folder);
    std::filesystem::path logFile() const;

    // Shows the error and acts on the choice (see the top of this file).
    // Returns only Retry or Ignore, and only when `info` allows them.
    ErrorChoice raise(ErrorInfo info);

    // Ends the program after an error: log, exit routines, end.
    [[noreturn]] void endProgram(const ErrorInfo& info);

  private:
    ErrorDialog dialog_;
    std::filesystem::path workFolder_;
};

// The thin names: raise an error through the routine of this program run.
ErrorChoice raiseError(ErrorInfo info);
// Installs the routine for the whole run: an exception that nothing caught is
// logged as an error that ends the program, after the exit routines.
void installErrorRoutine();

}  // namespace corvenzia
