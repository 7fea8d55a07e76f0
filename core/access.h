// The level-1 rule inside the operations that need level 1 (code-table
// maintenance, password management, restore, the table viewers). The main menu
// already shows their entries as not usable below level 1; each operation
// checks again on entry, so no other path reaches it below level 1.
#pragma once

namespace corvenzia {

// True when the logged-in user's level (DFUSERLEV) is `level` or higher (a
// smaller number, but at least 1); otherwise shows an error box saying the
// operation is reserved and returns false. Nobody logged in (level 0) never
// passes.
bool requireLevel(int level);

}  // namespace corvenzia
