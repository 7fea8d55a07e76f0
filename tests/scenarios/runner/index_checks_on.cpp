// Every test runs with the index's own checks on (see cdx_checks.h).
#include "platform/data/cdx_checks.h"

namespace {
const bool kChecksOn = [] {
    corvenzia::cdx::setIndexChecks(true);
    return true;
}();
}  // namespace
