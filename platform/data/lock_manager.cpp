#include "platform/data/lock_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/data/data_error.h"
#include "platform/runtime/system_error_text.h"

namespace corvenzia {

namespace {
std::string sysText(int err) {
    switch (err) {
        case EBADF:
            return "la tabella è aperta in sola lettura";
        case ENOLCK:
            return "il sistema non ha più blocchi disponibili";
        case EINVAL:
            return "il file system non gestisce i blocchi condivisi";
        default:
            return systemErrorText(err);
    }
}

// The open-file-description lock request of that type on a byte range.
struct flock byteRange(short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    fl.l_pid = 0;
    return fl;
}
}  // namespace

LockManager::LockManager(int fd, std::string table) : fd_(fd), table_(std::move(table)) {}

LockManager::~LockManager() {
    try {
        unlockAll();
    } catch (...) {
        // Closing the descriptor drops whatever is left; nothing to report here.
    }
}

bool LockManager::tryOnce(off_t start, off_t length) {
    struct flock fl = byteRange(F_WRLCK, start, length);
    for (;;) {
        if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
        int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EACCES) return false;
        throw DataError(table_, "blocco non riuscito: " + sysText(err));
    }
}

bool LockManager::acquire(off_t start, off_t length) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(waitMs_);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (tryOnce(start, length)) return true;
        auto now = clock::now();
        if (now >= deadline) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        std::this_thread::sleep_for(std::min(pause, left + std::chrono::milliseconds(1)));
        pause = std::min(pause * 2, std::chrono::milliseconds(25));
    }
}

void LockManager::release(off_t start, off_t length) {
    struct flock fl = byteRange(F_UNLCK, start, length);
    while (fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) throw DataError(table_, "sblocco non riuscito: " + sysText(errno));
    }
}

bool LockManager::lockRecord(uint32_t recno) {
    if (recno == 0 || recno > kMaxRecord)
        throw DataError(
            table_, "numero di record fuori dallo schema dei blocchi: " + std::to_string(recno));
    if (records_.count(recno)) return true;
    // Under our own file lock the byte is already ours: recording it is enough,
    // and unlockFile() then leaves it locked.
    if (!file_ && !acquire(recordOffset(recno), 1)) return false;
    records_.insert(recno);
    return true;
}

bool LockManager::lockAppend() {
    if (append_) return true;
    if (!file_ && !acquire(kLockBase, 1)) return false;
    append_ = true;
    return true;
}

bool LockManager::lockFile() {
    if (file_) return true;
    if (!acquire(kFileLockStart, kFileLockSize)) return false;
    file_ = true;
    return true;
}

void LockManager::unlockRecord(uint32_t recno) {
    if (!records_.erase(recno)) return;
    if (file_) return;  // the byte stays inside our own file lock
    release(recordOffset(recno), 1);
}

void LockManager::unlockRecords() {
    if (records_.empty()) return;
    if (!file_) {
        for (uint32_t r : records_) release(recordOffset(r), 1);
    }
    records_.clear();
}

void LockManager::unlockAppend() {
    if (!append_) return;
    append_ = false;
    if (!file_) release(kLockBase, 1);
}

void LockManager::unlockFile() {
    if (!file_) return;
    // Release the region around the bytes we still hold, so that no other
    // handle can slip into one of our record locks between two calls.
    std::vector<off_t> kept;
    kept.reserve(records_.size() + 1);
    for (uint32_t r : records_) kept.push_back(recordOffset(r));
    if (append_) kept.push_back(kLockBase);
    std::sort(kept.begin(), kept.end());
    off_t from = kFileLockStart;
    for (off_t k : kept) {
        if (k > from) release(from, k - from);
        from = k + 1;
    }
    const off_t end = kFileLockStart + kFileLockSize;
    if (from < end) release(from, end - from);
    file_ = false;
}

void LockManager::unlockAll() {
    // Every byte we can hold lies in the file region: one call frees them all.
    if (!file_ && !append_ && records_.empty()) return;
    records_.clear();
    append_ = false;
    file_ = false;
    release(kFileLockStart, kFileLockSize);
}

}  // namespace corvenzia
