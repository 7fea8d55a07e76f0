// The journal of a restore, so that a restore broken off half-way (the
// program killed, the power cut) is finished or undone at the next start and
// never leaves tables of two dates in the working folder.
//
// A restore writes every file of the archive whole under a fresh name beside
// its target (".NAME.xxxxxxxxxxxx.nuovo"), synced, before anything is
// replaced. The journal names, for each target, its fresh file (by name and by
// identity) and the second name under which the file it replaces is kept
// meanwhile (".NAME.xxxxxxxxxxxx.vecchio", a hard link to the same file). Each
// file then takes its place by one rename, so a target is at every moment the
// old file or the new one, whole. Once every file is in place the kept files
// go, and the journal goes last.
//
// The journal is a file of the shared folder, so whatever it says is checked
// before it is acted on: it names only plain file names of the restored kinds
// and fresh and kept names of the shape above, and nothing is followed
// through a link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvenzia {

inline constexpr const char* kRestoreJournalName = "RIPRISTINO.JNL";

// The kinds of file a restore puts in place (settings never).
inline constexpr const char* kRestoredPatterns = " *.DB* *.FPT";

struct RestoreFile {
    std::string target;              // its name in the working folder
    std::string fresh;               // the restored content until it is placed
    std::string kept;                // the replaced file's second name meanwhile
    bool replaces = false;           // a file of that name was there
    std::uint64_t dev = 0, ino = 0;  // the fresh file's identity once written
};

struct RestoreJournal {
    enum class Stage {
        Extracting,  // fresh files being written: nothing replaced yet
        Placing,     // every fresh file whole: the files are being put in place
    };
    Stage stage = Stage::Extracting;
    std::string archiveDate;  // as the messages show it
    std::vector<RestoreFile> files;
};

// A fresh hidden name for `target`: ".TARGET.<12 hex digits>.<suffix>".
std::string freshRestoreName(const std::string& target, const char* suffix);

// Writes the journal under a fresh name and renames it into place, synced.
// Empty on success, else the Italian reason.
std::string writeRestoreJournal(const std::filesystem::path& folder, const RestoreJournal& j);

// True when the folder holds a journal (or something under its name).
bool restoreJournalPresent(const std::filesystem::path& folder);
void removeRestoreJournal(const std::filesystem::path& folder);

// Puts every file of a journal at stage Placing in place, each by one rename,
// holding each new file as a table opened for this workstation alone before
// it takes its name. Empty on success, else the Italian reason (the folder is
// then as far as it got: the journal tells the rest).
std::string placeRestoredFiles(const std::filesystem::path& folder, const RestoreJournal& j);

// Removes the kept files once every file is in place.
void dropKeptFiles(const std::filesystem::path& folder, const RestoreJournal& j);

// Puts back every file the journal replaced and removes the fresh ones.
// Empty on success, else the Italian reason.
std::string rollBackRestore(const std::filesystem::path& folder, const RestoreJournal& j);

// What the start found of an interrupted restore and did about it.
struct RestoreRecovery {
    enum class Outcome {
        Nothing,     // no journal
        Finished,    // every file of the archive in place; indexes to rebuild
        RolledBack,  // every table as before the restore
        Busy,        // another workstation holds a table: nothing done
        Failed,      // neither possible, or the journal is not one
    };
    Outcome outcome = Outcome::Nothing;
    std::string detail;  // Italian: what stopped it
    RestoreJournal journal;
};

// Under the lock of every table of the folder: finishes the restore a journal
// describes when every file it needs is there, rolls it back otherwise. The
// journal stays after Finished (the caller removes it once the indexes are
// rebuilt) and after Failed or Busy; it is removed after RolledBack.
RestoreRecovery recoverRestore(const std::filesystem::path& folder);

// For tests: called after each file is put in place, with how many are.
void setRestorePlacementHook(std::function<void(std::size_t placed)> hook);

}  // namespace corvenzia
