// The posting rule: a registration row moves its amount into the actual of its
// budget line, into the column of its competence month and into CON_TOT.
//
// What a row posts is read from its fields once, as a Posting; the line it
// posts into is found by the line key made from it; what the line holds after
// the move is computed, and checked against the widths of the actual columns,
// before anything is written. The save, the modification and the delete of a
// registration, the budget form's change of year and the rebuild of the
// actuals all go by these functions, so that the key and the overflow rule
// exist once.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared_functions.h"
#include "platform/data/field_scan.h"
#include "platform/runtime/decimal.h"

namespace corvenzia {

class Table;

// --- the line key -------------------------------------------------------------

// One part of the budget line key (order 2 of BUDGET): the field of BUDGET
// and the field of DETTAGLI that hold it, and its width.
struct LineKeyPart {
    const char* lineField;
    const char* rowField;
    std::size_t width;
};
// Type, grouping, cost centre, year: the key is their texts one after the
// other, each at its width.
inline constexpr std::array<LineKeyPart, 4> kLineKeyParts{{{"BUD_TIPO", "DET_TIPO", 1},
                                                           {"BUD_GRUPPO", "DET_GRUPPO", 5},
                                                           {"BUD_CENCOS", "DET_CENCOS", 15},
                                                           {"BUD_ANNO", "DET_ANNO", 4}}};
inline constexpr std::size_t kLineKeyLength = 25;

// The line key of these parts, each padded with blanks to its width (a text
// read from its field has that width already and stays as it is).
std::string lineKey(std::string_view tipo, std::string_view gruppo, std::string_view cencos,
                    std::string_view anno);

// The same key as the table's bytes hold it, for a walk over raw records: the
// four key fields of `side` one after the other. Throws DataError when the
// file lacks one of them or holds it at another width than the key's.
enum class KeySide { Line, Row };
FieldSlices lineKeySlices(const DbfFile& file, KeySide side);

// A budget line as messages name it: "S/G1/C1/2026" (blanks trimmed).
std::string budgetLineName(std::string_view tipo, std::string_view gruppo, std::string_view cencos,
                           std::string_view anno);

// --- what a row posts ---------------------------------------------------------

struct Posting {
    std::string tipo, gruppo, cencos, anno;  // the line's key parts
    std::string mese;                        // DET_MESE: "01".."12", or only the total
    Decimal amount;                          // signed as it moves

    std::string key() const { return lineKey(tipo, gruppo, cencos, anno); }
    std::string lineName() const { return budgetLineName(tipo, gruppo, cencos, anno); }
    // The 0-based month column, -1 when the amount goes into CON_TOT only.
    int month() const { return competenceMonth(mese); }
    // The move that takes this one back out.
    Posting reversed() const;
};

// The posting of the current row of DETTAGLI, read from its fields once;
// none for a deleted row, which posts nothing. A damaged amount throws the
// table's DataError (naming table, row and field).
std::optional<Posting> rowPosting(const Table& dettagli);

// --- the move into a line's actuals -----------------------------------------------

// The width and decimals of a numeric column.
struct ColumnShape {
    int length = 0;
    int decimals = 0;
};
// True when `value` written into such a column keeps its digits.
bool fits(const Decimal& value, ColumnShape column);

// The shapes of CON_GEN .. CON_DIC and CON_TOT (the last).
struct ActualColumns {
    std::array<ColumnShape, 13> shape{};
};
// Read from BUDGET's structure; throws DataError for a missing column.
ActualColumns actualColumns(const DbfFile& budget);

// What one or more postings add to a line: the amounts in their months and
// all of them in the total.
Actuals movement(const Posting& p);
void addTo(Actuals& move, const Posting& p);

// The line's actuals after `move`, or none when a column the move changes (a
// month with a non-zero amount, the total) could not hold its result: then
// nothing of the move may be written.
std::optional<Actuals> applied(const Actuals& line, const Actuals& move,
                               const ActualColumns& columns);

// True when every actual column can hold its figure (the rebuild's lines).
bool holds(const Actuals& line, const ActualColumns& columns);

// The reason shown when a line could not hold its actuals.
std::string lineOverflowText(const std::string& lineName);

}  // namespace corvenzia
