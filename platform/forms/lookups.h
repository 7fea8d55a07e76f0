// The look-ups of a typed code: a code the table holds passes; any other is
// offered in the table's choice list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/blocks.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// Checks the value behind `block` against the code table. The modes "0"
// (account, service, budget fields), "1" (registration grouping, cost centre,
// job order) and "2" (selection windows) accept alike: an empty value passes
// and stays empty (the callers test required fields themselves); a code of the
// table passes; any other value opens the table's choice list, and a code
// chosen there is stored through the block, padded to the code's width. Left
// with Esc: an error box names the code, and the result is false.
bool DBTABCHK(const std::string& table, const GetSetBlock& block, const std::string& mode);

// The look-up descriptor of DBLOOK (14 positions; those the look-up uses are
// named, the rest kept as the callers pass them).
struct LookupDescriptor {
    int order = 1;                                           // 1: index order searched
    Value key;                                               // 2: the value looked up
    std::vector<std::pair<std::string, ValueBlock>> fields;  // 3
    std::string field;                                       // 4: the field shown first in the list
    Value p5, p6;                                            // 5, 6
    LogicalBlock filter;                                     // 7: rows offered
    LogicalBlock breakBlock;                                 // 8
    std::string mode;                                        // 9
    Value p10;                                               // 10
    LogicalBlock p11;                                        // 11
    bool p12 = true;                                         // 12
};

// The look-up of `key` in index order 1 that offers every row of the table,
// with no break, in `mode`.
LookupDescriptor wholeTableLookup(const Value& key, const std::string& mode);

// On the selected table: an empty value leaves it at its end position and
// passes; a value found in the order (padded to the key's length) passes with
// the table on that row; otherwise the table's rows are offered in a choice
// list, and a row chosen becomes current and passes. Esc refuses (false).
bool DBLOOK(const LookupDescriptor& d);

}  // namespace corvenzia
