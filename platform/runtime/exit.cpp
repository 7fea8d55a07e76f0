/*
 * Holds the exit procedures and the final program-end hook in function-local statics, built at
 * first use, so code that registers during static initialisation finds them ready. QUIT runs the
 * procedures before it looks at the hook, so their work is done before the hook may unwind the
 * stack. When no hook is set, or the hook returns, std::exit follows and keeps the promise of
 * [[noreturn]].
 */
#include "platform/runtime/exit.h"

#include <cstdlib>
#include <exception>
#include <iostream>

#include "platform/runtime/errors.h"

namespace corvenzia {
namespace {

std::function<void(int)>& programEnd() {
    static std::function<void(int)> end;
    return end;
}

}  // namespace

ExitProcedures& ExitProcedures::instance() {
    static ExitProcedures procedures;
    return procedures;
}

void ExitProcedures::add(std::string name, std::function<void()> procedure) {
    procedures_.push_back(Entry{std::move(name), std::move(procedure)});
}

std::vector<std::string> ExitProcedures::run() {
    std::vector<std::string> reports;
    if (ran_) return reports;
    // Set before the loop, so a procedure that itself calls run() gets an empty result back
    // instead of starting the list over.
    ran_ = true;
    for (auto it = procedures_.rbegin(); it != procedures_.rend(); ++it) {
        std::string failure;
        try {
            if (it->procedure) it->procedure();
        } catch (const ProgramEnd&) {
            // A procedure that asks to end the program: it is ending already.
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "errore sconosciuto";
        }
        if (failure.empty()) continue;
        ErrorInfo info;
        info.subsystem = "RUNTIME";
        info.operation = it->name.empty() ? "QUIT" : it->name;
        info.description = "Procedura di uscita non riuscita: " + failure;
        // The description now carries the text of an arbitrary exception, so secrets are masked
        // before it reaches stderr and the caller.
        std::string report = ErrorLog::redact(info.summary());
        std::cerr << "Errore: " << report << "\n";
        ErrorLog(ErrorRoutine::instance().logFile())
            .append(info, "le altre procedure di uscita proseguono");
        reports.push_back(report);
    }
    return reports;
}

void ExitProcedures::reset() {
    // Both parts go together: with ran_ still true, procedures added afterwards would not run.
    procedures_.clear();
    ran_ = false;
}

void addExitProcedure(std::function<void()> procedure) {
    ExitProcedures::instance().add({}, std::move(procedure));
}

void addExitProcedure(std::string name, std::function<void()> procedure) {
    ExitProcedures::instance().add(std::move(name), std::move(procedure));
}

void runExitProcedures() { ExitProcedures::instance().run(); }

void setProgramEnd(std::function<void(int)> end) { programEnd() = std::move(end); }

void QUIT(int code) {
    ExitProcedures::instance().run();
    if (programEnd()) programEnd()(code);
    std::exit(code);
}

}  // namespace corvenzia
