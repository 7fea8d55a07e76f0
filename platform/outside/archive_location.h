// Where the backup archive lives. Its drive letter and file name come from a
// code table, i.e. from data anyone with table access can change, so both are
// checked before they become a path: one drive letter that a setting maps to a
// folder, and one plain file name inside that folder. Nothing here ever reaches
// a command line.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvenzia {

// Maps a drive letter ('A'..'Z') to the folder that stands for it on this
// system; nullopt when the letter is not configured.
using DriveFolders = std::function<std::optional<std::filesystem::path>(char)>;

// The same from a plain table of letters (upper case) and folders.
DriveFolders driveFoldersFrom(std::map<char, std::filesystem::path> folders);

// The longest archive file name we accept, in bytes.
inline constexpr size_t kMaxFileNameBytes = 128;

// Empty when `name` is one plain file name: not empty, at most
// kMaxFileNameBytes bytes, ASCII letters, digits and ". _ - +" or other valid
// UTF-8 letters; no path separator, no "..", no drive colon, no blank, no
// control character and no character a command processor gives a meaning
// (; & | $ ` < > ( ) ...); it may not begin with '-'. Otherwise the Italian
// reason it is refused.
std::string plainFileNameProblem(std::string_view name);

// The drive letter of a stored field: one letter A-Z (either case), trailing
// blanks ignored. Returns the upper-case letter, or nullopt.
std::optional<char> driveLetter(std::string_view stored);

struct ArchiveLocation {
    std::optional<std::filesystem::path> path;  // set when drive and name are sound
    std::string error;                          // Italian, when they are not
    bool ok() const { return path.has_value(); }
};

// The archive's path from the stored drive and file name (trailing blanks of
// both ignored): the drive's configured folder joined with the file name.
// The folder must be configured and absolute; whether it or the file exists is
// the caller's business (the restore has its own message for a missing file).
ArchiveLocation archiveLocation(std::string_view drive, std::string_view fileName,
                                const DriveFolders& folders);

}  // namespace corvenzia
