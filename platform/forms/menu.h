// Menus: the entries of a window's W_MENUARRAY, added one by one with
// DFMENUADD, and the action that DFMENUBLOCK gives for the entry TBINK named.
//
// An entry's id has one character per level of the menu tree ("4", "46",
// "461"); "Z1" and "Z2" are the hidden entries every window ends its menu with.
// Its state block is read live, at every wait: 1 usable, 2 hidden but reachable
// through its action code, 3 shown but not usable. An entry that is not usable
// never runs, however it is reached.
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/blocks.h"
#include "platform/runtime/value.h"

namespace corvenzia {

struct MenuEntry {
    std::string id;          // 2
    int e3 = 1;              // 3: always 1
    StateBlock state;        // 4: empty counts as usable
    Value e5;                // 5: always none
    std::string caption;     // 6: "^" before the hot-key letter
    std::string actionCode;  // 7: "" for none
    ActionBlock action;      // 8
    std::string message;     // 9: status message
    std::string helpId;      // 10: ten digits, "" for none
    bool e11 = false;        // 11: always false

    // The state block's answer now (1 when the entry has none; anything other
    // than 1 or 2 counts as 3).
    int stateNow() const;
};

using MenuArray = std::vector<MenuEntry>;

// The state an entry has in its menu tree now: its own state, unless a heading
// above it is not usable (3: nothing below it is usable either) or hidden (2:
// what is below it is reachable only through action codes).
int effectiveState(const MenuArray& menu, const MenuEntry& entry);

// Adds one entry, the eleven arguments in their order.
void DFMENUADD(MenuArray& menu, const std::string& id, int n, StateBlock state, const Value& none,
               const std::string& caption, const std::string& actionCode, ActionBlock action,
               const std::string& message, const std::string& helpId, bool flag);

// The action of the entry named by `choice` (an entry id, or an action code
// that names an entry). The block checks the entry's state when it is
// evaluated and runs nothing unless the entry is usable or reachable (1 or 2);
// an unknown choice gives a block that runs nothing.
ActionBlock DFMENUBLOCK(const MenuArray& menu, const std::string& choice);

// Lookup helpers of the event loop.
const MenuEntry* findMenuEntry(const MenuArray& menu, const std::string& id);
// The first entry, in menu order, carrying the action code.
const MenuEntry* findByActionCode(const MenuArray& menu, const std::string& code);
// Resolves hot-key letters from the top level down ("SR": the top-level entry
// whose hot key is S, then its child whose hot key is R), among the entries
// shown (state 1 or 3); case is ignored. nullptr when a letter matches nothing.
const MenuEntry* findByHotKeys(const MenuArray& menu, const std::string& letters);
// Finds an entry by its caption as shown: "^" left out, case and surrounding
// blanks ignored.
const MenuEntry* findByCaption(const MenuArray& menu, const std::string& caption);

// "Se^rvizio" -> 'r'; 0 without "^".
char hotKeyOf(const std::string& caption);
// "Se^rvizio" -> "Servizio".
std::string plainCaption(const std::string& caption);
// "46" -> "4"; "" for a top-level entry. The hidden entries have no parent.
std::string parentMenuId(const std::string& id);

// ---------------------------------------------------------------------------
// The state blocks the windows use, each a test of the window's state letter
// (`cState`, read when the block runs) against a list of state letters,
// optionally joined with the level-1 rule (the logged-in user's level is 1).
// ---------------------------------------------------------------------------
namespace menu_state {
// 1 when cState is in `letters`, else 3.
StateBlock usableIn(const std::string& cState, std::string letters);
// 1 when cState is in `letters` and the user's level is 1, else 3.
StateBlock usableInLevel1(const std::string& cState, std::string letters);
// 2 when cState is in `letters`, else 3.
StateBlock hiddenIn(const std::string& cState, std::string letters);
}  // namespace menu_state

// The logged-in user's level as the menus see it (1 is the highest; 0 when
// nobody is logged in). The user store installs the real source; until then
// the level is 0, so nothing guarded by the level-1 rule is usable.
void setUserLevelSource(std::function<int()> source);
int currentUserLevel();

}  // namespace corvenzia
