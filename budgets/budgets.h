// Budgets: the browse of BUDGET, the budget form by month and quarter that it
// opens, and two further budget forms callable by name (the earlier one-record
// form and the form without entry fields).
#pragma once

#include "platform/forms/window_module.h"

namespace corvenzia {

// The budget browse: every line of BUDGET with budget and actual month by
// month, their sums and the column totals. True when the browse ran; false
// when it was already running or BUDGET did not open.
bool BUDBrwsExe(const Value& nTbOrd = {}, ValueBlock bTbKey = {}, LogicalBlock bTbFlt = {},
                LogicalBlock bTbBrk = {}, std::optional<std::string> cClose = {});

// The budget form by month and quarter: ("a", none x5, an empty array) adds a
// line, ("m") modifies the current line of BUDGET; one edit, "wri" or "esc"
// left in Act. Opened in "i" it pages through the lines by itself.
bool BUDFrmExe(ExeArgs args = {});

// The earlier budget form: opened in "i" (the default) it shows the current
// line and moves, inserts, modifies and deletes lines from its own menu and
// record buttons.
bool BUDFormExe(ExeArgs args = {});

// The budget form without entry fields: its save rewrites the line's keys and
// recomputes both totals from the stored months.
bool BUDEdbExe(ExeArgs args = {});

}  // namespace corvenzia
