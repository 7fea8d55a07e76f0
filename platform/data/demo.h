// A demo working folder: every table of the dictionary with a few entries of
// each code table, a chart of a dozen accounts, the budget lines of the year
// with their actuals as the rebuild would give them, and registrations with
// realistic Italian names. One cost centre has neither budget lines nor
// registrations, so a budget line can be inserted. No user: the first start
// asks for one.
//
// The same generator fills large folders for the benchmarks: rows are written
// first and the indexes built afterwards in one sorted pass.
#pragma once

#include <filesystem>
#include <string>

namespace corvenzia {

struct DemoOptions {
    int year = 0;             // 0: the current year
    long registrations = 40;  // registrations (each of one to three rows)
    unsigned seed = 2026;     // same seed, same folder
};

// Creates the tables in `folder` (made when missing) and fills them. False,
// with the reason in `error`, when the folder already holds any of the tables
// (nothing is overwritten) or a file cannot be written.
bool makeDemoFolder(const std::filesystem::path& folder, const DemoOptions& options,
                    std::string& error);

}  // namespace corvenzia
