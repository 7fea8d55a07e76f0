/*
 * Keeps a menu as a flat list whose ids spell out the tree: dropping the last character of an id
 * gives its parent. State 1 is usable, 2 is hidden but reachable by its action code, and 3 is
 * inert; effectiveState combines an entry's own state with those of its ancestors. The find
 * functions turn an id, action code, caption or hot keys into an entry, and DFMENUBLOCK turns a
 * choice into a block to run. State blocks are evaluated at each question, so the answers follow
 * the window's mode and the user's level.
 */
#include "platform/forms/menu.h"

#include <algorithm>
#include <cctype>

#include "platform/data/data_error.h"
#include "platform/forms/messages.h"

namespace corvenzia {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

// Such ids stand outside the tree and have no parent. A lone "Z" is an ordinary top-level id.
bool isHiddenId(const std::string& id) { return id.size() >= 2 && id[0] == 'Z'; }

std::function<int()>& levelSource() {
    static std::function<int()> source;
    return source;
}

}  // namespace

// An entry without a state block is usable, and any value other than 1 or 2 counts as 3.
int MenuEntry::stateNow() const {
    if (!state) return 1;
    int s = state();
    return (s == 1 || s == 2) ? s : 3;
}

// For "A12" the ancestors are "A1" and "A". If the entry is 1 and "A1" is 2, the result is 2; if
// either ancestor is 3, it is 3. An ancestor can only restrict, and one that is not in the menu is
// passed over.
int effectiveState(const MenuArray& menu, const MenuEntry& entry) {
    int s = entry.stateNow();
    for (std::string id = parentMenuId(entry.id); !id.empty(); id = parentMenuId(id)) {
        const MenuEntry* up = findMenuEntry(menu, id);
        if (!up) continue;
        int u = up->stateNow();
        if (u == 3) return 3;
        if (u == 2 && s == 1) s = 2;
    }
    return s;
}

// Appends without looking for duplicates; the searches return the earliest match, so order of
// adding decides.
void DFMENUADD(MenuArray& menu, const std::string& id, int n, StateBlock state, const Value& none,
               const std::string& caption, const std::string& actionCode, ActionBlock action,
               const std::string& message, const std::string& helpId, bool flag) {
    MenuEntry e;
    e.id = id;
    e.e3 = n;
    e.state = std::move(state);
    e.e5 = none;
    e.caption = caption;
    e.actionCode = actionCode;
    e.action = std::move(action);
    e.message = message;
    e.helpId = helpId;
    e.e11 = flag;
    menu.push_back(std::move(e));
}

const MenuEntry* findMenuEntry(const MenuArray& menu, const std::string& id) {
    for (const auto& e : menu)
        if (e.id == id) return &e;
    return nullptr;
}

const MenuEntry* findByActionCode(const MenuArray& menu, const std::string& code) {
    // Entries without an action code hold an empty one, so an empty search would match the first
    // of them.
    if (code.empty()) return nullptr;
    for (const auto& e : menu)
        if (e.actionCode == code) return &e;
    return nullptr;
}

// An id takes precedence over an equal action code. The block refers to the menu, which must
// outlive it, but copies the id, so entries added later cannot leave it with a stale pointer.
ActionBlock DFMENUBLOCK(const MenuArray& menu, const std::string& choice) {
    const MenuEntry* e = findMenuEntry(menu, choice);
    if (!e) e = findByActionCode(menu, choice);
    // An unknown choice gives a block that does nothing, so the caller can run the result without
    // testing it.
    if (!e) return [] {};
    // The block finds the entry again and re-reads its state when it runs:
    // whatever named the entry, a state-3 entry stays inert.
    return [&menu, id = e->id] {
        const MenuEntry* entry = findMenuEntry(menu, id);
        if (!entry || effectiveState(menu, *entry) == 3 || !entry->action) return;
        // What a table holds never ends the program: a value that cannot be
        // read, a file that cannot, stops this action with the table's own
        // words, and the window goes on. The windows the action opened were
        // closed on the way out, with their tables.
        try {
            entry->action();
        } catch (const DataError& failure) {
            DBMSGERR(std::string(failure.what()) + "//L'operazione è stata interrotta.");
        }
    };
}

// Each letter goes one level down: "TM" takes the top entry marked T, then its child marked M. One
// letter without a match fails the whole path. State-3 entries can still be returned, so the
// caller must test the state.
const MenuEntry* findByHotKeys(const MenuArray& menu, const std::string& letters) {
    std::string parent;
    const MenuEntry* found = nullptr;
    for (char letter : letters) {
        found = nullptr;
        char want = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
        for (const auto& e : menu) {
            // Hidden ids also have an empty parent, so without the first test they would answer as
            // top-level entries.
            if (isHiddenId(e.id) || parentMenuId(e.id) != parent || effectiveState(menu, e) == 2)
                continue;
            char k = hotKeyOf(e.caption);
            if (k && std::tolower(static_cast<unsigned char>(k)) == want) {
                found = &e;
                break;
            }
        }
        if (!found) return nullptr;
        parent = found->id;
    }
    return found;
}

const MenuEntry* findByCaption(const MenuArray& menu, const std::string& caption) {
    std::string want = lower(trim(caption));
    for (const auto& e : menu)
        if (lower(trim(plainCaption(e.caption))) == want) return &e;
    return nullptr;
}

// Gives 'K' for "O^K", and 0 when there is no mark or nothing follows it.
char hotKeyOf(const std::string& caption) {
    auto p = caption.find('^');
    if (p == std::string::npos || p + 1 >= caption.size()) return 0;
    return caption[p + 1];
}

std::string plainCaption(const std::string& caption) {
    std::string out;
    for (char c : caption)
        if (c != '^') out += c;
    return out;
}

std::string parentMenuId(const std::string& id) {
    if (id.size() <= 1 || isHiddenId(id)) return {};
    return id.substr(0, id.size() - 1);
}

namespace menu_state {

// The mode is held by reference and read at each call, so the string must outlive the block; the
// letters are copied.
StateBlock usableIn(const std::string& cState, std::string letters) {
    return [&cState, letters] { return textIn(cState, letters) ? 1 : 3; };
}

StateBlock usableInLevel1(const std::string& cState, std::string letters) {
    return
        [&cState, letters] { return textIn(cState, letters) && currentUserLevel() == 1 ? 1 : 3; };
}

StateBlock hiddenIn(const std::string& cState, std::string letters) {
    return [&cState, letters] { return textIn(cState, letters) ? 2 : 3; };
}

}  // namespace menu_state

void setUserLevelSource(std::function<int()> source) { levelSource() = std::move(source); }

// Without a source the level is 0, which keeps usableInLevel1 entries at state 3.
int currentUserLevel() { return levelSource() ? levelSource()() : 0; }

}  // namespace corvenzia
