#include "platform/data/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/data/file_mapping.h"
#include "platform/runtime/safe_file.h"
#include "platform/runtime/system_error_text.h"

namespace corvenzia {

namespace {

class PosixPageFile final : public PageFile {
  public:
    PosixPageFile(int fd, bool readOnly, std::unique_ptr<FreshFile> fresh = nullptr)
        : fd_(fd), local_(onLocalDisk(fd)), fresh_(std::move(fresh)) {
        // A file opened read-only may lie in a lower layer of an overlay
        // that a writer copies up: its mapping would go on showing the old
        // bytes, so such a file is read by pread only.
        mapped_ = local_ && !readOnly;
        if (mapped_) head_ = FileMapping::map(fd, kHeadBytes);
    }
    ~PosixPageFile() override {
        head_.reset();
        whole_.reset();
        syncBeforeClose(fd_);
        if (fresh_) {
            fresh_->abandon();  // never took its name: removed
        } else {
            ::close(fd_);
        }
    }

    std::size_t read(uint64_t offset, uint8_t* buf, std::size_t len) override {
        if (readWhole(offset, buf, len)) return len;
        std::size_t done = 0;
        while (done < len) {
            ssize_t r = ::pread(fd_, buf + done, len - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) throw PageFileError(systemErrorText(errno));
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
            if (r < 0) throw PageFileError(systemErrorText(errno));
            if (r == 0) throw PageFileError(systemErrorText(ENOSPC));
            done += static_cast<std::size_t>(r);
        }
        noteWritten(fd_);
    }
    uint64_t size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw PageFileError(systemErrorText(errno));
        return static_cast<uint64_t>(st.st_size);
    }
    void truncate(uint64_t length) override {
        whole_.reset();  // pages past the new end are not to be touched through it
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0)
            throw PageFileError(systemErrorText(errno));
    }
    int nativeHandle() const override { return fd_; }
    bool seenWithoutLock() const override { return local_; }
    bool readMapped(uint64_t offset, uint8_t* buf, std::size_t len) override {
        return head_ && offset + len <= head_->length() && head_->copy(offset, buf, len);
    }
    void takeName() override {
        if (!fresh_) return;
        syncBeforeClose(fd_);
        if (const int rc = fresh_->commit(true); rc != 0) throw PageFileError(fileErrorText(rc));
        fresh_->release();  // the descriptor is this file's own from now on
        fresh_.reset();
    }

  private:
    static constexpr std::size_t kHeadBytes = 512;

    // Pages copied from a mapping of the whole file, with no system call: on
    // a local disk the mapping and a read see the same cache of the file.
    // A file grown past the mapping is mapped again, with room for an eighth
    // more; bytes past the end, or a file cut under the mapping, are left to
    // pread, which tells what is there.
    bool readWhole(uint64_t offset, uint8_t* buf, std::size_t len) {
        if (!mapped_) return false;
        if (!whole_ || offset + len > whole_->length()) {
            const uint64_t length = size();
            if (offset + len > length) return false;
            whole_.reset();
            whole_ = FileMapping::map(fd_, static_cast<std::size_t>(length + length / 8));
            if (!whole_) return false;
        }
        if (whole_->copy(offset, buf, len)) return true;
        whole_.reset();
        mapped_ = false;
        return false;
    }

    int fd_;
    bool local_;
    bool mapped_ = false;
    std::unique_ptr<FileMapping> head_;
    std::unique_ptr<FileMapping> whole_;
    std::unique_ptr<FreshFile> fresh_;  // made by create, not yet under its name
};

}  // namespace

std::unique_ptr<PageFile> openPageFile(const std::filesystem::path& path, bool create,
                                       bool& readOnly, int& error) {
    readOnly = false;
    error = 0;
    if (create) {
        auto fresh = std::make_unique<FreshFile>();
        error = fresh->create(path, 0666);
        if (error != 0) return nullptr;
        const int fd = fresh->fd();
        return std::make_unique<PosixPageFile>(fd, false, std::move(fresh));
    }
    int fd = openExisting(path, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = openExisting(path, O_RDONLY);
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

void MemoryPageFile::truncate(uint64_t length) {
    if (length < bytes_.size()) bytes_.resize(length);
}

void MemoryPageFile::write(uint64_t offset, const uint8_t* buf, std::size_t len) {
    std::size_t n = len;
    const bool fail = failWritesAfter == 0;
    if (fail) n = shortWrite ? len / 2 : 0;
    if (failWritesAfter > 0) --failWritesAfter;
    if (fail && failingWrites > 0 && --failingWrites == 0) failWritesAfter = -1;
    if (offset + n > bytes_.size()) bytes_.resize(offset + n);
    std::memcpy(bytes_.data() + offset, buf, n);
    if (fail) throw PageFileError(systemErrorText(ENOSPC));
}

}  // namespace corvenzia
