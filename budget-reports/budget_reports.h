// The two budget income statements: actual against budget month by month for
// the months flagged in the budget selection window, down to the contribution
// margin, per cost centre (BUDPr1BExe) and over all cost centres
// (BUDPr2BExe). Both print through the report template; the main menu calls
// them without arguments.
#pragma once

#include "platform/forms/report_template.h"

namespace corvenzia {

bool BUDPr1BExe(ReportArgs args = {});
bool BUDPr2BExe(ReportArgs args = {});

}  // namespace corvenzia
