/*
 * Passes form settings to the shared store; a number first becomes its key through formKey, so
 * number and key reach the same setting.
 */
#include "platform/data/dfset.h"

#include "platform/runtime/settings.h"

namespace corvenzia {

Value DFSET(int number) { return Settings::instance().get(Settings::formKey(number)); }
Value DFSET(std::string_view key) { return Settings::instance().get(key); }
Value DFSET(int number, const Value& value) {
    return Settings::instance().set(Settings::formKey(number), value);
}
Value DFSET(std::string_view key, const Value& value) {
    return Settings::instance().set(key, value);
}

}  // namespace corvenzia
