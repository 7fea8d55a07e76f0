#include "platform/data/save_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/data/workspace.h"
#include "platform/runtime/safe_file.h"

namespace fs = std::filesystem;

namespace corvenzia {

namespace {

constexpr const char* kPrefix = "SALVATAGGIO-";
constexpr const char* kSuffix = ".MRK";

bool isMark(const std::string& name) {
    return name.size() > 16 && name.rfind(kPrefix, 0) == 0 &&
           name.compare(name.size() - 4, 4, kSuffix) == 0;
}

// Locks the whole file for writing; false when another holder has it.
bool lockWhole(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

enum class MarkState { Held, Free, Gone };

// Whether some open handle anywhere holds a lock on the mark. Asking needs
// only reading: a mark that another user account left (readable, not
// writable, by this one) is judged like one of this account's own. A mark
// that cannot be opened at all is taken as held, while it is there.
MarkState markState(const fs::path& file) {
    const int fd = openExisting(file, O_RDONLY);
    if (fd < 0) {
        struct stat st {};
        return ::lstat(file.c_str(), &st) == 0 ? MarkState::Held : MarkState::Gone;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    return held ? MarkState::Held : MarkState::Free;
}

std::string hostName() {
    char h[256] = {};
    if (::gethostname(h, sizeof h - 1) != 0 || h[0] == '\0') return "postazione";
    std::string s;
    for (char c : std::string(h)) s += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return s;
}

// This program's marks: one per folder, with how many saves hold it.
struct Held {
    int fd = -1;
    fs::path file;
    int depth = 0;
};

std::map<fs::path, Held>& held() {
    static std::map<fs::path, Held> m;
    return m;
}

// The mark is made under a fresh name, locked, and only then given its own
// name, which ends in random letters and never replaces a file or link
// already there; so a mark under its name is never seen unlocked while its
// program runs, and nobody can prepare a name for it. The folder is synced: the mark is on
// the disk before anything the save writes. It holds no data, and stays
// readable by the other workstations' accounts, which test its lock.
void take(const fs::path& folder) {
    if (folder.empty()) return;
    Held& h = held()[folder];
    if (h.depth++ > 0) return;
    holdSyncs();  // what the save writes is synced once, at its end
    FreshFile made;
    if (made.create(folder / "SALVATAGGIO.MRK", 0644) != 0 || !lockWhole(made.fd())) return;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path mark =
            folder / (std::string(kPrefix) + hostName() + "-" + std::to_string(::getpid()) + "-" +
                      freshLetters(8) + kSuffix);
        const int rc = made.commitAs(mark, false);
        if (rc == 0 || made.committed()) {  // named, if perhaps not yet synced
            h.fd = made.release();
            h.file = mark;
            return;
        }
        if (rc != EEXIST) return;
    }
}

void drop(const fs::path& folder) {
    if (folder.empty()) return;
    auto it = held().find(folder);
    if (it == held().end() || --it->second.depth > 0) return;
    // The save's writes reach the disk before its mark goes. A sync that
    // failed leaves the mark (unlocked once closed), so the next start treats
    // the save as interrupted and checks what it wrote.
    // Synced now even while a file lock still holds the sync points back.
    const bool synced = releaseSyncs() == 0 && syncWritten() == 0;
    if (it->second.fd >= 0) {
        // Removed while still locked: nobody can see it unlocked under its name.
        if (synced) ::unlink(it->second.file.c_str());
        ::close(it->second.fd);
    }
    held().erase(it);
}

std::vector<fs::path> marks(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isMark(it->path().filename().string())) out.push_back(it->path());
    return out;
}

}  // namespace

SaveMark::SaveMark() : SaveMark(hasWorkspace() ? workspace().folder() : fs::path()) {}

SaveMark::SaveMark(const fs::path& folder) : folder_(folder) { take(folder_); }

SaveMark::~SaveMark() { drop(folder_); }

bool saveWasInterrupted(const fs::path& folder) {
    for (const fs::path& m : marks(folder))
        if (markState(m) == MarkState::Free) return true;
    return false;
}

int clearInterruptedSaves(const fs::path& folder) {
    int removed = 0;
    for (const fs::path& m : marks(folder))
        if (markState(m) == MarkState::Free && ::unlink(m.c_str()) == 0) ++removed;
    return removed;
}

}  // namespace corvenzia
