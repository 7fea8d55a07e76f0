// The event loop's two calls: TBINK waits for one user action in a window and
// names the menu entry to run; DBACT2KBD queues an action code as if the
// person had typed it.
#pragma once

#include <string>

#include "platform/forms/window.h"

namespace corvenzia {

// Waits for one user action in the window and returns what names the entry to
// run (its id), or "" when there is nothing to run. The action code of the
// action is left in ctx().Act (a menu entry chosen by id leaves its own action
// code, "" when it has none). Queued action codes (DBACT2KBD) are taken before
// the screen is asked.
//
//   - an action code runs the first entry carrying it whose state is 1 or 2;
//   - a menu choice (by id or hot keys) runs the entry only in state 1;
//   - a button runs its action when its active block allows it, then the wait
//     goes on with what the action queued, else returns "";
//   - a typed field or a browse row goes to the window's engine hook, "".
// Anything refused, unknown or hidden returns "" and runs nothing.
std::string TBINK(const WindowPtr& w);

// Queues an action code; the next wait of the window in front takes it.
void DBACT2KBD(const std::string& code);
// Takes the oldest queued action code; false when none is queued.
bool takeQueuedAction(std::string& code);
// The oldest queued action code, left in the queue; false when none is queued.
bool peekQueuedAction(std::string& code);
// Drops everything queued (a new scenario, a program restart).
void clearQueuedActions();
bool hasQueuedActions();

}  // namespace corvenzia
