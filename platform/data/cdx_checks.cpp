/*
 * One process-wide switch, off at start, decides whether CDX_CHECK evaluates its condition; a
 * false one is reported to stderr and aborts.
 */
#include "platform/data/cdx_checks.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace corvenzia::cdx {

namespace {
// Atomic so threads may read it while another sets it; relaxed order suffices, as the flag
// publishes no other data.
std::atomic<bool> on{false};
}  // namespace

bool indexChecks() { return on.load(std::memory_order_relaxed); }
void setIndexChecks(bool value) { on.store(value, std::memory_order_relaxed); }

void checkFailed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariante dell'indice violata: %s\n", file, line, what);
    std::abort();
}

}  // namespace corvenzia::cdx
