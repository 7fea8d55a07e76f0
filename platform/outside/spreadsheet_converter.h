// The spreadsheet export: the budget or the registrations copied into
// "EXCEL.DBF" in the working folder, then the spreadsheet program opened on it.
//
// "EXCEL.DBF" is a plain dBase III table (version 0x03, no index, no memo)
// with the source table's field names, types, widths and decimals and every
// live row in natural order; rows marked deleted are left out. It is written
// under a temporary name and put in place only once it is complete, so a
// failed export leaves no half file (a previous "EXCEL.DBF" stays as it was).
//
// The source is read as one consistent picture: holding a shared lock over the
// table's whole lock region, the conversion copies the table's bytes (the
// header and the rows its record count names) into a private file, then lets
// go and converts that copy. Other readers and exports share the lock; writers,
// which always write under a record, append or file lock of that region, wait
// only for the byte copy. A table that some workstation is changing for longer
// than the lock wait is reported busy and nothing is written.
//
// The spreadsheet is started only after the conversion has finished, and only
// when it succeeded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/outside/launcher.h"
#include "platform/runtime/settings.h"

namespace corvenzia {

namespace setting {
// Absolute path of the spreadsheet program; empty: the desktop's handler for the file.
inline constexpr std::string_view kSpreadsheetProgram = "program.spreadsheet";
}  // namespace setting

// The file the spreadsheet opens, in the working folder.
inline constexpr std::string_view kSpreadsheetFile = "EXCEL.DBF";

// The two tables that can be exported; a closed set, so no name from outside
// ever becomes a path.
enum class SpreadsheetSource { Budget, Dettagli };

// "BUDGET" or "DETTAGLI": the table's name, its file being that name + ".DBF".
std::string_view sourceTableName(SpreadsheetSource source);

struct ConversionResult {
    bool ok = false;
    std::string message;         // Italian, naming the table, when not ok
    std::filesystem::path file;  // the finished "EXCEL.DBF" when ok
    uint32_t rows = 0;           // live rows written
};

// Converts the source table of `workingFolder` into its "EXCEL.DBF".
// `lockWaitMs` bounds the wait for the shared view of the source.
ConversionResult convertForSpreadsheet(const std::filesystem::path& workingFolder,
                                       SpreadsheetSource source, int lockWaitMs);
// The same with the lock wait of the settings (lock.wait_ms).
ConversionResult convertForSpreadsheet(const std::filesystem::path& workingFolder,
                                       SpreadsheetSource source, const Settings& settings);

// Opens "EXCEL.DBF" of `workingFolder` with the configured spreadsheet
// program (setting::kSpreadsheetProgram) or, when none is configured, with
// the desktop's handler for the file; detached, never awaited. Failure: not
// started, and an Italian message for the error box.
RunResult startSpreadsheet(const std::filesystem::path& workingFolder, const Settings& settings);

// Both steps in order: the conversion to its end, then the spreadsheet.
// Empty when the spreadsheet was started; otherwise the Italian message of
// the step that failed (nothing is started after a failed conversion).
std::string exportToSpreadsheet(const std::filesystem::path& workingFolder,
                                SpreadsheetSource source, const Settings& settings);

}  // namespace corvenzia
