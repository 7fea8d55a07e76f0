/*
 * Walks the rows of a Table that a RecordScope admits. A move positions the table by key or by
 * skip, then inRange tests the key prefix and the break, and the filter is asked last. A row out
 * of range ends the walk, while one the filter refuses is only stepped over. The cursor keeps no
 * position of its own, so moving the table elsewhere moves the cursor too.
 */
#include "platform/data/record_scope.h"

#include "platform/data/db.h"
#include "platform/data/workspace.h"

namespace corvenzia {

namespace {
// The key the scope's key block gives now; none or an empty text: no key.
std::string keyBytes(const ValueBlock& key) {
    if (!key) return {};
    try {
        const Value v = key();
        if (v.isNone() || (v.isText() && v.text().empty())) return {};
        return KeyExpression::fromValue(v);
    } catch (const DataError&) {
        // A DataError reaches the caller; other standard exceptions become an empty scope.
        throw;
    } catch (const std::exception&) {
        return std::string(1, '\xFF');  // a character no table holds: an empty scope
    }
}
}  // namespace

ScopeCursor::ScopeCursor(Table& t, RecordScope scope) : t_(t), s_(std::move(scope)) {
    if (s_.order && *s_.order != t_.order()) t_.setOrder(*s_.order);
    // Taken here too, so inScope can be asked without a call to first.
    if (t_.order() != 0) key_ = keyBytes(s_.key);
}

bool ScopeCursor::inRange() {
    if (t_.eof() || t_.deleted()) return false;
    // The key is a prefix: with AB, a row keyed AB01 is in range and AC01 is not.
    if (!key_.empty() && t_.keyOf(t_.order()).compare(0, key_.size(), key_) != 0) return false;
    return !(s_.breakBlock && s_.breakBlock());
}

bool ScopeCursor::inScope() { return inRange() && (!s_.filter || s_.filter()); }

void ScopeCursor::toEnd() {
    if (!t_.eof()) t_.goTo(t_.lastRec() + 1);
}

bool ScopeCursor::first() {
    // The key as it stands when the walk starts.
    key_ = t_.order() != 0 ? keyBytes(s_.key) : std::string();
    if (!key_.empty())
        t_.seek(key_);
    else
        t_.goTop();
    for (;;) {
        if (!inRange()) {
            toEnd();
            return false;
        }
        if (!s_.filter || s_.filter()) return true;
        t_.skip(1);
    }
}

bool ScopeCursor::next() {
    if (t_.eof()) return false;
    const uint32_t here = t_.recNo();
    for (;;) {
        t_.skip(1);
        if (!inRange()) break;
        if (!s_.filter || s_.filter()) return true;
    }
    t_.goTo(here);
    return false;
}

bool ScopeCursor::prev() {
    if (t_.eof()) return false;
    const uint32_t here = t_.recNo();
    for (;;) {
        t_.skip(-1);
        // At the first row skip(-1) stays there and sets bof, so without this test that row would
        // be returned again.
        if (t_.bof() || !inRange()) break;
        if (!s_.filter || s_.filter()) return true;
    }
    t_.goTo(here);
    return false;
}

bool ScopeCursor::last() {
    if (key_.empty() && !s_.breakBlock) {
        t_.goBottom();
        for (;;) {
            if (!inRange()) {
                toEnd();
                return false;
            }
            if (!s_.filter || s_.filter()) return true;
            t_.skip(-1);
            if (t_.bof()) {
                if (inScope()) return true;
                toEnd();
                return false;
            }
        }
    }
    // A keyed or broken scope ends where its rows stop: walk to it.
    if (!first()) return false;
    // A failing next puts the table back on the row it started from, which is the last of the
    // scope.
    while (next()) {
    }
    return true;
}

bool DFCHKDIDEXP(int order, const Value& key, const LogicalBlock& filter,
                 const LogicalBlock& breakCondition) {
    Table& t = workspace().current();
    RecordScope s;
    s.order = order;
    s.key = [key] { return key; };
    s.filter = filter;
    s.breakBlock = breakCondition;
    // Sets the order and takes the key without moving the table.
    ScopeCursor c(t, std::move(s));
    return c.inScope();
}

void setTableScope(const std::string& alias, const RecordScope& scope) {
    if (WorkArea* a = workspace().area(alias)) a->scope = scope;
}

RecordScope tableScope(const std::string& alias) {
    if (!hasWorkspace()) return {};
    WorkArea* a = workspace().area(alias);
    return a ? a->scope : RecordScope{};
}

}  // namespace corvenzia
