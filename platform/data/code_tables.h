// Code tables (TAB_GRUP, TAB_CENC, TAB_COMM, TAB_SERV, TAB_GEN) served by
// name and code, and the form runtime's configuration table "dbtabd". The
// look-ups that offer a choice list are the form runtime's (lookups.h).
//
// The code tables are opened on demand into the workspace's configuration
// list, without changing the selected table, and stay open until DBCFGCLOSE.
// A code is as wide as the field holding it; a shorter code given by a
// caller is padded with blanks, and codes compare exactly (case counts).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/blocks.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// The field of the entry with that code; a missing code (or table) gives the
// field's empty value (a blank text for the descriptions).
Value DBTABGET(const std::string& table, const Value& code, const std::string& field);

class Table;
// The open code table, opened on demand; nullptr for a name that is not a
// code table or a file that does not open (the reason is told once).
Table* codeTable(const std::string& name);
// Seeks the exact code (padded to the code's width); leaves the table on it
// when found.
bool findCode(Table& t, const std::string& code);

// One element per entry, in code order: each an array {code, description}.
Value DBTAB2ARR(const std::string& table);

// Closes "dbtabd" and the code tables the runtime holds open (before an
// outside program opens the files) and opens "dbtabd" again. True when done.
bool DBCFGCLOSE(const std::string& name);
bool DBCFGOPEN(const std::string& name);

// Code-table maintenance: writes (adds or replaces) the entry with `code`,
// setting the named fields; false with a message when it cannot.
bool putCodeEntry(const std::string& table, const std::string& code,
                  const std::vector<std::pair<std::string, Value>>& fields);

}  // namespace corvenzia
