// The posting of registration rows into the actual amounts of their budget
// lines, on the tables: lock or release the budget line of a DETTAGLI row,
// move the row's amount into its line or out of it, lock and release the
// whole BUDGET file. What a row posts, its line key and the overflow rule are
// budget_posting.h's.
//
// A line is written only while this workstation holds its record lock or the
// BUDGET file lock. When the lock could not be had, the registration stays as
// it was saved, nothing is posted and the user is told that the actuals need
// "Aggiorna consuntivo".
//
// Each step works on the current row of the DETTAGLI table it is given, which
// it never moves, and on BUDGET, which it opens for the posting when it is not
// open (the release steps close it again); the selected table is never
// changed.
#pragma once

#include <string>
#include <vector>

#include "core/budget_posting.h"

namespace corvenzia {

class Table;

// Takes the BUDGET file lock; false (nothing held, what was opened closed)
// when it is refused or BUDGET does not open.
bool lockBudgetFile();
// Lets the BUDGET file lock go and closes what the posting opened.
void releaseBudgetFile();

// Locks the budget line of the current row of `dettagli` (a row whose line
// does not exist needs none). A refused lock gives false and lets go what the
// posting holds, unless `refuseWhenHeld` is false: then the result is true, as
// the caller has already written its row, and the posting that follows finds
// the line not held and posts nothing.
bool lockLineOf(Table& dettagli, bool refuseWhenHeld = true);
// The same for the line of `key` (lineKey()).
bool lockLine(const std::string& key, bool refuseWhenHeld = true);
// Lets go every budget line lock and what the posting holds and opened.
void releaseLines();

// Moves the amount of the current row of `dettagli` into its line's month
// column and CON_TOT (post) or out of them (reverse). No line: nothing, true.
// A line this workstation does not hold, a result its columns could not hold
// or a damaged value: nothing is written and false; the user is told why, or,
// when `refusal` is given, the reason is put there instead.
bool postRow(Table& dettagli, std::string* refusal = nullptr);
bool reverseRow(Table& dettagli, std::string* refusal = nullptr);

// The registration row a message names: "2026/00001 riga 001".
struct RowName {
    std::string anno, numero, riga;
};
// The same for a posting made from values not (or no longer) in a row, as a
// modification takes the stored amount out and puts the new one in.
bool post(const Posting& move, const RowName& row, std::string* refusal = nullptr);

// The text shown when a row could not be posted or reversed because its budget
// line was held by another workstation.
std::string postingSkippedMessage(const std::string& regAnno, const std::string& regNumero,
                                  const std::string& detRiga);

// The check before a save writes anything: with every posting applied
// together, the reason why the first line that could not hold its result
// refuses the save ("il consuntivo della riga di budget S/G1/C1/2026
// supererebbe ..."), or the data error of a damaged line; empty when they all
// fit. A line that does not exist takes nothing and never overflows. Opens
// BUDGET for the time of the call when it is not open.
std::string postingRefusal(const std::vector<Posting>& moves);

}  // namespace corvenzia
