// Byte-range locks on a shared table file, in the region scheme that xBase
// programs with compound indexes use, so that our workstations and theirs
// exclude each other:
//   - record n:     1 byte at kLockBase - n
//   - append/header: 1 byte at kLockBase
//   - whole file:   kFileLockSize bytes ending at kLockBase (covers both above)
// The locks are open-file-description locks: they belong to one open handle,
// not to the process, so two handles of one process exclude each other exactly
// as two workstations do, and closing another descriptor of the same file
// drops nothing.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace corvenzia {

class LockManager {
  public:
    static constexpr off_t kLockBase = 0x7FFFFFFE;
    static constexpr off_t kFileLockSize = 0x07FFFFFF;
    static constexpr off_t kFileLockStart = kLockBase - kFileLockSize + 1;
    // Highest record number whose lock byte the whole-file lock still covers.
    static constexpr uint32_t kMaxRecord = static_cast<uint32_t>(kFileLockSize - 1);
    static constexpr int kDefaultWaitMs = 2000;

    // `fd` must be open for writing (an exclusive lock needs it); `table` names
    // the table in error messages. The manager does not own the descriptor.
    LockManager(int fd, std::string table);
    ~LockManager();
    LockManager(const LockManager&) = delete;
    LockManager& operator=(const LockManager&) = delete;

    // How long a refused request keeps retrying before it reports false. The
    // wait is always bounded: two workstations taking locks in different orders
    // must not wait for each other forever.
    void setWaitMs(int ms) { waitMs_ = ms < 0 ? 0 : ms; }
    int waitMs() const { return waitMs_; }

    // Each returns true when the lock is held afterwards (also when it already
    // was), false when another handle kept it for the whole wait. A failing
    // system call (not a refusal) throws DataError.
    bool lockRecord(uint32_t recno);
    bool lockAppend();
    bool lockFile();

    // Releasing never drops a lock this handle still holds under another name:
    // the file lock survives the release of record locks inside its region and
    // the record locks survive the release of the file lock.
    void unlockRecord(uint32_t recno);
    void unlockRecords();
    void unlockAppend();
    void unlockFile();
    void unlockAll();

    bool fileLocked() const { return file_; }
    bool appendLocked() const { return append_; }
    bool recordLocked(uint32_t recno) const { return records_.count(recno) != 0; }
    std::vector<uint32_t> lockedRecords() const { return {records_.begin(), records_.end()}; }

    static off_t recordOffset(uint32_t recno) { return kLockBase - static_cast<off_t>(recno); }

  private:
    bool acquire(off_t start, off_t length);
    bool tryOnce(off_t start, off_t length);
    void release(off_t start, off_t length);

    int fd_;
    std::string table_;
    int waitMs_ = kDefaultWaitMs;
    bool file_ = false;
    bool append_ = false;
    std::set<uint32_t> records_;
};

}  // namespace corvenzia
