// Code tables (TAB_GRUP, TAB_CENC, TAB_COMM, TAB_SERV, TAB_GEN) served by
// name and code, the look-up of a code with a choice list, and the form
// runtime's configuration table "dbtabd".
//
// The code tables are opened on demand into the workspace's configuration
// list, without changing the selected table, and stay open until DBCFGCLOSE.
// A code is as wide as the field holding it; a shorter code given by a
// caller is padded with blanks, and codes compare exactly (case counts).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/forms/blocks.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// The field of the entry with that code; a missing code (or table) gives the
// field's empty value (a blank text for the descriptions).
Value DBTABGET(const std::string& table, const Value& code, const std::string& field);

// Checks the value behind `block` against the code table. The modes "0"
// (account, service, budget fields), "1" (registration grouping, cost centre,
// job order) and "2" (selection windows) accept alike: an empty value passes
// and stays empty (the callers test required fields themselves); a code of the
// table passes; any other value opens the table's choice list, and a code
// chosen there is stored through the block, padded to the code's width. Left
// with Esc: an error box names the code, and the result is false.
bool DBTABCHK(const std::string& table, const GetSetBlock& block, const std::string& mode);

// One element per entry, in code order: each an array {code, description}.
Value DBTAB2ARR(const std::string& table);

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

// On the selected table: an empty value leaves it at its end position and
// passes; a value found in the order (padded to the key's length) passes with
// the table on that row; otherwise the table's rows are offered in a choice
// list, and a row chosen becomes current and passes. Esc refuses (false).
bool DBLOOK(const LookupDescriptor& d);

// Closes "dbtabd" and the code tables the runtime holds open (before an
// outside program opens the files) and opens "dbtabd" again. True when done.
bool DBCFGCLOSE(const std::string& name);
bool DBCFGOPEN(const std::string& name);

// Code-table maintenance: writes (adds or replaces) the entry with `code`,
// setting the named fields; false with a message when it cannot.
bool putCodeEntry(const std::string& table, const std::string& code,
                  const std::vector<std::pair<std::string, Value>>& fields);

}  // namespace corvenzia
