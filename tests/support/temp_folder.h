// Fresh folders for tests: one a test holds and that goes with everything in
// it when the test ends, or one that stays until the test program ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace corvenzia::testing {

// The whole content of a file; empty when there is none.
inline std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = ::testing::TempDir() + "/corvenzia-test-XXXXXX";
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
    // The whole content of a file in the folder; empty when there is none.
    std::string read(const std::string& name) const { return fileBytes(path_ / name); }

  private:
    std::filesystem::path path_;
};

// A fresh folder removed when the test program ends, for tests that only
// pass paths around.
inline std::filesystem::path folderUntilExit() {
    static std::vector<std::unique_ptr<TempFolder>> made;
    made.push_back(std::make_unique<TempFolder>());
    return made.back()->path();
}

}  // namespace corvenzia::testing
