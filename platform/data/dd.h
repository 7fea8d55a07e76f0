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
    // False: a table was busy. Nothing changed then, except at the quick
    // check, which checks the free tables and names the busy ones whose
    // stamps do not vouch for their indexes.
    bool done = false;
    std::vector<std::string> damaged;  // tables that could not be read, left as they are
    std::vector<std::string> rebuilt;  // tables whose index was rebuilt
    // Tables whose file was mended: bytes after the last row cut off, or the
    // header's mark of the index set again.
    std::vector<std::string> mended;
    std::vector<std::string> messages;  // what the user was told
};

enum class IndexCheckMode {
    // From what the files say: the tag directory and expressions, the roots,
    // the free list, and the stamp the writers leave in the index (the
    // table's record count, length and last write, no change under way). An
    // index whose stamp does not answer is walked key by key.
    Quick,
    // Every index walked key by key against its rows: when a stamp cannot be
    // trusted. Quick becomes Walk by itself while the folder holds the mark of
    // an interrupted save (save_mark.h).
    Walk,
    // Every index rebuilt from its rows (the menu's rebuild).
    Rebuild,
};

// Checks or rebuilds the index of every dictionary table present in the
// folder. A missing, damaged or out-of-step index, or one whose orders differ
// from the dictionary, is rebuilt. A table that cannot be read is named and
// left as it is; the others are checked all the same. The wait message and
// any refusal go to the screen when one is installed.
IndexCheck checkIndexes(const std::filesystem::path& folder, IndexCheckMode mode);
// rebuildAll false: Quick; true: Rebuild.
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
// DDINDEX(0): the start-up check (Quick); DDINDEX(2): the start-up check
// after a crash (Walk); DDINDEX(): rebuild everything.
bool DDINDEX(const Value& mode = {});
// DDUPDDBF("/UPD"): the structure update (the argument is passed as the
// start-up gives it).
bool DDUPDDBF(const Value& arg = {});

}  // namespace corvenzia
