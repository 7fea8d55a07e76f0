// A record scope: an index order, a key, a filter and a break condition that
// restrict a window, a report or a loop to a set of rows. Empty members mean
// "not given": the table's own order and every row. The data layer walks it
// (record_scope.h); windows and print runs hand it over.
#pragma once

#include <optional>

#include "platform/runtime/blocks.h"

namespace corvenzia {

struct RecordScope {
    std::optional<int> order;
    ValueBlock key;           // the leading part of the order's key
    LogicalBlock filter;      // keeps a row when true
    LogicalBlock breakBlock;  // ends the scope at the first row for which it is true
};

}  // namespace corvenzia
