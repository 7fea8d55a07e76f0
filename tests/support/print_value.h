// Readable values in the failure messages of tests that compare them.
#pragma once

#include <ostream>

#include "platform/runtime/value.h"

namespace corvenzia {
static inline void PrintTo(const Value& v, std::ostream* os) { *os << v.describe(); }
}  // namespace corvenzia
