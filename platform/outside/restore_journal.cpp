/*
 * Keeps a multi-file restore recoverable by recording, before files are swapped, which fresh file
 * replaces which target and under what name the old one is kept. Placing gives the old file its
 * second name and then renames the fresh file over the target; rolling back reverses that using
 * the same records. Progress is not written down per file: it is read from the folder by comparing
 * device and inode numbers with those in the journal, which lets an interrupted pass be repeated.
 * Recovery reads the journal, holds the folder's tables, and then finishes or undoes the whole
 * set. Descriptors in `held` vectors keep the holds alive until the step that needs them is over.
 */
#include "platform/outside/restore_journal.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <sstream>

#include "platform/data/dictionary.h"
#include "platform/data/table.h"
#include "platform/outside/archiver.h"
#include "platform/outside/write_all.h"
#include "platform/runtime/ascii.h"
#include "platform/runtime/system_error_text.h"
#include "platform/runtime/utf8.h"

namespace fs = std::filesystem;

namespace corvenzia {

namespace {

constexpr const char* kHeader = "CORVENZIA RIPRISTINO 1";
// Upper limit on what readJournal loads into memory, 1 MiB.
constexpr std::size_t kMaxJournalBytes = 1u << 20;
// Shared by freshRestoreName, which makes the digits, and hiddenNameOf, which checks them. It must
// stay even, as each random byte gives two digits.
constexpr std::size_t kRandomDigits = 12;

std::function<void(std::size_t)>& placementHook() {
    static std::function<void(std::size_t)> hook;
    return hook;
}

// Closes a descriptor when it goes.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
    // Swapping leaves the old descriptor in `o`, which closes it when it is destroyed, so nothing
    // leaks and nothing is closed twice.
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// fsync on a file does not cover its name in the folder. A rename or unlink is sure to survive a
// power cut only once the folder itself has been synced.
void syncFolder(const fs::path& folder) {
    Fd d(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) ::fsync(d.fd);
}

// The entry's status without following a link; nullopt when nothing is there.
std::optional<struct stat> entryStatus(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return st;
}

bool isRegular(const std::optional<struct stat>& st) { return st && S_ISREG(st->st_mode); }

// The target is the restored file: the fresh file has taken its name.
bool placed(const fs::path& folder, const RestoreFile& f) {
    // A rename keeps a file's device and inode, so the fresh file can be recognised under the
    // target's name. An inode of 0 matches nothing, so an entry without a recorded identity counts
    // as not placed.
    if (f.ino == 0) return false;
    const auto st = entryStatus(folder / f.target);
    return isRegular(st) && static_cast<std::uint64_t>(st->st_dev) == f.dev &&
           static_cast<std::uint64_t>(st->st_ino) == f.ino;
}

// The fresh file is there, the very file the journal names.
bool freshIntact(const fs::path& folder, const RestoreFile& f) {
    // Existence alone would not do: another file under the same name has a different inode and
    // must not be put in place.
    if (f.ino == 0) return false;
    const auto st = entryStatus(folder / f.fresh);
    return isRegular(st) && static_cast<std::uint64_t>(st->st_dev) == f.dev &&
           static_cast<std::uint64_t>(st->st_ino) == f.ino;
}

// Opens a file of the folder for writing, never through a link, only when it
// is a regular file, and holds it as a table for this workstation alone
// (with `mustHold` false, a hold already taken elsewhere in this program
// does not stop it). -1 with `problem` set otherwise.
Fd holdFile(const fs::path& p, std::string& problem, bool mustHold = true) {
    // O_NONBLOCK keeps the open from hanging on a named pipe. The type is then checked on the open
    // descriptor, so it concerns the very file that was opened even if the name changes meanwhile.
    Fd fd(::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) {
        problem = p.filename().string() + ": " + systemErrorText(errno);
        return Fd();
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = p.filename().string() + ": non è un file normale";
        return Fd();
    }
    // The hold is tried even with `mustHold` false; only its refusal is then ignored. The caller
    // must keep the returned Fd, since closing it gives up the descriptor the hold was taken on.
    if (!holdTableExclusively(fd.fd) && mustHold) {
        problem = p.filename().string() + ": il file è aperto da un'altra postazione";
        return Fd();
    }
    return fd;
}

// A copy of `from` as the new file `to`, with its mode: when the folder's
// file system keeps no second link to a file.
std::string copyAside(const fs::path& from, const fs::path& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.fd < 0) return systemErrorText(errno);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return "non è un file normale";
    // O_EXCL makes the copy fail where `to` already exists, so no file is overwritten. It is
    // readable by its owner alone until the contents are complete and the original's mode is
    // applied below.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return systemErrorText(errno);
    std::string problem;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = systemErrorText(errno);
            break;
        }
        if (got == 0) break;
        if (const int err = writeAll(out.fd, buffer.data(), static_cast<std::size_t>(got))) {
            problem = systemErrorText(err);
            break;
        }
    }
    // The mask 0777 carries over the ordinary permission bits and drops set-user-id, set-group-id
    // and sticky. Syncing comes last so that it covers both contents and mode, and any failure up
    // to there removes the partial copy.
    if (problem.empty() && ::fchmod(out.fd, st.st_mode & 0777) != 0)
        problem = systemErrorText(errno);
    if (problem.empty() && ::fsync(out.fd) != 0) problem = systemErrorText(errno);
    if (!problem.empty()) ::unlink(to.c_str());
    return problem;
}

// The replaced file gets its second name: a link to the same file, or a copy
// where the file system has no links.
std::string keepAside(const fs::path& folder, const RestoreFile& f) {
    const fs::path target = folder / f.target;
    const fs::path kept = folder / f.kept;
    if (entryStatus(kept)) return {};
    if (!isRegular(entryStatus(target))) return {};  // nothing to keep (gone meanwhile)
    // With a link the old contents have two names for a moment, so the rename that follows in
    // placeRestoredFiles takes the target's name away without losing them. At no point is the
    // target missing.
    if (::link(target.c_str(), kept.c_str()) == 0) return {};
    const int err = errno;
    // These errors mean that a link cannot be made here, or that the file has too many already,
    // and a copy can stand in. Others, such as a full disk or denied access, are reported as they
    // are.
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK && err != EXDEV)
        return systemErrorText(err);
    return copyAside(target, kept);
}

// Lower-case letters only, matching what freshRestoreName writes.
bool validDigits(std::string_view s) {
    if (s.size() != kRandomDigits) return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// `name` is ".TARGET.<digits>.<suffix>".
bool hiddenNameOf(std::string_view name, const std::string& target, std::string_view suffix) {
    // For target "A.DBF" and suffix "nuovo" this is 1+5+1+12+1+5 = 25, as in
    // ".A.DBF.0123456789ab.nuovo": digits at 7 to 18, a dot at 19, the suffix from 20. Checking
    // the length first keeps every index below within the name.
    const std::size_t want = 1 + target.size() + 1 + kRandomDigits + 1 + suffix.size();
    if (name.size() != want || name[0] != '.') return false;
    if (name.substr(1, target.size()) != target || name[1 + target.size()] != '.') return false;
    const std::string_view digits = name.substr(2 + target.size(), kRandomDigits);
    return validDigits(digits) && name[2 + target.size() + kRandomDigits] == '.' &&
           name.substr(name.size() - suffix.size()) == suffix;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // On the last field `tab` is npos, and the huge count that results makes substr take the
        // rest of the line. An empty line gives one empty field, so f[0] exists for parseJournal.
        out.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return out;
}

bool parseNumber(const std::string& s, std::uint64_t& out) {
    // Twenty digits is the length of the largest 64-bit value, 18446744073709551615. Signs and
    // blanks are refused; after a failure `out` may hold a partial value and must not be used.
    if (s.empty() || s.size() > 20) return false;
    out = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// The journal's text, or nullopt with the reason it is not a journal.
std::optional<RestoreJournal> parseJournal(const std::string& text, std::string& problem) {
    std::istringstream in(text);
    std::string line;
    RestoreJournal j;
    if (!std::getline(in, line) || line != kHeader) {
        problem = "non è un giornale di ripristino";
        return std::nullopt;
    }
    bool stageSeen = false;
    std::set<std::string> targets;
    // The lines after the header may come in any order, and a repeated stage or date line
    // overrides the earlier one.
    while (std::getline(in, line)) {
        const std::vector<std::string> f = splitTabs(line);
        if (f[0] == "FASE" && f.size() == 2 && (f[1] == "ESTRAZIONE" || f[1] == "POSA")) {
            j.stage =
                f[1] == "POSA" ? RestoreJournal::Stage::Placing : RestoreJournal::Stage::Extracting;
            stageSeen = true;
        } else if (f[0] == "DATA" && f.size() == 2) {
            j.archiveDate = f[1];
        } else if (f[0] == "FILE" && f.size() == 7) {
            RestoreFile r;
            r.target = f[1];
            r.fresh = f[2];
            r.kept = f[3];
            r.replaces = f[4] == "1";
            // Later steps unlink and rename by these three names, so each must be a plain name of
            // a restorable kind, and both hidden names must be built from the target. Targets are
            // compared in upper case: "a.dbf" after "A.DBF" is refused, as two entries may not
            // claim the same table.
            if (!entryNameProblem(r.target).empty() ||
                !matchesAnyPattern(kRestoredPatterns, r.target) ||
                !hiddenNameOf(r.fresh, r.target, "nuovo") ||
                !hiddenNameOf(r.kept, r.target, "vecchio") || (f[4] != "0" && f[4] != "1") ||
                !parseNumber(f[5], r.dev) || !parseNumber(f[6], r.ino) ||
                !targets.insert(upperAscii(r.target)).second) {
                problem = "riga non valida: " + escapedBytes(line);
                return std::nullopt;
            }
            j.files.push_back(std::move(r));
        } else {
            // An unknown line refuses the whole journal. Skipping it could leave a file out of the
            // recovery and so mix old and new tables.
            problem = "riga non valida: " + escapedBytes(line);
            return std::nullopt;
        }
    }
    // Without the stage there is no telling whether the fresh files were complete, and so whether
    // to finish or to undo.
    if (!stageSeen) {
        problem = "la fase del ripristino non è indicata";
        return std::nullopt;
    }
    return j;
}

// Opened without following a link, so a link under the journal's name gives a problem text here
// even though restoreJournalPresent sees it.
std::optional<RestoreJournal> readJournal(const fs::path& folder, std::string& problem) {
    const fs::path p = folder / kRestoreJournalName;
    Fd fd(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) {
        problem = systemErrorText(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "non è un file normale";
        return std::nullopt;
    }
    if (static_cast<std::size_t>(st.st_size) > kMaxJournalBytes) {
        problem = "è troppo grande per essere un giornale di ripristino";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t have = 0;
    // read() may deliver less than asked, so it is repeated until the size seen by fstat is
    // reached. Should the file end earlier, the text is cut to what arrived and parseJournal
    // judges that.
    while (have < text.size()) {
        const ssize_t got = ::read(fd.fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    text.resize(have);
    return parseJournal(text, problem);
}

// Every table of the folder held for this workstation alone, the journal's
// targets too; the first refusal is named in `busy`.
std::vector<Fd> holdEveryTable(const fs::path& folder, const RestoreJournal& j, std::string& busy) {
    // A set, because a journal target is often a dictionary table too: "A.DBF" from both sources
    // is opened and held once.
    std::set<std::string> names;
    for (const TableDef& d : dataDictionary()) names.insert(d.name + ".DBF");
    for (const RestoreFile& f : j.files) names.insert(f.target);
    std::vector<Fd> held;
    for (const std::string& name : names) {
        if (!isRegular(entryStatus(folder / name))) continue;
        std::string problem;
        Fd fd = holdFile(folder / name, problem);
        if (fd.fd < 0) {
            busy = problem;
            // Returning an empty vector closes the descriptors collected so far, so a refused
            // attempt keeps none of them open.
            return {};
        }
        held.push_back(std::move(fd));
    }
    return held;
}

std::string rollBackOne(const fs::path& folder, const RestoreFile& f, std::vector<Fd>& held) {
    const fs::path target = folder / f.target;
    const fs::path kept = folder / f.kept;
    // From here the work depends on whether the fresh file has taken the target's name. A repeated
    // call is harmless: once an old file is back, placed() is false, and the other path finds no
    // hidden names left.
    if (placed(folder, f)) {
        if (!f.replaces) {
            // The target did not exist before the restore, so undoing means removing it; finding
            // it already gone is just as good.
            if (::unlink(target.c_str()) != 0 && errno != ENOENT)
                return f.target + ": " + systemErrorText(errno);
            return {};
        }
        // The restore that is undone holds the replaced file itself.
        std::string problem;
        Fd fd = holdFile(kept, problem, false);
        if (fd.fd < 0)
            return f.target + ": il file che c'era prima non si trova più (" + problem + ")";
        // One rename discards the restored file and brings the old one back, so the target always
        // has contents. The descriptor goes to the caller's `held`, keeping the table from others
        // until the remaining files are back as well.
        if (::rename(kept.c_str(), target.c_str()) != 0)
            return f.target + ": " + systemErrorText(errno);
        held.push_back(std::move(fd));
        return {};
    }
    ::unlink((folder / f.fresh).c_str());
    if (entryStatus(kept)) {
        // Not replaced yet: the kept name goes, or takes the name back when
        // the target has gone meanwhile.
        const bool targetThere = entryStatus(target).has_value();
        // Renaming cannot serve for both cases: when two names are links to one file, POSIX
        // rename() does nothing and reports success, which would leave the kept name behind.
        const int rc =
            targetThere ? ::unlink(kept.c_str()) : ::rename(kept.c_str(), target.c_str());
        if (rc != 0) return f.target + ": " + systemErrorText(errno);
    }
    return {};
}

}  // namespace

void setRestorePlacementHook(std::function<void(std::size_t)> hook) {
    placementHook() = std::move(hook);
}

// The names start with a dot and end in the suffix, and share the target's folder so that a plain
// rename can put them in place. Uniqueness is not checked here; writeRestoreJournal relies on
// O_EXCL to refuse a name already taken.
std::string freshRestoreName(const std::string& target, const char* suffix) {
    unsigned char bytes[kRandomDigits / 2];
    std::size_t have = 0;
    while (have < sizeof bytes) {
        const ssize_t got = ::getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        have += static_cast<std::size_t>(got);
    }
    static const char* const hex = "0123456789abcdef";
    std::string digits;
    for (const unsigned char b : bytes) {
        // The high half comes first: a byte of 0x3f gives "3f".
        digits += hex[b >> 4];
        digits += hex[b & 15];
    }
    return "." + target + "." + digits + "." + suffix;
}

std::string writeRestoreJournal(const fs::path& folder, const RestoreJournal& j) {
    std::string text = std::string(kHeader) + "\n";
    text += std::string("FASE\t") +
            (j.stage == RestoreJournal::Stage::Placing ? "POSA" : "ESTRAZIONE") + "\n";
    // A tab or line break in the date would add a field or a line that parseJournal refuses,
    // making the journal unreadable. "3\t4" is written as "34".
    std::string date;
    for (const char c : j.archiveDate)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) date += c;
    text += "DATA\t" + date + "\n";
    for (const RestoreFile& f : j.files)
        text += "FILE\t" + f.target + "\t" + f.fresh + "\t" + f.kept + "\t" +
                (f.replaces ? "1" : "0") + "\t" + std::to_string(f.dev) + "\t" +
                std::to_string(f.ino) + "\n";

    const fs::path fresh = folder / freshRestoreName(kRestoreJournalName, "nuovo");
    // Read by whichever workstation starts next, under any user account.
    Fd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.fd < 0) return systemErrorText(errno);
    std::string problem;
    // The order of write, fsync and rename matters: the journal's name must never lead to text
    // that is not yet on the disk. After a failure an earlier journal is still there unchanged.
    if (const int err = writeAll(fd.fd, text.data(), text.size())) problem = systemErrorText(err);
    if (problem.empty() && ::fsync(fd.fd) != 0) problem = systemErrorText(errno);
    if (problem.empty() && ::rename(fresh.c_str(), (folder / kRestoreJournalName).c_str()) != 0)
        problem = systemErrorText(errno);
    if (!problem.empty()) {
        ::unlink(fresh.c_str());
        return problem;
    }
    syncFolder(folder);
    return {};
}

bool restoreJournalPresent(const fs::path& folder) {
    return entryStatus(folder / kRestoreJournalName).has_value();
}

void removeRestoreJournal(const fs::path& folder) {
    ::unlink((folder / kRestoreJournalName).c_str());
    syncFolder(folder);
}

// On an error the files already placed stay in place, and the caller has to finish or roll back
// with the same journal.
std::string placeRestoredFiles(const fs::path& folder, const RestoreJournal& j) {
    // Each new file stays held until every file is in place: no other
    // workstation opens a table of the archive while the others are old.
    std::vector<Fd> held;
    std::size_t count = 0;
    for (const RestoreFile& f : j.files) {
        // Makes a second pass resume where the first stopped; files skipped here are neither held
        // again nor counted for the hook.
        if (placed(folder, f)) continue;
        const fs::path fresh = folder / f.fresh;
        if (!freshIntact(folder, f)) return f.target + ": il file ripristinato non si trova più";
        std::string problem;
        // Held while it still has its hidden name, so there is no moment when the table is visible
        // under its real name and free for others.
        Fd fd = holdFile(fresh, problem);
        if (fd.fd < 0) return f.target + ": " + problem;
        // The kept name must exist before the rename below, which otherwise would destroy the only
        // copy of the old contents.
        if (f.replaces) {
            problem = keepAside(folder, f);
            if (!problem.empty()) return f.target + ": " + problem;
        }
        if (::rename(fresh.c_str(), (folder / f.target).c_str()) != 0)
            return f.target + ": " + systemErrorText(errno);
        held.push_back(std::move(fd));
        ++count;
        if (placementHook()) placementHook()(count);
    }
    syncFolder(folder);
    return {};
}

// Gives up the way back: once the kept names are gone, rollBackRestore cannot bring a replaced
// file back. It may run only when all targets are in place; names that are already missing are
// ignored.
void dropKeptFiles(const fs::path& folder, const RestoreJournal& j) {
    for (const RestoreFile& f : j.files) ::unlink((folder / f.kept).c_str());
    syncFolder(folder);
}

std::string rollBackRestore(const fs::path& folder, const RestoreJournal& j) {
    std::vector<Fd> held;
    std::string problems;
    // Goes through the files in the reverse order of placing, and carries on after a failure so
    // that as many as possible are put back.
    for (auto it = j.files.rbegin(); it != j.files.rend(); ++it) {
        const std::string problem = rollBackOne(folder, *it, held);
        if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
    }
    syncFolder(folder);
    return problems;
}

RestoreRecovery recoverRestore(const fs::path& folder) {
    RestoreRecovery r;
    if (!restoreJournalPresent(folder)) return r;
    std::string problem;
    const std::optional<RestoreJournal> j = readJournal(folder, problem);
    if (!j) {
        r.outcome = RestoreRecovery::Outcome::Failed;
        r.detail = "il file " + std::string(kRestoreJournalName) +
                   " della cartella di lavoro non è leggibile (" + problem + ")";
        return r;
    }
    // Copied to the result before anything can fail, so the caller has it with the outcomes Busy,
    // Finished, RolledBack and a failed rollback.
    r.journal = *j;
    std::string busy;
    // Needs the journal first, as its targets are held too. The vector lives until this function
    // returns, covering both placing and rolling back; when a table is refused, nothing in the
    // folder has been changed.
    std::vector<Fd> held = holdEveryTable(folder, *j, busy);
    if (!busy.empty()) {
        r.outcome = RestoreRecovery::Outcome::Busy;
        r.detail = busy;
        return r;
    }

    // Finished when every file is in place or can be: the journal at stage
    // Placing was written only once every fresh file was whole.
    std::string missing;
    // At the extraction stage `missing` stays empty and the restore is undone without a list of
    // files.
    if (j->stage == RestoreJournal::Stage::Placing) {
        for (const RestoreFile& f : j->files)
            if (!placed(folder, f) && !freshIntact(folder, f))
                missing += (missing.empty() ? "" : ", ") + f.target;
    }
    if (j->stage == RestoreJournal::Stage::Placing && missing.empty()) {
        problem = placeRestoredFiles(folder, *j);
        if (problem.empty()) {
            dropKeptFiles(folder, *j);
            // The journal is still in the folder on this path, unlike after a rollback. While it
            // stays and the placed files keep their inodes, the next start comes to Finished
            // again.
            r.outcome = RestoreRecovery::Outcome::Finished;
            return r;
        }
        // Placing got stuck part-way, so its reason takes the place of the list and the rollback
        // below also undoes the files this attempt had placed.
        missing = problem;
    }
    // The journal is removed only after a rollback without problems. Otherwise it stays, so that
    // the next start can try again with the same names.
    problem = rollBackRestore(folder, *j);
    if (!problem.empty()) {
        r.outcome = RestoreRecovery::Outcome::Failed;
        r.detail = problem;
        return r;
    }
    removeRestoreJournal(folder);
    r.outcome = RestoreRecovery::Outcome::RolledBack;
    if (!missing.empty()) r.detail = "mancano i file ripristinati di " + missing;
    return r;
}

}  // namespace corvenzia
