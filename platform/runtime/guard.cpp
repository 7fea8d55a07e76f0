#include "platform/runtime/guard.h"

namespace corvenzia {
namespace {
thread_local int guardDepth = 0;
}

RuntimeError::RuntimeError(ErrorInfo info) : info_(std::move(info)), text_(info_.summary()) {}

void BREAK(Value value) { throw BreakSignal(std::move(value)); }

namespace detail {

GuardDepth::GuardDepth() { ++guardDepth; }
GuardDepth::~GuardDepth() { --guardDepth; }
int GuardDepth::current() { return guardDepth; }

Interruption interruptionFor(const std::exception& e) {
    ErrorInfo info;
    info.subsystem = "RUNTIME";
    info.description = e.what();
    // The work has already been left: it can be neither retried nor ignored.
    info.canRetry = false;
    info.canIgnore = false;
    try {
        ErrorRoutine::instance().raise(info);
    } catch (const RuntimeError& broken) {
        return Interruption{Value(), broken.info()};
    }
    return Interruption{Value(), info};
}

}  // namespace detail
}  // namespace corvenzia
