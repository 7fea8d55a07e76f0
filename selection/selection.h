// The report selection windows: from/to ranges over a report's table (and,
// in the budget windows, twelve month flags) that a report opens before every
// print run. Each entry runs one modal data-entry pass; on confirmation it
// fills the caller's query options and returns true. Esc or the abandon
// button leave "esc" in Act and return false; so does a window whose tables
// do not open or that is already active (then Act is left as it was).
//
// The window objects and the values typed live for the whole run: the next
// opening shows them again, and the reports read them back by control id
// with TBGETVAR on the object the window's Act procedure returns.
#pragma once

#include "platform/forms/query.h"
#include "platform/forms/window.h"

namespace corvenzia {

// The registration selection window over DETTAGLI (the registration reports).
bool DETQryExe(QueryOptions& aQryOpt);
const WindowPtr& DETQryAct();

// The budget selection window over BUDGET (the two budget reports): year,
// type, grouping and cost-centre ranges, then the month flags.
bool BUDQryExe(QueryOptions& aQryOpt);
const WindowPtr& BUDQryAct();

// The same window with its ranges in the order year, cost centre, type,
// grouping; nothing in the system opens it.
bool BUDQry2Exe(QueryOptions& aQryOpt);
const WindowPtr& BUDQry2Act();

}  // namespace corvenzia
