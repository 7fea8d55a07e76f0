// Upkeep of the working folder against the data dictionary: the index check
// and rebuild (DDINDEX) and the table-structure update (DDUPDDBF).
//
// Both need every table for themselves: when another workstation has one
// open, they say so and change nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/dbf_file.h"
#include "platform/data/dictionary.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// Creates the table's empty DBF file and its index; an existing file is not
// touched (false then).
bool createTable(const TableDef& def, const std::filesystem::path& folder);

struct IndexCheck {
    bool done = false;                  // false: a table was busy, nothing changed
    std::vector<std::string> rebuilt;   // tables whose index was rebuilt
    std::vector<std::string> messages;  // what the user was told
};

// Checks (rebuildAll false) or rebuilds (true) the index of every dictionary
// table present in the folder. A missing, damaged or out-of-step index, or one
// whose orders differ from the dictionary, is rebuilt. The wait message and
// any refusal go to the screen when one is installed.
IndexCheck checkIndexes(const std::filesystem::path& folder, bool rebuildAll);

struct StructureUpdate {
    bool done = false;
    std::vector<std::string> created;  // tables that did not exist
    std::vector<std::string> updated;  // tables brought to the dictionary structure
    std::vector<std::string> messages;
};

// Creates the missing tables and brings every existing one to the dictionary
// structure, row by row and value by value; the file as it was stays beside
// it as NAME.BAK. A value the new structure cannot hold (a text longer than
// its new width, a number too wide) stops the update of that table with a
// message, and the table stays as it was.
StructureUpdate updateStructures(const std::filesystem::path& folder);

// Empty when `file` has the dictionary's structure for `def`; "update" when it
// has an older structure of that table which updateStructures can bring to
// the present one, every value of every row included; otherwise the Italian
// reason why it is not that table. Reads every row only in the second case.
std::string structureProblem(const TableDef& def, DbfFile& file);
inline constexpr const char* kNeedsUpdate = "update";

// The form runtime's names over the installed workspace's folder.
// DDINDEX(0): the start-up check; DDINDEX(): rebuild everything.
bool DDINDEX(const Value& mode = {});
// DDUPDDBF("/UPD"): the structure update (the argument is passed as the
// start-up gives it).
bool DDUPDDBF(const Value& arg = {});

}  // namespace corvenzia
