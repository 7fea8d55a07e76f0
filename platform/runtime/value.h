// The one dynamic value of the runtime: what is read by field name, inherited
// values, TBGETVAR, Act. Everything typed is typed C++ instead.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/runtime/date.h"
#include "platform/runtime/decimal.h"

namespace corvenzia {

class Value;
// Arrays are shared, as the runtime's arrays are: a copy of the value refers
// to the same elements.
using Array = std::shared_ptr<std::vector<Value>>;

class Value {
  public:
    enum class Kind { None, Text, Number, Date, Logical, List };  // List: an Array

    Value() = default;
    Value(const char* s) : v_(std::string(s)) {}       // NOLINT
    Value(std::string s) : v_(std::move(s)) {}         // NOLINT
    Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT
    Value(Decimal d) : v_(d) {}                        // NOLINT
    Value(int n) : v_(Decimal(n)) {}                   // NOLINT
    Value(long long n) : v_(Decimal(n)) {}             // NOLINT
    Value(Date d) : v_(d) {}                           // NOLINT
    Value(bool b) : v_(b) {}                           // NOLINT
    Value(Array a) : v_(std::move(a)) {}               // NOLINT

    static Value makeArray(std::vector<Value> items = {}) {
        return Value(std::make_shared<std::vector<Value>>(std::move(items)));
    }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNone() const { return kind() == Kind::None; }
    bool isText() const { return kind() == Kind::Text; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isLogical() const { return kind() == Kind::Logical; }
    bool isArray() const { return kind() == Kind::List; }

    // Accessors give the kind's empty value when the value is of another kind.
    const std::string& text() const {
        const std::string* p = std::get_if<std::string>(&v_);
        return p ? *p : emptyText();
    }
    Decimal number() const;
    Date date() const;
    bool logical() const;
    const Array& array() const;

    // Makes this value the text `s`. A value that holds a text already keeps
    // its room: a field read into the same value row after row makes no new
    // text.
    void setText(std::string_view s);

    // A readable rendering for messages and test reports (not a picture).
    std::string describe() const;

    friend bool operator==(const Value& a, const Value& b);

  private:
    static const std::string& emptyText();
    std::variant<std::monostate, std::string, Decimal, Date, bool, Array> v_;
};

// The runtime's EMPTY: none, a blank or zero-length text, 0, false, the empty
// date and an empty array.
bool EMPTY(const Value& v);

// Text comparisons of the runtime.
// "=": true when the right text is empty or the left text begins with it.
bool textEq(std::string_view left, std::string_view right);
// "!=": the negation of "=".
inline bool textNe(std::string_view left, std::string_view right) { return !textEq(left, right); }
// "==": exact.
inline bool textExact(std::string_view left, std::string_view right) { return left == right; }
// "$": left is contained in right.
bool textIn(std::string_view left, std::string_view right);

}  // namespace corvenzia
