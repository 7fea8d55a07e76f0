/*
 * Keeps settings as Values in one map under trimmed, lower-case keys, so that a numbered setting
 * and a file line naming the same key meet in one slot. loadFile checks each line and stores it
 * through set; the typed reads convert what get returns, after its lock is released. get, has, set
 * and reset take the mutex themselves and it is not recursive, so none may be called with it held.
 * The defaults go in at construction and again at reset. Range and origin checks apply to files
 * only, not to set.
 */
#include "platform/runtime/settings.h"

#include <cctype>
#include <fstream>

#include "platform/runtime/utf8.h"

namespace corvenzia {
namespace {

// '\r' counts as a blank, so a line ended by CR LF loses the '\r' that getline leaves on it. The
// result points into `s` and lives no longer than that text.
std::string_view trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool validKey(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

// What a settings file may give a key the system reads as a number or a flag:
// a value outside its range would make the program wait for days or read
// dates in another millennium, so it is reported and the line skipped.
struct Range {
    std::string_view key;
    bool flag;            // a yes/no value rather than a whole number
    long long least = 0;  // the whole numbers allowed, both ends included
    long long most = 0;
    const char* unit = "";
};

const Range kRanges[] = {
    {setting::kLockWaitMs, false, 0, 60000, " millisecondi"},
    {setting::kDateEpoch, false, 1900, 2100, ""},
    {setting::kDateCentury, true},
};

// These words must stay the same as those Settings::flag knows: one accepted here but unknown
// there would load without a message and then read as the caller's fallback.
bool isFlagText(std::string_view value) {
    const std::string t = lower(value);
    for (const char* word : {"1", "true", "on", "yes", "si", "sì", "s", "t", ".t.", "0", "false",
                             "off", "no", "n", "f", ".f."})
        if (t == word) return true;
    return false;
}

// Why the value is not one the key takes; empty when it is (or the key has no
// range of its own).
std::string outOfRange(std::string_view key, std::string_view value) {
    for (const Range& r : kRanges) {
        if (r.key != key) continue;
        const std::string shown = "\"" + escapedBytes(value) + "\"";
        if (r.flag) {
            if (isFlagText(value)) return {};
            return "valore " + shown + " non ammesso per " + std::string(key) +
                   " (ammessi ON oppure OFF)";
        }
        // Empty, unreadable and fractional texts are refused like those out of range. For
        // lock.wait_ms, 60000 passes, 60001 fails at the upper end, and 1.5 fails because its
        // whole part, 1, differs from it.
        const auto d = value.empty() ? std::nullopt : Decimal::parse(value);
        if (d && d->trunc() == *d && *d >= Decimal(r.least) && *d <= Decimal(r.most)) return {};
        return "valore " + shown + " non ammesso per " + std::string(key) +
               " (ammesso un numero intero da " + std::to_string(r.least) + " a " +
               std::to_string(r.most) + r.unit + ")";
    }
    return {};
}

// Keys that name programs to run or folders to write the backup to: taken
// only from the installation's file, never from the working folder, which
// every workstation's user can write.
bool installationOnly(std::string_view key) {
    return key.starts_with("program.") || key.starts_with("drive.");
}

// The runtime's own values, as the application sets them at start-up.
void putDefaults(std::map<std::string, Value, std::less<>>& values) {
    values[std::string(setting::kDateFormat)] = Value("dd-mm-yyyy");
    values[std::string(setting::kDateEpoch)] = Value(1990);
    values[std::string(setting::kDateCentury)] = Value("ON");
}

}  // namespace

Settings& Settings::instance() {
    static Settings store;
    return store;
}

Settings::Settings() { putDefaults(values_); }

std::string Settings::normalise(std::string_view key) { return lower(trim(key)); }

std::string Settings::runtimeKey(int number) {
    // These three share a slot with the named date keys, so SET(5) reads what a file's date.epoch
    // line set; 41 takes the default branch and becomes "set.41".
    switch (number) {
        case 4:
            return std::string(setting::kDateFormat);
        case 5:
            return std::string(setting::kDateEpoch);
        case 40:
            return std::string(setting::kDateCentury);
        default:
            return "set." + std::to_string(number);
    }
}

std::string Settings::formKey(int number) { return "dfset." + std::to_string(number); }

Value Settings::get(std::string_view key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(normalise(key));
    return it == values_.end() ? Value() : it->second;
}

bool Settings::has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.count(normalise(key)) != 0;
}

Value Settings::set(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    // Indexing makes an empty slot for a key not seen before, so the old value handed back is then
    // none.
    Value& slot = values_[normalise(key)];
    Value old = std::move(slot);
    slot = std::move(value);
    // Counted after the store, even when the value is unchanged. A caller that caches must take
    // changes() before reading the values: taken afterwards, the count could already include a set
    // that its values missed.
    changes_.fetch_add(1, std::memory_order_release);
    return old;
}

std::string Settings::text(std::string_view key, std::string_view fallback) const {
    Value v = get(key);
    switch (v.kind()) {
        case Value::Kind::Text:
            return v.text();
        case Value::Kind::Number:
            return v.number().toString();
        case Value::Kind::Logical:
            return v.logical() ? "ON" : "OFF";
        // None, dates and lists give the fallback; an empty text does not, it is returned as it
        // is.
        default:
            return std::string(fallback);
    }
}

Decimal Settings::number(std::string_view key, Decimal fallback) const {
    Value v = get(key);
    if (v.isNumber()) return v.number();
    if (v.isText() && !trim(v.text()).empty()) {
        if (auto d = Decimal::parse(v.text())) return *d;
    }
    return fallback;
}

long long Settings::integer(std::string_view key, long long fallback) const {
    Decimal d = number(key, Decimal(fallback));
    // A fraction is not cut to a whole number: 2.5 gives the fallback, not 2.
    if (d.trunc() != d) return fallback;
    return d.toInteger();
}

// A number is true unless zero, but a text must be one of the words: the number 2 is true, while
// the text "2", which is how a file would store it, gives the fallback.
bool Settings::flag(std::string_view key, bool fallback) const {
    Value v = get(key);
    if (v.isLogical()) return v.logical();
    if (v.isNumber()) return !v.number().isZero();
    if (!v.isText()) return fallback;
    std::string t = lower(trim(v.text()));
    for (const char* yes : {"1", "true", "on", "yes", "si", "sì", "s", "t", ".t."})
        if (t == yes) return true;
    for (const char* no : {"0", "false", "off", "no", "n", "f", ".f."})
        if (t == no) return false;
    return fallback;
}

std::vector<std::string> Settings::loadFile(const std::filesystem::path& file, Origin origin) {
    std::vector<std::string> problems;
    std::ifstream in(file);
    if (!in) return problems;
    std::string line;
    int number = 0;
    // Good lines go into the store one by one, so a later bad line undoes nothing, and another
    // thread can see the file half loaded.
    while (std::getline(in, line)) {
        ++number;
        std::string_view t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        size_t eq = t.find('=');
        std::string where = file.string() + ", riga " + std::to_string(number);
        if (eq == std::string_view::npos) {
            problems.push_back(where + ": manca il segno \"=\" tra nome e valore");
            continue;
        }
        std::string_view key = trim(t.substr(0, eq));
        if (!validKey(key)) {
            problems.push_back(where + ": nome di impostazione non valido \"" + escapedBytes(key) +
                               "\" (ammessi lettere, cifre, '.', '_' e '-')");
            continue;
        }
        const std::string name = lower(key);
        // Tested on the lowered name, so that "Program.Archiver" is held back just as
        // "program.archiver" is.
        if (origin == Origin::WorkingFolder && installationOnly(name)) {
            problems.push_back(where + ": l'impostazione " + escapedBytes(name) +
                               " vale solo nel file dell'installazione, qui è ignorata");
            continue;
        }
        const std::string_view value = trim(t.substr(eq + 1));
        if (const std::string why = outOfRange(name, value); !why.empty()) {
            problems.push_back(where + ": " + why + ", riga ignorata");
            continue;
        }
        set(name, Value(std::string(value)));
    }
    return problems;
}

std::vector<std::string> Settings::loadStandardFiles(const std::filesystem::path& installFolder,
                                                     const std::filesystem::path& workFolder) {
    std::vector<std::string> problems = loadFile(installFolder / setting::kFileName);
    std::error_code ec;
    // One folder given twice is read once, as the installation's, so its program.* and drive.*
    // lines count and are not reported. If the comparison fails, as for a missing folder, it gives
    // false and the second read goes ahead; loadFile reports nothing for a file it cannot open.
    if (!std::filesystem::equivalent(installFolder, workFolder, ec)) {
        auto more = loadFile(workFolder / setting::kFileName, Origin::WorkingFolder);
        problems.insert(problems.end(), more.begin(), more.end());
    }
    return problems;
}

void Settings::reset() {
    std::lock_guard lock(mutex_);
    values_.clear();
    putDefaults(values_);
    changes_.fetch_add(1, std::memory_order_release);
}

Value SET(int number) { return Settings::instance().get(Settings::runtimeKey(number)); }

Value SET(int number, Value value) {
    return Settings::instance().set(Settings::runtimeKey(number), std::move(value));
}

std::filesystem::path programFolder() {
    std::error_code ec;
    // On Linux this link leads to the running executable, whatever the current folder is. If it
    // cannot be read the current folder is used instead.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace corvenzia
