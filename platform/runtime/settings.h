// The one settings store of a program run: the runtime's numbered settings
// (SET), the form runtime's settings (DFSET, by number or key) and the
// settings file all read and write the same values.
//
// Settings file "CORVENZIA.INI"
// -----------------------------
// Plain text, UTF-8, one setting per line:
//
//     # a comment: lines whose first non-blank character is '#'
//     lock.wait_ms = 2000
//     support.addresses = assistenza@example.it, contabilita@example.it
//     program.archiver = /usr/bin/zip
//
// - A key is letters, digits, '.', '_' and '-'; case does not matter
//   ("Lock.Wait_MS" is "lock.wait_ms"). The value is everything after the first
//   '=', without the blanks around it; it may be empty. No quotes, no escapes, no
//   sections; a later line for the same key wins.
// - Read at start from the installation folder (beside the program) and then
//   from the working folder, so a working folder overrides the installation,
//   except for program.* and drive.*, which only the installation's file
//   sets: the working folder is shared and writable by every workstation.
//   A missing file is not an error; a malformed line, a value outside its
//   key's range and a working folder's line for program.* or drive.* are
//   skipped and reported with file and line number; the other lines count.
// - Never put a password in the file: nothing reads one from here.
//
// Keys known to the system (each getter names its own default):
//   lock.wait_ms          how long a lock request keeps trying, in ms (2000; 0..60000)
//   support.addresses     the support mail addresses, separated by ','
//   program.<name>        path of an outside program, e.g. program.archiver
//   drive.<letter>        the folder a backup drive letter stands for
//   date.format           the runtime's SET 4, date format ("dd-mm-yyyy")
//   date.epoch            the runtime's SET 5, first year of two-digit years (1990; 1900..2100)
//   date.century          the runtime's SET 40, "ON" or "OFF" ("ON")
//   set.<n>               any other runtime SET number n (41 is set to -1 at start)
//   dfset.<n>             the form runtime's numbered settings (DFSET n)
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/value.h"

namespace corvenzia {

namespace setting {
inline constexpr std::string_view kLockWaitMs = "lock.wait_ms";
inline constexpr std::string_view kSupportAddresses = "support.addresses";
inline constexpr std::string_view kDateFormat = "date.format";
inline constexpr std::string_view kDateEpoch = "date.epoch";
inline constexpr std::string_view kDateCentury = "date.century";
inline constexpr const char* kFileName = "CORVENZIA.INI";
}  // namespace setting

class Settings {
  public:
    // The store of this program run, holding the runtime's defaults until set.
    static Settings& instance();

    Settings();  // a store with the runtime's defaults (for tests and tools)

    // Keys are case-insensitive; an unknown key reads as none.
    Value get(std::string_view key) const;
    bool has(std::string_view key) const;
    // Sets a value and returns the one it replaces.
    Value set(std::string_view key, Value value);

    // Typed reads. A value set as text (as the file does) is converted; a value
    // that cannot be read as the asked kind gives the default.
    std::string text(std::string_view key, std::string_view fallback = {}) const;
    long long integer(std::string_view key, long long fallback) const;
    Decimal number(std::string_view key, Decimal fallback) const;
    // "1", "true", "on", "yes", "si", "sì", "s", "t" and ".T." are true; "0",
    // "false", "off", "no", "n", "f" and ".F." are false.
    bool flag(std::string_view key, bool fallback) const;

    // Whose file it is: the working folder's may not name programs to run or
    // backup folders (program.*, drive.*).
    enum class Origin { Installation, WorkingFolder };
    // Reads a settings file into the store. A missing file reads nothing and is
    // no error. Returns one Italian message per line not taken: malformed, a
    // value outside its key's range, or a key its origin may not set.
    std::vector<std::string> loadFile(const std::filesystem::path& file,
                                      Origin origin = Origin::Installation);
    // The installation's file, then the working folder's, which wins.
    std::vector<std::string> loadStandardFiles(const std::filesystem::path& installFolder,
                                               const std::filesystem::path& workFolder);

    // Back to the runtime's defaults, forgetting everything set or loaded.
    void reset();

    // Counts every set and reset: what was read from the store still holds
    // while the count is the same.
    uint64_t changes() const { return changes_.load(std::memory_order_acquire); }

    // The key a numbered setting is kept under: SET 4 is "date.format",
    // SET 41 "set.41", DFSET 61 "dfset.61".
    static std::string runtimeKey(int number);
    static std::string formKey(int number);

  private:
    static std::string normalise(std::string_view key);

    mutable std::mutex mutex_;
    std::atomic<uint64_t> changes_{0};
    std::map<std::string, Value, std::less<>> values_;
};

// The runtime's SET: reads setting `number`, or sets it and returns the value it
// replaces.
Value SET(int number);
Value SET(int number, Value value);

// The folder the running program was started from (its installation folder).
std::filesystem::path programFolder();

}  // namespace corvenzia
