/*
 * Three entry points pass their own program name and settings key to one shared routine, which
 * checks the user's level, runs the viewer and reports any failure.
 */
#include "core/table_viewers.h"

#include <string>

#include "core/access.h"
#include "platform/data/code_tables.h"
#include "platform/data/workspace.h"
#include "platform/forms/messages.h"
#include "platform/outside/launcher.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

namespace {

// Runs the viewer `name` configured under `key` and waits for its end.
bool runViewer(std::string_view name, std::string_view key) {
    // A refused user also gets true, so the result never tells whether a viewer ran.
    if (!requireLevel(1)) return true;
    const std::string program = Settings::instance().text(key);
    DBCFGCLOSE("dbtabd");
    const RunResult run = runProgram(name, program, {}, RunMode::Wait, workspace().folder());
    // Reopened before the error box, not after it.
    DBCFGOPEN("dbtabd");
    if (!run.message.empty()) {
        // The key is added only when nothing started: for dbView the text then ends in
        // "//Impostazione: program.dbview".
        const std::string hint = run.started ? "" : "//Impostazione: " + std::string(key);
        DBMSGERR(run.message + hint);
    }
    return true;
}

}  // namespace

bool dbView() {
    CallContext where("dbView");
    return runViewer("dbview.exe", setting::kDbView);
}

bool dbfView() {
    CallContext where("dbfView");
    return runViewer("dbfview.exe", setting::kDbfView);
}

bool dbfNav() {
    CallContext where("dbfNav");
    return runViewer("dbfNav.exe", setting::kDbfNav);
}

}  // namespace corvenzia
