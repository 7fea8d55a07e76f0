#include "platform/data/page_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvenzia {

namespace {

// File systems that keep a file's pages in the one cache of the machine
// (ext2/3/4, XFS, Btrfs, tmpfs, ramfs, F2FS, ZFS, bcachefs, overlay, FAT,
// exFAT, NTFS). Anything else, network shares and FUSE above all, is taken
// to need the lock.
bool onLocalDisk(int fd) {
    struct statfs s {};
    if (::fstatfs(fd, &s) != 0) return false;
    switch (static_cast<unsigned long>(s.f_type)) {
        case 0xEF53UL:      // ext2/3/4
        case 0x58465342UL:  // XFS
        case 0x9123683EUL:  // Btrfs
        case 0x01021994UL:  // tmpfs
        case 0x858458F6UL:  // ramfs
        case 0xF2F52010UL:  // F2FS
        case 0x2FC12FC1UL:  // ZFS
        case 0xCA451A4EUL:  // bcachefs
        case 0x794C7630UL:  // overlay
        case 0x4D44UL:      // FAT
        case 0x2011BAB0UL:  // exFAT
        case 0x7366746EUL:  // NTFS
            return true;
        default:
            return false;
    }
}

class PosixPageFile final : public PageFile {
  public:
    PosixPageFile(int fd, bool readOnly) : fd_(fd), local_(onLocalDisk(fd)) {
        // A file opened read-only may lie in a lower layer of an overlay
        // that a writer copies up: its mapping would go on showing the old
        // bytes, so such a file is read by pread only.
        if (!local_ || readOnly) return;
        const long page = ::sysconf(_SC_PAGESIZE);
        void* m = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
        if (m == MAP_FAILED) return;
        head_ = static_cast<const uint8_t*>(m);
        headLength_ = static_cast<size_t>(page);
    }
    ~PosixPageFile() override {
        if (head_) ::munmap(const_cast<uint8_t*>(head_), headLength_);
        ::close(fd_);
    }

    std::size_t read(uint64_t offset, uint8_t* buf, std::size_t len) override {
        std::size_t done = 0;
        while (done < len) {
            ssize_t r = ::pread(fd_, buf + done, len - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw PageFileError(std::strerror(errno));
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        return done;
    }
    void write(uint64_t offset, const uint8_t* buf, std::size_t len) override {
        std::size_t done = 0;
        while (done < len) {
            ssize_t r = ::pwrite(fd_, buf + done, len - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw PageFileError(std::strerror(errno));
            if (r == 0) throw PageFileError(std::strerror(ENOSPC));
            done += static_cast<std::size_t>(r);
        }
    }
    uint64_t size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw PageFileError(std::strerror(errno));
        return static_cast<uint64_t>(st.st_size);
    }
    int nativeHandle() const override { return fd_; }
    bool seenWithoutLock() const override { return local_; }
    const uint8_t* mappedHead() const override { return head_; }

  private:
    int fd_;
    bool local_;
    const uint8_t* head_ = nullptr;
    size_t headLength_ = 0;
};

}  // namespace

std::unique_ptr<PageFile> openPageFile(const std::filesystem::path& path, bool create,
                                       bool& readOnly, int& error) {
    readOnly = false;
    int fd = create ? ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)
                    : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && !create && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        readOnly = true;
    }
    error = fd < 0 ? errno : 0;
    if (fd < 0) return nullptr;
    return std::make_unique<PosixPageFile>(fd, readOnly);
}

std::size_t MemoryPageFile::read(uint64_t offset, uint8_t* buf, std::size_t len) {
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<uint64_t>(len, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, n);
    return n;
}

void MemoryPageFile::write(uint64_t offset, const uint8_t* buf, std::size_t len) {
    std::size_t n = len;
    const bool fail = failWritesAfter == 0;
    if (fail) n = shortWrite ? len / 2 : 0;
    if (failWritesAfter > 0) --failWritesAfter;
    if (offset + n > bytes_.size()) bytes_.resize(offset + n);
    std::memcpy(bytes_.data() + offset, buf, n);
    if (fail) throw PageFileError(std::strerror(ENOSPC));
}

}  // namespace corvenzia
