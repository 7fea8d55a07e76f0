#include "platform/data/field_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/data/le_bytes.h"

namespace corvenzia {

FieldSlices::FieldSlices(const DbfFile& file, const std::vector<std::string>& fields) {
    for (const auto& name : fields) {
        const Field& f = file.field(name);
        const std::size_t off = static_cast<std::size_t>(f.offset),
                          len = static_cast<std::size_t>(f.length);
        if (!pieces_.empty() && pieces_.back().first + pieces_.back().second == off)
            pieces_.back().second += len;
        else
            pieces_.push_back({off, len});
        length_ += len;
    }
}

namespace {

class ReadOnlyFd {
  public:
    explicit ReadOnlyFd(const DbfFile& file)
        : fd_(::open(file.path().c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0)
            throw DataError(file.name(),
                            std::string("lettura non riuscita: ") + std::strerror(errno));
    }
    ~ReadOnlyFd() { ::close(fd_); }
    int fd() const { return fd_; }

  private:
    int fd_;
};

uint32_t recordsNow(const DbfFile& file, int fd) {
    uint8_t head[8];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        throw DataError(file.name(), "lettura dell'intestazione non riuscita");
    return bytes::le32(head + 4);
}

void scan(const DbfFile& file, int fd, uint32_t first, uint32_t last,
          const std::function<void(uint32_t, const char*)>& row) {
    const std::size_t len = file.recordLength();
    if (len == 0 || first > last) return;
    const uint32_t perRead = static_cast<uint32_t>(std::max<std::size_t>(1, (1u << 20) / len));
    std::vector<char> buf(perRead * len);
    for (uint32_t at = first; at <= last;) {
        const uint32_t n = std::min(perRead, last - at + 1);
        const uint64_t off = file.headerLength() + static_cast<uint64_t>(at - 1) * len;
        std::size_t got = 0;
        while (got < n * len) {
            const ssize_t r =
                ::pread(fd, buf.data() + got, n * len - got, static_cast<off_t>(off + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0)
                throw DataError(file.name(),
                                std::string("lettura non riuscita: ") + std::strerror(errno));
            if (r == 0) throw DataError(file.name(), "file troncato durante la lettura");
            got += static_cast<std::size_t>(r);
        }
        for (uint32_t i = 0; i < n; ++i) row(at + i, buf.data() + i * len);
        at += n;
    }
}

}  // namespace

void scanRows(const DbfFile& file, const std::function<void(uint32_t, const char*)>& row) {
    ReadOnlyFd fd(file);
    scan(file, fd.fd(), 1, recordsNow(file, fd.fd()), row);
}

void scanRows(const DbfFile& file, uint32_t first, uint32_t last,
              const std::function<void(uint32_t, const char*)>& row) {
    ReadOnlyFd fd(file);
    scan(file, fd.fd(), first, std::min(last, recordsNow(file, fd.fd())), row);
}

}  // namespace corvenzia
