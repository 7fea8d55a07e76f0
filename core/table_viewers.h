// The outside table viewers of "Manutenzione database": programs configured
// in the settings by absolute path (program.dbview, program.dbfview,
// program.dbfnav), each run in the working folder and awaited. The runtime's
// own tables are closed while a viewer runs, so it finds the files free, and
// opened again when it ends. A viewer that is not configured, or cannot
// start, is named in the error box. For users of level 1.
#pragma once

#include <string_view>

namespace corvenzia {

namespace setting {
inline constexpr std::string_view kDbView = "program.dbview";
inline constexpr std::string_view kDbfView = "program.dbfview";
inline constexpr std::string_view kDbfNav = "program.dbfnav";
}  // namespace setting

// True, whatever the viewer did.
bool dbView();
bool dbfView();
bool dbfNav();

}  // namespace corvenzia
