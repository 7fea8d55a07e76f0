// The posting of registration rows into the actual amounts of their budget
// lines, one step per call: lock or release the line of the current DETTAGLI
// row, add the row's amount into the line's month column and CON_TOT, take it
// out again, or lock and release the whole BUDGET file.
//
// A line is written only while this workstation holds its record lock or the
// BUDGET file lock. When the lock could not be had, the registration stays as
// it was saved, nothing is posted and the user is told that the actuals need
// "Aggiorna consuntivo".
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/value.h"

namespace corvenzia {

// cTrn (any case): "ltf" lock the BUDGET file, "utf" release it and close what
// the posting opened, "ltr" lock the current row's budget line, "utr" release
// it (and as "utf"), "ptt" post, "rtt" reverse, "ltt" nothing. NIL gives false
// at once; an unknown code false.
// cState: the caller's window state ("i" when none); no step depends on it.
// lBreak (true when none): only for "ltr"; false makes "ltr" report true even
// when the line's lock was refused (the later "ptt" then posts nothing and
// says so).
// Works on the current row of the open DETTAGLI, which it never moves; the
// selected table is the same on return as on entry.
bool DETTAGLITrn(const Value& cTrn, const Value& cState = Value(), const Value& lBreak = Value());

// The text shown when a row could not be posted or reversed because its budget
// line was held by another workstation.
std::string postingSkippedMessage(const std::string& regAnno, const std::string& regNumero,
                                  const std::string& detRiga);

// --- what a posting would do to its lines --------------------------------------
//
// The actual columns have a fixed width: a posting whose month or total would
// not fit is refused before anything is written, so a line is never left with
// its month changed and its total not.

// A budget line as messages name it: "S/G1/C1/2026" (blanks trimmed).
std::string budgetLineName(const std::string& tipo, const std::string& gruppo,
                           const std::string& cencos, const std::string& anno);
// The budget line key (25 characters) of the current DETTAGLI row.
std::string currentLineKey();

// An amount that goes into (or, negative, out of) one budget line's month
// column and CON_TOT.
struct LineMove {
    std::string key;   // the budget line key, as order 2 of BUDGET holds it
    std::string mese;  // DET_MESE: the month column ("13" or blank: CON_TOT only)
    Decimal amount;
};
// The current DETTAGLI row's amount, posted (sign +1) or reversed (-1).
LineMove currentRowMove(int sign);
// With every move applied together, the name of the first budget line whose
// month columns or CON_TOT could not hold the result; empty when they all fit.
// A line that does not exist takes nothing and never overflows. Opens BUDGET
// for the time of the call when it is not open.
std::string overflowingLine(const std::vector<LineMove>& moves);
// The reason shown when a line could not hold its actuals.
std::string lineOverflowText(const std::string& lineName);
// True when the numeric field `field` of the selected table (with its width
// and decimals) can hold `value`.
bool fitsNumericField(const std::string& field, const Decimal& value);

}  // namespace corvenzia
