// The bytes of a file as the index reads and writes them: positioned reads and
// writes and the length. One implementation is an open file; another lives in
// memory, so tests can feed any pages and make a write fail (a short write, a
// full disk) at the moment they choose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvenzia {

// A read or write the system refused; the text is its reason.
class PageFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class PageFile {
  public:
    virtual ~PageFile() = default;
    // Reads up to len bytes; returns how many there were before the end.
    virtual std::size_t read(uint64_t offset, uint8_t* buf, std::size_t len) = 0;
    // Writes all len bytes or throws PageFileError.
    virtual void write(uint64_t offset, const uint8_t* buf, std::size_t len) = 0;
    virtual uint64_t size() = 0;
    // Cuts the file back to `length` bytes (never grows it) or throws
    // PageFileError: a change that failed half way gives back the pages it
    // added at the end.
    virtual void truncate(uint64_t length) = 0;
    // The descriptor for byte-range locks; -1 when there is none.
    virtual int nativeHandle() const { return -1; }
    // True when a read sees what any process wrote before it, lock or no
    // lock: a file on a disk of this machine, whose cache every process
    // shares. Not so on a network share, where only taking a lock brings
    // another machine's writes in.
    virtual bool seenWithoutLock() const { return false; }
    // For such a file, bytes of its first page copied from a mapping of it,
    // with no system call: true when done, false when read() is to be used.
    virtual bool readMapped(uint64_t offset, uint8_t* buf, std::size_t len) {
        (void)offset, (void)buf, (void)len;
        return false;
    }
    // A file made by openPageFile(create) lives under a fresh name until this
    // syncs it and gives it its own, replacing what was there; a file
    // dropped before that is removed. Throws PageFileError.
    virtual void takeName() {}
};

// An open file; nullptr (with errno kept in `error`) when it cannot be opened.
// `readOnly` tells whether only reading was allowed. An existing file is
// opened at its own name only, never through a link, and only when it is a
// plain file; `create` makes a new one under a fresh name (see takeName()).
std::unique_ptr<PageFile> openPageFile(const std::filesystem::path& path, bool create,
                                       bool& readOnly, int& error);

// Bytes in memory. failWritesAfter: how many more writes succeed before each
// one fails (-1: none fails); failingWrites: how many fail then before the
// disk takes writes again (-1: all); shortWrite: the failing write puts its
// first half in place before it fails, as a full disk does.
class MemoryPageFile final : public PageFile {
  public:
    explicit MemoryPageFile(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    std::size_t read(uint64_t offset, uint8_t* buf, std::size_t len) override;
    void write(uint64_t offset, const uint8_t* buf, std::size_t len) override;
    uint64_t size() override { return bytes_.size(); }
    void truncate(uint64_t length) override;

    std::vector<uint8_t>& bytes() { return bytes_; }
    int failWritesAfter = -1;
    int failingWrites = -1;
    bool shortWrite = false;

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace corvenzia
