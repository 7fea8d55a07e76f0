// Chart of accounts: the browse of PIANO, the account edit form it opens and
// the account record form that nothing opens.
#pragma once

#include "platform/forms/window_module.h"

namespace corvenzia {

// The chart-of-accounts browse (whole table in the order PIANO has when no
// order is given). True when the browse ran; false when it was already running
// or PIANO did not open.
bool PIABrwExe(const Value& nTbOrd = {}, ValueBlock bTbKey = {}, LogicalBlock bTbFlt = {},
               LogicalBlock bTbBrk = {}, std::optional<std::string> cClose = {});

// The account edit form: ("a", none x5, an empty array) adds an account,
// ("m") modifies the current account of PIANO; one edit cycle, "wri" or "esc"
// left in Act.
bool PIAEdbExe(ExeArgs args = {});

// The account record form: opened in state "i", it views, pages, inserts,
// modifies and deletes accounts.
bool PIAFrmExe(ExeArgs args = {});

}  // namespace corvenzia
