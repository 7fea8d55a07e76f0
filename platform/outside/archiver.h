// The backup archive: a standard zip file holding the working folder's tables,
// memo files and settings, packed and unpacked in this process.
//
// Packing writes the new archive under a temporary name beside the old one and
// puts it in the old one's place only once it is complete and reads back, so a
// failed backup leaves the previous archive as it was. Unpacking accepts only
// entries that are plain file names matching the backed-up patterns; it
// extracts them into a temporary folder inside the destination and puts them
// in place only when every one of them came out whole, putting the previous
// contents back if that fails. An existing file is rewritten in place, so that
// whoever has it open (and locked) goes on working on the restored data.
// Nothing of an archive ever lands outside the destination folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvenzia {

// The files a backup holds: tables (and their memo files), memo files and
// settings; the indexes are rebuilt after a restore and are not packed.
inline constexpr std::string_view kBackupPatterns = " *.DB* *.FPT *.INI";

// The blank-separated patterns of a pattern text.
std::vector<std::string> splitPatterns(std::string_view patterns);

// '*' any run of characters, '?' one character, letters compared without
// regard to case (file names from the old drive-letter systems).
bool globMatches(std::string_view pattern, std::string_view name);
bool matchesAnyPattern(std::string_view patterns, std::string_view name);

// Empty when `name` may be written as a file of its own in a folder: not
// empty, no '/' or '\', not "." or "..", no "..", no drive colon, no control
// character, at most 255 bytes. Otherwise the Italian reason.
std::string entryNameProblem(std::string_view name);

struct RejectedEntry {
    std::string name;    // as the archive spells it
    std::string reason;  // Italian
};

struct ArchiveResult {
    bool ok = false;
    // Failure: the Italian reason. Success with entries left out: a note naming them.
    std::string message;
    std::vector<std::string> files;       // packed, or restored, file names
    std::vector<RejectedEntry> rejected;  // archive entries not restored (unpack only)
};

class Archiver {
  public:
    // Packs the regular files of `folder` (not its subfolders, not symbolic
    // links) whose names match `patterns` into the zip archive `archive`.
    // Fails, keeping any previous archive, when nothing matches or when any
    // file cannot be read or the archive cannot be written whole.
    static ArchiveResult pack(const std::filesystem::path& folder,
                              const std::filesystem::path& archive,
                              std::string_view patterns = kBackupPatterns);

    // Restores into `destination` every entry of `archive` that is a plain
    // file name matching `patterns`, replacing a file of the same name
    // (without regard to case). Other entries (paths, "..", absolute names,
    // drive letters, links, folders, names outside the patterns, repeated
    // names) are listed in `rejected` and nothing of them is written. Fails,
    // leaving the folder as it was, when the archive cannot be read, holds no
    // entry to restore, or any accepted entry cannot be extracted whole.
    static ArchiveResult unpack(const std::filesystem::path& archive,
                                const std::filesystem::path& destination,
                                std::string_view patterns = kBackupPatterns);
};

}  // namespace corvenzia
