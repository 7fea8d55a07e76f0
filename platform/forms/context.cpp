/*
 * Reads and assigns the top of a variable's stack of declared values.
 */
#include "platform/forms/context.h"

namespace corvenzia {

// The reference can dangle once a later declare reallocates the vector.
const std::string& ContextVariable::get() const {
    static const std::string empty;
    return values_.empty() ? empty : values_.back();
}

void ContextVariable::set(std::string value) {
    if (values_.empty())
        values_.push_back(std::move(value));
    else
        values_.back() = std::move(value);
}

Context& ctx() {
    static Context c;
    return c;
}

}  // namespace corvenzia
