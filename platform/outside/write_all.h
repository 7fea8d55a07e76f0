// Writing a whole buffer to a file descriptor, through short writes and
// interrupted calls.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace corvenzia {

// Writes all of `data` at the descriptor's position; 0 or the errno.
inline int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t w = ::write(fd, data, size);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        data += w;
        size -= static_cast<std::size_t>(w);
    }
    return 0;
}

}  // namespace corvenzia
