// The process's file-size limit for a test, always put back: a write beyond
// it gets EFBIG, as on a disk that cannot take the file any further.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace corvenzia::testing {

class FileSizeLimit {
  public:
    // Nothing limited yet, the signal left as it is: for a test of the
    // program's own handling of SIGXFSZ, which sets the limit with set().
    FileSizeLimit() { getrlimit(RLIMIT_FSIZE, &before_); }
    // Limited to `bytes` at once, with SIGXFSZ ignored so that the write
    // fails instead of ending the test.
    explicit FileSizeLimit(rlim_t bytes) : FileSizeLimit() {
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);
        ignoring_ = true;
        set(bytes);
    }
    ~FileSizeLimit() {
        lift();
        if (ignoring_) signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    void set(rlim_t bytes) {
        rlimit l = before_;
        l.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &l), 0);
    }
    void lift() { setrlimit(RLIMIT_FSIZE, &before_); }

  private:
    rlimit before_{};
    sighandler_t oldHandler_ = SIG_DFL;
    bool ignoring_ = false;
};

}  // namespace corvenzia::testing
