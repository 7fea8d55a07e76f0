// DFSET: the form runtime's settings, by number or by key, kept in the one
// settings store of the run that the runtime's SET and the settings file
// share (platform/runtime/settings.h). Setting 1 holds the logged-in user's
// level (0: nobody).
#pragma once

#include <string_view>

#include "platform/runtime/value.h"

namespace corvenzia {

// Reads a setting; none when it was never set.
Value DFSET(int number);
Value DFSET(std::string_view key);
// Sets a setting and returns the value it replaces.
Value DFSET(int number, const Value& value);
Value DFSET(std::string_view key, const Value& value);

}  // namespace corvenzia
