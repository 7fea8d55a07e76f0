// Checks of the index's own invariants, for the builds that look for faults:
// the test programs, the sanitizer build and the fuzz targets turn them on at
// start (setIndexChecks), the program people use never does, so they cost it
// one test of a flag. A check that fails is a fault of this code, not of a
// file: it says which and stops the process, so that no test can pass it by.
#pragma once

namespace corvenzia::cdx {

bool indexChecks();
void setIndexChecks(bool on);
[[noreturn]] void checkFailed(const char* what, const char* file, int line);

}  // namespace corvenzia::cdx

#define CDX_CHECK(condition)                                               \
    do {                                                                   \
        if (::corvenzia::cdx::indexChecks() && !(condition))               \
            ::corvenzia::cdx::checkFailed(#condition, __FILE__, __LINE__); \
    } while (false)
