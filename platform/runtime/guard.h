// Guarded sections: a piece of work with a recovery part. A BREAK inside the
// work, or a runtime error that the user breaks off in the error dialog, leaves
// the work at once and continues in the recovery part, which releases what the
// work had taken (locks, open tables) and gives the section's result:
//
//     return guarded(
//         [&] { open(); lock(); post(); return true; },
//         [&] { unlockAll(); closeOpened(); return false; });
//
// Any other exception escaping the work is a runtime error too: it goes to the
// error routine first (without retry or ignore, the work having been left),
// whose dialog may break off, into the recovery part, or end the program. The
// recovery part runs outside the section: a BREAK there reaches the enclosing
// one.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/runtime/errors.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// Thrown by BREAK; carries the value handed to the recovery part.
class BreakSignal : public std::exception {
  public:
    explicit BreakSignal(Value value) : value_(std::move(value)) {}
    const Value& value() const { return value_; }
    const char* what() const noexcept override { return "BREAK"; }

  private:
    Value value_;
};

// A runtime error that the user broke off in the error dialog.
class RuntimeError : public std::exception {
  public:
    explicit RuntimeError(ErrorInfo info);
    const ErrorInfo& info() const { return info_; }
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    ErrorInfo info_;
    std::string text_;
};

// Leaves the innermost guarded section for its recovery part.
[[noreturn]] void BREAK(Value value = {});

// Why the work of a guarded section was left: the BREAK value, or the error.
struct Interruption {
    Value value;
    std::optional<ErrorInfo> error;
};

namespace detail {
// Counts the guarded sections being worked in, for the error routine.
class GuardDepth {
  public:
    GuardDepth();
    ~GuardDepth();
    static int current();
};
// An exception other than BREAK left a guarded section's work: asks the error
// routine, which either ends the program or breaks off into the recovery part.
Interruption interruptionFor(const std::exception& e);
}  // namespace detail

// True while some guarded section's work is running.
inline bool insideGuardedSection() { return detail::GuardDepth::current() > 0; }

// Runs `work`; when it is broken off, runs `recover` instead and returns its
// result. `recover` takes the Interruption or nothing.
template <class Work, class Recover>
auto guarded(Work&& work, Recover&& recover) -> decltype(work()) {
    std::optional<Interruption> stop;
    {
        detail::GuardDepth depth;
        try {
            return std::forward<Work>(work)();
        } catch (const BreakSignal& b) {
            stop = Interruption{b.value(), std::nullopt};
        } catch (const RuntimeError& e) {
            stop = Interruption{Value(), e.info()};
        } catch (const std::exception& e) {
            stop = detail::interruptionFor(e);
        }
    }
    if constexpr (std::is_invocable_v<Recover, const Interruption&>)
        return std::forward<Recover>(recover)(*stop);
    else
        return std::forward<Recover>(recover)();
}

}  // namespace corvenzia
