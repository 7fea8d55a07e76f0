/*
 * Reads, compares and prints a Value, whose variant holds one kind at a time. The accessors here
 * give an empty default when another kind is held instead of failing, so a caller that must tell a
 * real zero from a missing number checks the kind first. describe and == call themselves for the
 * elements of a list.
 */
#include "platform/runtime/value.h"

#include <cstring>

namespace corvenzia {

const std::string& Value::emptyText() {
    static const std::string empty;
    return empty;
}

void Value::setText(std::string_view s) {
    std::string* t = std::get_if<std::string>(&v_);
    if (t == nullptr) {
        v_.emplace<std::string>(s);
    } else if (t->size() == s.size()) {
        // Same length: the bytes are overwritten in place, without a new allocation. memcpy must
        // not get the null pointer an empty view may carry, and `s` must not overlap the text held
        // here.
        if (!s.empty()) std::memcpy(t->data(), s.data(), s.size());
    } else {
        t->assign(s);
    }
}

Decimal Value::number() const {
    auto p = std::get_if<Decimal>(&v_);
    return p ? *p : Decimal();
}

Date Value::date() const {
    auto p = std::get_if<Date>(&v_);
    return p ? *p : Date();
}

bool Value::logical() const {
    auto p = std::get_if<bool>(&v_);
    return p ? *p : false;
}

const Array& Value::array() const {
    static const Array empty;
    auto p = std::get_if<Array>(&v_);
    return p ? *p : empty;
}

std::string Value::describe() const {
    switch (kind()) {
        case Kind::None:
            return "NIL";
        case Kind::Text:
            return "\"" + text() + "\"";
        case Kind::Number:
            return number().toString();
        case Kind::Date: {
            Date d = date();
            if (d.empty()) return "  -  -    ";
            std::string s = d.dtos();
            // Reorders the digits of dtos: "19990304" becomes "04-03-1999".
            return s.substr(6, 2) + "-" + s.substr(4, 2) + "-" + s.substr(0, 4);
        }
        case Kind::Logical:
            return logical() ? ".T." : ".F.";
        case Kind::List: {
            std::string s = "{";
            const Array& a = array();
            if (a) {
                for (size_t i = 0; i < a->size(); ++i) s += (i ? ", " : "") + (*a)[i].describe();
            }
            return s + "}";
        }
    }
    return "";
}

bool operator==(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    if (a.isArray()) {
        const Array& x = a.array();
        const Array& y = b.array();
        if (x == y) return true;
        // A list without storage equals one with no elements, so neither may be dereferenced
        // before this line.
        if (!x || !y) return (!x || x->empty()) && (!y || y->empty());
        return *x == *y;
    }
    return a.v_ == b.v_;
}

bool EMPTY(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::None:
            return true;
        case Value::Kind::Text:
            return v.text().find_first_not_of(" \t\r\n") == std::string::npos;
        case Value::Kind::Number:
            return v.number().isZero();
        case Value::Kind::Date:
            return v.date().empty();
        case Value::Kind::Logical:
            return !v.logical();
        case Value::Kind::List:
            return !v.array() || v.array()->empty();
    }
    return true;
}

// Compares only as far as `right` goes, so the order of the arguments matters: "ROSSI" against
// "ROS" is true, "ROS" against "ROSSI" false.
bool textEq(std::string_view left, std::string_view right) {
    return right.empty() || left.substr(0, right.size()) == right;
}

// An empty `left` is found in every text, even an empty one.
bool textIn(std::string_view left, std::string_view right) {
    return right.find(left) != std::string_view::npos;
}

}  // namespace corvenzia
