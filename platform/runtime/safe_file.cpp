#include "platform/runtime/safe_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/runtime/system_error_text.h"

namespace corvenzia {

namespace fs = std::filesystem;

namespace {

// A fresh name beside the target: "~STEM-<12 random letters>.TMP". Its
// extension matches none of the system's files, so nothing takes it for a
// table, an index or a mark while it is being written.
fs::path freshName(const fs::path& target) {
    return target.parent_path() / ("~" + target.stem().string() + "-" + freshLetters(12) + ".TMP");
}

fs::path folderOf(const fs::path& p) {
    fs::path f = p.parent_path();
    return f.empty() ? fs::path(".") : f;
}

// Gives `from` the name `to` only when nothing has that name.
int renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without it: a second name made exclusively, then the first removed.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

struct Written {
    std::mutex mutex;
    std::vector<int> fds;
    int holds = 0;
};

Written& written() {
    static Written w;
    return w;
}

int syncAll(std::vector<int>& fds) {
    int first = 0;
    for (int fd : fds)
        if (const int rc = syncFile(fd); rc != 0 && rc != EBADF && first == 0) first = rc;
    fds.clear();
    return first;
}

}  // namespace

std::string freshLetters(std::size_t n) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::getrandom(bytes.data() + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) break;
        got += static_cast<std::size_t>(r);
    }
    if (got < n) {
        // No random source: the names stay distinct, and O_EXCL refuses one
        // that is taken.
        static unsigned counter = 0;
        unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761UL +
                             (++counter) * 40503UL + static_cast<unsigned long>(::time(nullptr));
        for (std::size_t i = got; i < n; ++i, seed = seed * 6364136223846793005UL + 1)
            bytes[i] = static_cast<char>(seed >> 33);
    }
    std::string out;
    for (char b : bytes) out += kLetters[static_cast<unsigned char>(b) % (sizeof kLetters - 1)];
    return out;
}

int openExisting(const fs::path& path, int flags) {
    // Non-blocking while it is not known to be a plain file: a pipe planted
    // under the name would otherwise hold the open until someone writes to it.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FreshFile::~FreshFile() { abandon(); }

int FreshFile::create(const fs::path& target, mode_t mode) {
    abandon();
    target_ = target;
    committed_ = false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp_ = freshName(target);
        fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ >= 0) return 0;
        if (errno != EEXIST) break;
    }
    const int err = errno;
    temp_.clear();
    return err;
}

int FreshFile::commitAs(const fs::path& target, bool replace) {
    if (fd_ < 0 || committed_) return EBADF;
    struct stat st {};
    const bool empty = ::fstat(fd_, &st) == 0 && st.st_size == 0;
    if (const int rc = empty ? 0 : syncFile(fd_); rc != 0) return rc;
    if (replace) {
        if (::rename(temp_.c_str(), target.c_str()) != 0) return errno;
    } else if (const int rc = renameNoReplace(temp_, target); rc != 0) {
        return rc;
    }
    target_ = target;
    committed_ = true;
    return syncFolder(folderOf(target_));
}

int FreshFile::release() {
    const int fd = fd_;
    fd_ = -1;
    if (!committed_ && !temp_.empty()) {
        // Handed over uncommitted: the caller keeps the descriptor, the name goes.
        ::unlink(temp_.c_str());
    }
    temp_.clear();
    return fd;
}

void FreshFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

int writeAllTo(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t w = ::write(fd, p, size);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        if (w == 0) return ENOSPC;
        p += w;
        size -= static_cast<std::size_t>(w);
    }
    return 0;
}

int syncFile(int fd) {
    while (::fdatasync(fd) != 0) {
        if (errno == EINTR) continue;
        // A descriptor that cannot be synced (a pipe, some special files) has
        // nothing to keep.
        if (errno == EINVAL || errno == EROFS) return 0;
        return errno;
    }
    return 0;
}

int syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        if (errno != EINVAL && errno != EROFS) rc = errno;
        break;
    }
    ::close(fd);
    return rc;
}

std::string fileErrorText(int err) {
    // openExisting says EINVAL of a name that is neither a file nor a folder.
    if (err == EINVAL) return std::string("non è un file normale (") + std::strerror(err) + ")";
    return systemErrorText(err);
}

void noteWritten(int fd) {
    Written& w = written();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (std::find(w.fds.begin(), w.fds.end(), fd) == w.fds.end()) w.fds.push_back(fd);
}

int syncBeforeClose(int fd) {
    Written& w = written();
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        auto it = std::find(w.fds.begin(), w.fds.end(), fd);
        if (it == w.fds.end()) return 0;
        w.fds.erase(it);
    }
    return syncFile(fd);
}

namespace {
int syncUnless(bool held) {
    Written& w = written();
    std::vector<int> fds;
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        if ((held && w.holds > 0) || w.fds.empty()) return 0;
        fds.swap(w.fds);
    }
    return syncAll(fds);
}
}  // namespace

int syncPoint() { return syncUnless(true); }

int syncWritten() { return syncUnless(false); }

void holdSyncs() {
    Written& w = written();
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.holds;
}

int releaseSyncs() {
    {
        Written& w = written();
        std::lock_guard<std::mutex> lock(w.mutex);
        if (w.holds > 0) --w.holds;
    }
    return syncPoint();
}

}  // namespace corvenzia
