// The golden files kept beside the repository (../shared/fixtures, or the
// folder CORVENZIA_SHARED_FIXTURES names at run time). A clone outside that
// layout has none: the tests that read them skip and name the folder they
// missed, instead of failing. CI has the folder and runs them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace corvenzia::testing {

inline std::filesystem::path sharedFixtures() {
    if (const char* set = getenv("CORVENZIA_SHARED_FIXTURES"); set && *set) return set;
    return CORVENZIA_SHARED_FIXTURES;
}

}  // namespace corvenzia::testing

// Skips the running test when the shared fixture folder `sub` is not there.
#define SKIP_WITHOUT_SHARED_FIXTURES(sub)                                                   \
    do {                                                                                    \
        const std::filesystem::path needed_ = corvenzia::testing::sharedFixtures() / (sub); \
        if (!std::filesystem::is_directory(needed_))                                        \
            GTEST_SKIP() << "missing fixture folder " << needed_.string();                  \
    } while (0)
