// The backup archive: a standard zip file holding the working folder's tables,
// memo files and settings, packed and unpacked in this process.
//
// Packing opens every file itself, never through a link, and builds the new
// archive under a fresh name beside the old one (created only where nothing
// is, readable by its owner alone), putting it in the old one's place only
// once it is complete and reads back, so a failed backup leaves the previous
// archive as it was. Unpacking accepts only entries that are plain file names
// of the restored kinds (never settings: an .INI is left out and named);
// it writes each whole under a fresh name beside its target and puts them in
// place through a journal (restore_journal.h), each by one rename, so that a
// restore broken off half-way is finished or undone at the next start.
// Nothing of an archive ever lands outside the destination folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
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

// What the caller makes of one entry once it is out of the archive (in a
// temporary folder, nothing replaced yet): restore it, leave it out (named in
// the result), or refuse the whole restore (the reason is shown).
struct EntryVerdict {
    enum class Kind { Restore, LeaveOut, Refuse };
    Kind kind = Kind::Restore;
    std::string reason;  // Italian
};
using EntryCheck =
    std::function<EntryVerdict(const std::string& name, const std::filesystem::path& extracted)>;

// The bounds every entry is held to before it is written out: a table of the
// xBase kind ends below 2 GiB (its lock region starts there), and an entry
// that expands more than `maxRatio` times its size in the archive (beyond
// the first `ratioFreeBytes`) is taken for a bomb. The whole restore, and the
// copy of what it replaces, must also fit on the destination's disk.
// Why a restore leaves a settings file out.
inline constexpr const char* kSettingsLeftOut =
    "file di impostazioni: un ripristino non cambia le impostazioni";

struct UnpackRules {
    std::string_view patterns = kBackupPatterns;
    // Entries left out and named whatever else they are: pattern, reason.
    std::vector<std::pair<std::string, std::string>> leaveOut = {{"*.INI", kSettingsLeftOut}};
    // The journal stays once every file is in place, for the caller to remove
    // when what follows the restore (the indexes) is done too.
    bool keepJournal = false;
    std::string archiveDate;  // for the journal's messages
    std::uint64_t maxEntryBytes = 0x7FFFFFFFull;
    std::uint64_t maxRatio = 200;
    std::uint64_t ratioFreeBytes = 1u << 20;
    EntryCheck check;
};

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

// For tests: called when pack has listed the files to save, before it opens
// any of them.
void setPackListedHook(std::function<void()> hook);

// What an archive would restore, read before anything is held or written.
struct ArchiveListing {
    bool ok = false;
    std::string message;             // failure: the Italian reason
    std::vector<std::string> names;  // the entries a restore would put in place
};

class Archiver {
  public:
    // The entries of `archive` that unpack with the same rules would restore
    // (before the rules' check reads them).
    static ArchiveListing list(const std::filesystem::path& archive, const UnpackRules& rules = {});

    // Packs the regular files of `folder` (not its subfolders, not symbolic
    // links) whose names match `patterns` into the zip archive `archive`.
    // Fails, keeping any previous archive, when nothing matches or when any
    // file cannot be read or the archive cannot be written whole.
    static ArchiveResult pack(const std::filesystem::path& folder,
                              const std::filesystem::path& archive,
                              std::string_view patterns = kBackupPatterns);

    // Restores into `destination` every entry of `archive` that is a plain
    // file name matching the patterns, replacing a file of the same name
    // (without regard to case); a restored file keeps the access of the file
    // it replaces. Other entries (settings, paths, "..", absolute names,
    // drive letters, links, folders, names outside the patterns, repeated
    // names) are listed in `rejected` and nothing of them is written. Fails,
    // leaving the folder as it was, when the archive cannot be read, holds no
    // entry to restore, any accepted entry breaks the rules' bounds or cannot
    // be extracted whole, the rules' check refuses one, or the folder holds
    // the journal of a restore not yet finished.
    static ArchiveResult unpack(const std::filesystem::path& archive,
                                const std::filesystem::path& destination,
                                const UnpackRules& rules = {});
};

}  // namespace corvenzia
