// Walking record scopes (scope.h).
//
// The key block gives the leading part of the order's key (a text; none or an
// empty text: no key), the filter keeps a row when it returns true, the break
// ends the scope at the first row for which it returns true. All three are
// callables evaluated on the current row; nothing is text to evaluate.
#pragma once

#include <string>

#include "platform/data/scope.h"
#include "platform/data/table.h"
#include "platform/runtime/blocks.h"

namespace corvenzia {

// Moves a table within a record scope: key prefix in the controlling order,
// filter and break condition, deleted rows passed over. The scope's order
// becomes the table's controlling order; without one the table's own order
// stays. Every move either lands on a row of the scope and returns true, or
// returns false and leaves the table where it was (first, last: at the end
// position). A key block that fails gives an empty scope.
class ScopeCursor {
  public:
    ScopeCursor(Table& t, RecordScope scope);
    bool first();
    bool last();
    bool next();
    bool prev();
    bool inScope();  // the current row lies in the scope
    void toEnd();
    // A walk from first to the end position: skip goes to the next row of the
    // scope, or to the end position after the last one.
    void skip() {
        if (!next()) toEnd();
    }
    bool eof() const { return t_.eof(); }

  private:
    bool inRange();  // key and break only
    Table& t_;
    RecordScope s_;
    std::string key_;
};

// The current row of the selected table lies in the scope of `order` with that
// key, filter and break condition; false at the end position. The order
// becomes the controlling order.
bool DFCHKDIDEXP(int order, const Value& key, const LogicalBlock& filter = {},
                 const LogicalBlock& breakCondition = {});

// Hands a record scope to an open table: it stays with the table for every
// later opener (a window reusing it walks the same rows).
void setTableScope(const std::string& alias, const RecordScope& scope);
// The scope last handed to the open table; an empty scope when none was or
// the table is not open.
RecordScope tableScope(const std::string& alias);

}  // namespace corvenzia
