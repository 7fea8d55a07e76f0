// Blocks: stored callables made where a window, control or menu entry is
// defined and evaluated later by the form runtime. An empty std::function is
// the runtime's NIL.
#pragma once

#include <functional>
#include <string>

#include "platform/runtime/value.h"

namespace corvenzia {

using ValueBlock = std::function<Value()>;    // key blocks, value blocks
using LogicalBlock = std::function<bool()>;   // filters, breaks, active blocks
using ActionBlock = std::function<void()>;    // menu and button actions (results are discarded)
using StateBlock = std::function<int()>;      // menu state: 1 usable, 2 hidden, 3 not usable
using ValidBlock = std::function<bool(int)>;  // field validation, called with 1, 2 or 3

// The get/set block on an edit buffer: called without an argument it returns
// the buffer, called with a value it assigns it.
struct GetSetBlock {
    std::function<Value()> get;
    std::function<void(const Value&)> set;

    explicit operator bool() const { return static_cast<bool>(get); }
    Value operator()() const { return get ? get() : Value(); }
    void operator()(const Value& v) const {
        if (set) set(v);
    }
};

// A get/set block bound to a buffer that outlives it (a module variable).
inline GetSetBlock bufferBlock(Value& buffer) {
    return GetSetBlock{[&buffer] { return buffer; }, [&buffer](const Value& v) { buffer = v; }};
}

// Blocks the windows use again and again.
inline LogicalBlock alwaysTrue() {
    return [] { return true; };
}
inline LogicalBlock alwaysFalse() {
    return [] { return false; };
}

}  // namespace corvenzia
