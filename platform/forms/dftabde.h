// Code-table maintenance ("Gestione tabelle"), for level-1 users only: the
// list of the five code tables, then a browse of the chosen table's entries
// with insert, modify, delete and search, through an edit form with the code
// and the table's other fields. The code is required, unique, and cannot
// change once stored; codes are kept in capitals.
//
// The level is checked on entry and again inside every operation (opening
// the browse, opening the edit form, deleting), so no path reaches the
// tables below level 1.
#pragma once

#include <string>

namespace corvenzia {

// Without a table: the list of the code tables, and the browse of each one
// chosen, until the list is left with Esc. With a table name: its browse
// only. False below level 1 (after an error box) and for a name that is not
// a code table.
bool DFTABDE(const std::string& table = {});

// Deletes the current entry of the open code table under its record lock.
// False below level 1 or when the entry is locked elsewhere.
bool deleteCodeEntry(const std::string& table);

}  // namespace corvenzia
