#include "platform/data/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/data/file_mapping.h"

namespace corvenzia {

namespace {

class PosixPageFile final : public PageFile {
  public:
    PosixPageFile(int fd, bool readOnly) : fd_(fd), local_(onLocalDisk(fd)) {
        // A file opened read-only may lie in a lower layer of an overlay
        // that a writer copies up: its mapping would go on showing the old
        // bytes, so such a file is read by pread only.
        if (local_ && !readOnly) head_ = FileMapping::map(fd, kHeadBytes, false);
    }
    ~PosixPageFile() override {
        head_.reset();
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
    bool readMapped(uint64_t offset, uint8_t* buf, std::size_t len) override {
        return head_ && offset + len <= head_->length() && head_->copy(offset, buf, len);
    }

  private:
    static constexpr std::size_t kHeadBytes = 512;
    int fd_;
    bool local_;
    std::unique_ptr<FileMapping> head_;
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
