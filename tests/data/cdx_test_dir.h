// A fresh folder for the files one CDX test writes, removed when the test program ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

inline std::filesystem::path cdxTestDir() {
    struct Made {
        std::vector<std::filesystem::path> dirs;
        ~Made() {
            for (const auto& d : dirs) {
                std::error_code ec;
                std::filesystem::remove_all(d, ec);
            }
        }
    };
    static Made made;
    std::string tmpl = ::testing::TempDir() + "cdxXXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    made.dirs.emplace_back(tmpl);
    return tmpl;
}
