// A fresh working folder per test, removed with everything in it afterwards,
// and readable values in failure messages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "platform/runtime/value.h"

namespace corvenzia::testing {

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "/corvenzia-data-XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (made == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = made;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace corvenzia::testing

namespace corvenzia {
// Readable values in failure messages of these tests.
static inline void PrintTo(const Value& v, std::ostream* os) { *os << v.describe(); }
}  // namespace corvenzia
