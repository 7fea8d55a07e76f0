// The context variables the form runtime shares with the windows: `Act`, the
// last action code; `PROG`, the running report's title; `EnvId` and `SubId`,
// the running window's name and an empty text. `PROG`, `EnvId` and `SubId` are
// declared by an entry procedure and live until it returns, hiding the outer
// declaration meanwhile (the window opened from an action sees its own EnvId,
// and the opener's comes back when it closes).
#pragma once

#include <string>
#include <vector>

namespace corvenzia {

class ContextVariable {
  public:
    // While the returned guard lives, the variable holds `value` (and what is
    // later assigned); when it goes, the outer declaration's value is back.
    class Declaration {
      public:
        explicit Declaration(ContextVariable& v) : v_(&v) {}
        Declaration(Declaration&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
        Declaration(const Declaration&) = delete;
        Declaration& operator=(const Declaration&) = delete;
        Declaration& operator=(Declaration&&) = delete;
        ~Declaration() {
            if (v_) v_->values_.pop_back();
        }

      private:
        ContextVariable* v_;
    };

    [[nodiscard]] Declaration declare(std::string value) {
        values_.push_back(std::move(value));
        return Declaration(*this);
    }
    // The innermost declaration's value; "" when none is declared.
    const std::string& get() const;
    // Assigns the innermost declaration; with none declared it declares one for
    // the rest of the run (as an undeclared assignment does in the runtime).
    void set(std::string value);
    bool declared() const { return !values_.empty(); }
    std::size_t depth() const { return values_.size(); }

  private:
    std::vector<std::string> values_;
};

struct Context {
    std::string Act;  // created by the form runtime; TBINK leaves the action code here
    ContextVariable PROG;
    ContextVariable EnvId;
    ContextVariable SubId;
};

// The one context of the run.
Context& ctx();

}  // namespace corvenzia
