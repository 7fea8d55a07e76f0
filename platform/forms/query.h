// The query of a selection window as data: its query field list (one entry per
// get, the typed value in element 3), the query sequence that joins the
// entries, and DFQRYOPT, which turns both into the query options a report
// hands to its print job.
//
// Nothing here is ever evaluated as text. A field slot names a field of the
// current table, looked up among the table's own fields; a slot that names no
// field of the table (an expression text) restricts nothing. The typed values
// are bound as constants of their field's type when the query is made, and
// every comparison is done in code on the row the walk stands on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/print/band_tree.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// One query field entry, its elements in order.
struct QueryField {
    std::string label;  // 1: the field's name for the query ("ANNO")
    std::string field;  // 2: the table field restricted
    Value value;        // 3: what the user typed (blanks, an empty date)
    std::string alias;  // 4: the field's table; "" for none
    std::string type;   // 5: "C" text, "D" date
    int length = 0;     // 6
    int decimals = 0;   // 7
    Value e8;           // 8: none
};

// One item of the query sequence: {2, n} operand (entry n, from 1), {3, op}
// the operator of the operand just before, {4, connector}.
struct QueryItem {
    int kind = 0;
    int operand = 0;
    std::string text;

    static QueryItem entry(int n) { return {2, n, {}}; }
    static QueryItem op(std::string o) { return {3, 0, std::move(o)}; }
    static QueryItem connector(std::string c) { return {4, 0, std::move(c)}; }
};

// The six query options, in their order: two values for the print job, then
// the record scope of the print run (index order, key, filter, break).
struct QueryOptions {
    Value first;          // 1: a plain description of the conditions (print-job slot 66)
    Value second;         // 2: the labels with their bounds, for people (slot 67)
    RecordScope scope;    // 3 to 6
    bool filled = false;  // false while the array is still empty
};

// Fills `options` from the query field list and the sequence, with the
// current table (the selection window's) as the table the fields belong to:
//   - an operand with ">=" admits the rows whose field is at least its value,
//     "<=" those whose field is at most it, "=" those whose field equals it;
//     an empty value (blanks, the empty date) restricts nothing;
//   - "C" (the budget windows' month flags) restricts no row: the month flags
//     choose the columns a report prints, not its rows;
//   - every condition is joined to the others by ".AND.", wherever the
//     connectors stand in the sequence;
//   - text values compare with the field as stored, both blank-padded to the
//     field's width; dates compare as dates;
//   - the index order handed back is the one the current table stands in
//     (the report opened its table with it; none for natural order).
// False, leaving `options` empty, when there is no current table, an operand
// names no entry, or an operator or connector is not one of the above.
bool DFQRYOPT(const std::vector<QueryField>& aQuery, const std::vector<QueryItem>& aSeq,
              QueryOptions& options);

}  // namespace corvenzia
