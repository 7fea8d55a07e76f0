// The rebuild of the actuals ("Aggiorna consuntivo"): every actual amount of
// every budget line recomputed from the registration rows, and the budget
// lines that rows need but that do not exist appended.
//
// It runs under the file locks of DETTAGLI and BUDGET, the locks that a
// registration save and the budget cascade take: no posting can happen
// between its first and its last row. When another workstation holds either
// table, it says so and changes nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/value.h"

namespace corvenzia {

// The menu entry: opens BUDGET and DETTAGLI, asks for confirmation, shows
// "Aggiornamento in corso..." while it works, closes what it opened. False
// when a table does not open; none otherwise.
Value AGGIORNA();

struct RebuildReport {
    // Damaged: a value read was not a number or a date; nothing written.
    enum class Outcome { Done, NotOpened, Busy, Failed, Damaged };
    Outcome outcome = Outcome::NotOpened;
    long rows = 0;      // registration rows counted
    long lines = 0;     // budget lines whose actuals changed (appended ones included)
    long appended = 0;  // budget lines appended
    // Lines whose sums their actual columns cannot hold ("S/G1/C1/2026"): left
    // as they were (or not appended), every other line rebuilt.
    std::vector<std::string> overflowing;
    // Damaged: the data error met, naming table, row and field.
    std::string damage;
};

// The same work without questions or wait message, for callers that have
// already asked: opens, locks, recomputes, releases, closes.
RebuildReport rebuildActuals();

// The message shown when the tables are held by another workstation.
extern const char* const kRebuildBusyMessage;

// What a person is told of a rebuild that left some line out of step: the
// tables held elsewhere, a damaged value (named), lines whose sums would not
// fit (named), or an error that broke it off. Empty when every line is in step.
std::string rebuildProblem(const RebuildReport& r);

}  // namespace corvenzia
