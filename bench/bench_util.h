// Small helpers the benchmark programs share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvenzia::bench {

using Clock = std::chrono::steady_clock;

inline double ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

inline double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// `v` with leading zeros to `width` digits: generated codes and row numbers.
// Kept apart from the runtime's STRZERO so the timed loops stay as cheap as
// plain text work.
inline std::string zero(long v, int width) {
    std::string s = std::to_string(v);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// A raw sequential read of a table file in 1 MiB reads, touching every
// record's delete flag so the read is really used: the floor any walk of the
// table is measured against.
struct RawRead {
    unsigned long long bytes = 0, live = 0;
};
inline RawRead rawRead(const std::filesystem::path& file) {
    RawRead out;
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return out;
    std::vector<unsigned char> buf(1 << 20);
    uint32_t headerLen = 0, recLen = 0;
    uint64_t pos = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        if (pos == 0 && n >= 12) {
            headerLen = buf[8] | (buf[9] << 8);
            recLen = buf[10] | (buf[11] << 8);
        }
        if (recLen) {
            uint64_t at = pos < headerLen
                              ? headerLen
                              : headerLen + ((pos - headerLen + recLen - 1) / recLen) * recLen;
            for (; at < pos + static_cast<uint64_t>(n); at += recLen) out.live += buf[at - pos] == ' ';
        }
        pos += static_cast<uint64_t>(n);
        out.bytes += static_cast<unsigned long long>(n);
    }
    ::close(fd);
    return out;
}

}  // namespace corvenzia::bench
