/*
 * Runs either table's export through one shared helper, which takes an empty problem text as
 * success and only then ends the program.
 */
#include "core/spreadsheet_export.h"

#include <string>

#include "platform/data/workspace.h"
#include "platform/forms/messages.h"
#include "platform/outside/spreadsheet_converter.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

namespace {

void exportAndQuit(SpreadsheetSource source) {
    const std::string problem =
        exportToSpreadsheet(workspace().folder(), source, Settings::instance());
    if (!problem.empty()) {
        DBMSGERR(problem);
        return;
    }
    // QUIT runs the exit procedures, then unwinds to runApplicationWith by a ProgramEnd exception,
    // which a catch-all on the way must not swallow.
    QUIT();
}

}  // namespace

void BUD2XLS() {
    CallContext where("BUD2XLS");
    exportAndQuit(SpreadsheetSource::Budget);
}

void DET2XLS() {
    CallContext where("DET2XLS");
    exportAndQuit(SpreadsheetSource::Dettagli);
}

}  // namespace corvenzia
