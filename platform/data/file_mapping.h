// Reading a file without a system call per read: a read-only shared mapping
// of its first bytes, copied out of on each read.
//
// Only for files on a disk of this machine (onLocalDisk): there every process
// shares one cache of the file's pages, so the mapping shows another
// process's write the moment it is made, exactly as a read of the file would.
// On a network share only a lock brings another machine's writes in, and the
// file is read as before.
//
// A file cut shorter under the mapping (a restore written in place, another
// program) would end the process at the first touch of a page it lost. Such a
// touch is caught here: the lost page reads as zeros and the mapping counts
// as cut, so the reader goes back to reading the file, which tells it what
// happened.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace corvenzia {

// True when the open file lies on a file system that keeps its pages in the
// machine's one cache (ext2/3/4, XFS, Btrfs, tmpfs, ...). Anything else,
// network shares and FUSE above all, is taken to need the lock.
bool onLocalDisk(int fd);

class FileMapping {
  public:
    // The first `length` bytes of the open file; nullptr when they cannot be
    // mapped. The pages read through a mapping are the machine's cache of
    // the file, shared with every other process that reads it and given back
    // under pressure: they are not the program's own memory, so no bound is
    // kept on them.
    static std::unique_ptr<FileMapping> map(int fd, std::size_t length);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    std::size_t length() const { return length_; }
    // Copies n bytes from `offset` (offset + n within length()). False when
    // the file was cut under the mapping: what was copied is not to be
    // trusted, and the mapping stays cut.
    bool copy(std::size_t offset, void* to, std::size_t n) const {
        std::memcpy(to, data_ + offset, n);
        // The flag is read after the copy, whose faults may have set it.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return !cut();
    }
    bool cut() const { return cut_->load(std::memory_order_relaxed); }
    // Asks the processor to bring the bytes at `offset` near, every cache
    // line they touch: a prefetch never faults, whatever became of the
    // file, and reads nothing into the program.
    void prefetch(std::size_t offset, std::size_t n) const {
        if (offset >= length_ || n == 0) return;
        const std::size_t last = std::min(offset + n, length_) - 1;
        for (std::size_t at = offset & ~std::size_t(63); at <= last; at += 64)
            prefetchLine(data_ + at);
    }

  private:
    FileMapping(const uint8_t* data, std::size_t length, int slot, const std::atomic<bool>* cut)
        : data_(data), length_(length), slot_(slot), cut_(cut) {}

    // GCC (12) drops __builtin_prefetch of a member's pointer as a call
    // without effect; the instruction written out is kept.
    static void prefetchLine(const uint8_t* p) {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*p));
#else
        __builtin_prefetch(p, 0, 3);
#endif
    }

    const uint8_t* data_;
    std::size_t length_;
    int slot_;                      // where the fault handler finds it
    const std::atomic<bool>* cut_;  // set there when the file was cut under it
};

}  // namespace corvenzia
