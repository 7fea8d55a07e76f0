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
};

// An open file. Throws PageFileError (with errno kept in `error`) when it
// cannot be opened; `readOnly` tells whether only reading was allowed.
std::unique_ptr<PageFile> openPageFile(const std::filesystem::path& path, bool create,
                                       bool& readOnly, int& error);

// Bytes in memory. failWritesAfter: how many more writes succeed before each
// one fails (-1: none fails); shortWrite: the failing write puts its first half
// in place before it fails, as a full disk does.
class MemoryPageFile final : public PageFile {
  public:
    explicit MemoryPageFile(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    std::size_t read(uint64_t offset, uint8_t* buf, std::size_t len) override;
    void write(uint64_t offset, const uint8_t* buf, std::size_t len) override;
    uint64_t size() override { return bytes_.size(); }

    std::vector<uint8_t>& bytes() { return bytes_; }
    int failWritesAfter = -1;
    bool shortWrite = false;

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace corvenzia
