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

#include <cstddef>
#include <cstdint>
#include <memory>

namespace corvenzia {

// True when the open file lies on a file system that keeps its pages in the
// machine's one cache (ext2/3/4, XFS, Btrfs, tmpfs, ...). Anything else,
// network shares and FUSE above all, is taken to need the lock.
bool onLocalDisk(int fd);

class FileMapping {
  public:
    // What all mappings of table rows together may take (their pages count
    // in the process's memory once read).
    static constexpr std::size_t kRowBudget = std::size_t(32) << 20;

    // The first `length` bytes of the open file; nullptr when they cannot be
    // mapped. `budgeted`: counted against kRowBudget, nullptr when it would
    // be exceeded.
    static std::unique_ptr<FileMapping> map(int fd, std::size_t length, bool budgeted);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    std::size_t length() const { return length_; }
    // Copies n bytes from `offset` (offset + n within length()). False when
    // the file was cut under the mapping: what was copied is not to be
    // trusted, and the mapping stays cut.
    bool copy(std::size_t offset, void* to, std::size_t n) const;
    bool cut() const;

  private:
    FileMapping(const uint8_t* data, std::size_t length, int slot, bool budgeted)
        : data_(data), length_(length), slot_(slot), budgeted_(budgeted) {}

    const uint8_t* data_;
    std::size_t length_;
    int slot_;  // where the fault handler finds it
    bool budgeted_;
};

}  // namespace corvenzia
