/*
 * Carries a raised error from the place it occurs to a decision, and logs it when the program must
 * end. raiseError hands it to ErrorRoutine::raise, which adds the call context and asks the
 * dialog; the answer comes back to the caller, becomes a RuntimeError inside a guarded section, or
 * ends the program. Exceptions that nobody catches reach onTerminate once installErrorRoutine has
 * run. Error summaries go through redact before they are printed by the default dialog or logged,
 * so values next to secret names are left out.
 */
#include "platform/runtime/errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "platform/runtime/exit.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/safe_file.h"

namespace corvenzia {
namespace {

// One stack for each thread. A CallContext pushes its name when made and pops the last name when
// destroyed, so contexts must end in the reverse order of their making, as local variables do.
thread_local std::vector<std::string> callStack;

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string timestamp(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d-%m-%Y %H:%M:%S", &tm);
    return buf;
}

// Stands in when no dialog is set. It cannot ask anyone, so it prints the error and breaks off.
ErrorChoice defaultDialog(const ErrorInfo& info) {
    std::cerr << "Errore: " << ErrorLog::redact(info.summary()) << "\n";
    if (!info.context.empty()) {
        std::cerr << "Contesto:";
        for (const auto& name : info.context) std::cerr << " " << name;
        std::cerr << "\n";
    }
    return ErrorChoice::BreakOff;
}

// A terminate handler must not return, so it ends in _Exit and lets nothing thrown by the exit
// procedures out.
[[noreturn]] void onTerminate() {
    ErrorInfo info;
    info.subsystem = "RUNTIME";
    info.description = "Errore non gestito";
    if (std::exception_ptr p = std::current_exception()) {
        try {
            // Rethrowing is the way to reach the message of the pending exception; one that is not
            // a std::exception leaves the bare description.
            std::rethrow_exception(p);
        } catch (const std::exception& e) {
            info.description += ": " + std::string(e.what());
        } catch (...) {
        }
    }
    info.context = CallContext::current();
    std::cerr << "Errore: " << ErrorLog::redact(info.summary()) << "\n";
    // The entry is written before the exit procedures run, so it is there even if one of them
    // fails.
    ErrorLog log(ErrorRoutine::instance().logFile());
    if (!log.append(info, "fine del programma"))
        std::cerr << "Impossibile scrivere il registro degli errori " << log.file() << "\n";
    try {
        ExitProcedures::instance().run();
    } catch (...) {
    }
    // Skips atexit handlers and static destructors; the exit procedures have already had their
    // turn above.
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

std::string ErrorInfo::summary() const {
    std::string s = (subsystem.empty() ? std::string("RUNTIME") : subsystem) + "/" +
                    std::to_string(code) + " " + description;
    if (!operation.empty()) s += " (" + operation + ")";
    return s;
}

// ---- call context ----------------------------------------------------------

CallContext::CallContext(std::string name) { callStack.push_back(std::move(name)); }
CallContext::~CallContext() { callStack.pop_back(); }

std::vector<std::string> CallContext::current() {
    return std::vector<std::string>(callStack.rbegin(), callStack.rend());
}

// ---- the log -----------------------------------------------------------------

bool ErrorLog::isSecretName(std::string_view name) {
    std::string low;
    for (char c : name)
        low.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Matches any part of the name in any case, so "DB_PWD" and "userToken" both count.
    for (const char* word : {"pass", "pwd", "parola", "secret", "segret", "token"})
        if (low.find(word) != std::string::npos) return true;
    return false;
}

// Copies the text word by word and replaces the value that follows a secret name and a '=' or ':'.
// For example, password = "a b", user=x becomes password = [omesso], user=x. Without a separator
// nothing is hidden, so "password errata" stays whole.
std::string ErrorLog::redact(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!isWordChar(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        size_t start = i;
        while (i < text.size() && isWordChar(text[i])) ++i;
        std::string_view word = text.substr(start, i - start);
        out += word;
        if (!isSecretName(word)) continue;
        size_t j = i;
        while (j < text.size() && text[j] == ' ') ++j;
        if (j >= text.size() || (text[j] != '=' && text[j] != ':')) continue;
        ++j;
        while (j < text.size() && text[j] == ' ') ++j;
        size_t end = j;
        if (end < text.size() && (text[end] == '"' || text[end] == '\'')) {
            // A quoted value may hold blanks and commas, so it runs to the matching quote; if that
            // is missing, the rest of the text is left out.
            size_t close = text.find(text[end], end + 1);
            end = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
                   text[end] != ',' && text[end] != ';')
                ++end;
        }
        // Keeps the blanks and the separator between name and value as they were.
        out += text.substr(i, j - i);
        out += "[omesso]";
        i = end;
    }
    return out;
}

std::string ErrorLog::entry(const ErrorInfo& info, std::string_view outcome, std::time_t when) {
    std::string e = "---- " + timestamp(when) + " ----\n";
    e += "Errore: " + redact(info.summary()) + "\n";
    if (!info.args.empty()) {
        e += "Argomenti:";
        for (size_t i = 0; i < info.args.size(); ++i) {
            const ErrorArg& a = info.args[i];
            // An argument without a name is shown by its position, counted from 1.
            std::string name = a.name.empty() ? std::to_string(i + 1) : a.name;
            // The name is tested by itself because redact sees only the value's own text, with no
            // secret word in front of it to act on.
            e += (i ? ", " : " ") + redact(name) + "=" +
                 (isSecretName(a.name) ? std::string("[omesso]") : redact(a.value.describe()));
        }
        e += "\n";
    }
    if (info.osCode != 0)
        e += "Errore di sistema: " + std::to_string(info.osCode) + " (" +
             std::strerror(info.osCode) + ")\n";
    if (!info.context.empty()) {
        e += "Contesto:";
        // The innermost context comes first, so "a < b" reads as a running inside b.
        for (size_t i = 0; i < info.context.size(); ++i)
            e += (i ? " < " : " ") + redact(info.context[i]);
        e += "\n";
    }
    e += "Esito: " + std::string(outcome) + "\n";
    return e;
}

// The log lies in the shared working folder: it is appended to only at its
// own name and only when it is a plain file (never through a link planted
// there); a missing log is made under a fresh name and takes its name with
// its first entry.
bool ErrorLog::append(const ErrorInfo& info, std::string_view outcome, std::time_t when) const {
    const std::string text = entry(info, outcome, when);
    // The first pass appends to the log or, if there is none, makes it. The second is needed only
    // when the name was taken in between, and should then find the file to append to.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (const int fd = openExisting(file_, O_WRONLY | O_APPEND); fd >= 0) {
            int rc = writeAllTo(fd, text.data(), text.size());
            // The entry counts as written only when both the write and the sync give 0.
            if (rc == 0) rc = syncFile(fd);
            ::close(fd);
            return rc == 0;
        }
        // Only a missing file leads on to making one; any other failure to open gives up, so the
        // existing name is not replaced.
        if (errno != ENOENT) return false;
        FreshFile fresh;
        if (fresh.create(file_) != 0 || writeAllTo(fresh.fd(), text.data(), text.size()) != 0)
            return false;
        const int rc = fresh.commit(false);
        if (rc == 0 || fresh.committed()) return true;
        if (rc != EEXIST) return false;
        // Another workstation made the log meanwhile: the entry goes after its own.
    }
    // Reached only when both passes found the name taken while making the log.
    return false;
}

// ---- the routine -------------------------------------------------------------

ErrorRoutine& ErrorRoutine::instance() {
    static ErrorRoutine routine;
    return routine;
}

void ErrorRoutine::setDialog(ErrorDialog dialog) { dialog_ = std::move(dialog); }
void ErrorRoutine::setWorkFolder(std::filesystem::path folder) { workFolder_ = std::move(folder); }

std::filesystem::path ErrorRoutine::logFile() const {
    std::filesystem::path folder = workFolder_;
    // Without a work folder the log goes to the current directory. If even that cannot be read,
    // the error code form does not throw, and the bare file name is used.
    if (folder.empty()) {
        std::error_code ec;
        folder = std::filesystem::current_path(ec);
    }
    return folder / ErrorLog::kFileName;
}

ErrorChoice ErrorRoutine::raise(ErrorInfo info) {
    // Taken before the dialog and before any throw, because unwinding pops the names off the
    // stack. A context given by the caller is kept.
    if (info.context.empty()) info.context = CallContext::current();
    ErrorChoice choice = dialog_ ? dialog_(info) : defaultDialog(info);
    // The dialog's answer is not taken as it comes: a retry or ignore that the error does not
    // allow becomes a break-off, so callers see only choices they declared possible.
    if ((choice == ErrorChoice::Retry && !info.canRetry) ||
        (choice == ErrorChoice::Ignore && !info.canIgnore))
        choice = ErrorChoice::BreakOff;
    switch (choice) {
        case ErrorChoice::Retry:
        case ErrorChoice::Ignore:
            return choice;
        case ErrorChoice::BreakOff:
            // Thrown only where a guarded section encloses the call; elsewhere the error is logged
            // and the program ends.
            if (insideGuardedSection()) throw RuntimeError(std::move(info));
            // Nothing could recover from a break-off here.
            endProgram(info);
        case ErrorChoice::Quit:
            endProgram(info);
    }
    // An answer that matches no case above ends the program too.
    endProgram(info);
}

void ErrorRoutine::endProgram(const ErrorInfo& info) {
    ErrorLog log(logFile());
    // A log that cannot be written is reported but does not stop the program from ending.
    if (!log.append(info, "fine del programma"))
        std::cerr << "Impossibile scrivere il registro degli errori " << log.file() << "\n";
    QUIT(1);
}

ErrorChoice raiseError(ErrorInfo info) { return ErrorRoutine::instance().raise(std::move(info)); }

// The handler holds for the whole process, and only from this call on, so it belongs early in the
// start-up.
void installErrorRoutine() { std::set_terminate(onTerminate); }

}  // namespace corvenzia
