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

}  // namespace corvenzia
