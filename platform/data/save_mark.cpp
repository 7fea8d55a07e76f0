#include "platform/data/save_mark.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "platform/data/workspace.h"

namespace fs = std::filesystem;

namespace corvenzia {

namespace {

constexpr const char* kPrefix = "SALVATAGGIO-";
constexpr const char* kSuffix = ".MRK";
// A mark is made under this name and renamed once it is locked, so a mark
// under its final name is never seen unlocked while its program runs.
constexpr const char* kMaking = ".MRK-NUOVO";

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

// True when some open handle anywhere holds a lock on the file.
bool heldElsewhere(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;  // gone meanwhile, or not ours to judge
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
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

void take(const fs::path& folder) {
    if (folder.empty()) return;
    Held& h = held()[folder];
    if (h.depth++ > 0 || h.fd >= 0) return;
    static std::atomic<unsigned> counter{0};
    const std::string stem = std::string(kPrefix) + hostName() + "-" + std::to_string(::getpid()) +
                             "-" + std::to_string(counter++);
    const fs::path making = folder / (stem + kMaking);
    const fs::path mark = folder / (stem + kSuffix);
    const int fd = ::open(making.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (!lockWhole(fd) || ::rename(making.c_str(), mark.c_str()) != 0) {
        ::unlink(making.c_str());
        ::close(fd);
        return;
    }
    h.fd = fd;
    h.file = mark;
}

void drop(const fs::path& folder) {
    if (folder.empty()) return;
    auto it = held().find(folder);
    if (it == held().end() || --it->second.depth > 0) return;
    // Removed while still locked: nobody can see it unlocked under its name.
    if (it->second.fd >= 0) {
        ::unlink(it->second.file.c_str());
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
        if (!heldElsewhere(m)) return true;
    return false;
}

int clearInterruptedSaves(const fs::path& folder) {
    int removed = 0;
    for (const fs::path& m : marks(folder))
        if (!heldElsewhere(m) && ::unlink(m.c_str()) == 0) ++removed;
    return removed;
}

}  // namespace corvenzia
