// The port between the form runtime and whatever shows it to a person.
//
// The form runtime (platform/forms) owns every rule: what an action does, which
// menu entries are usable, which controls are active, what a display shows, in
// which order fields are checked. A Screen only shows what it is handed and
// reports what the person did. It never evaluates a block, never decides whether
// an entry may run and never touches a table. Two screens implement it:
//
//   - ScriptedScreen (platform/scripted): replays a queue of user actions and
//     answers, and records what was shown; every test drives the system with it.
//   - QtScreen (platform/qt): real windows for people.
//
// Anything a person can do on the Qt screen has a scripted equivalent, so the
// two stay interchangeable: a UserAction returned by waitAction, or an answer
// returned by one of the modal questions below.
//
// Threading: everything happens on the one thread of the program. Calls nest the
// way windows nest: while an action of an outer window runs an inner window,
// the outer window stays open and waits for waitAction to be called on it again.
//
// Texts are UTF-8. A message text may hold several lines; the runtime has already
// split "//" into separate lines, so a screen shows `lines` one per line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvenzia {

class PrintDialogPort;  // platform/print/print.h

// ---------------------------------------------------------------------------
// What a window looks like: a snapshot the runtime builds from the window
// object every time it (re)draws. All values are already evaluated and
// formatted; a screen draws them as they are.
// ---------------------------------------------------------------------------

// State of a menu entry as the entry's state block gave it at this wait.
enum class MenuState {
    Usable = 1,    // shown and usable
    Hidden = 2,    // not shown; reachable only through its action code
    Disabled = 3,  // shown greyed, cannot be chosen
};

struct MenuItemView {
    // One character per level of the menu tree ("4" top level, "46" below it,
    // "461" below that); the parent of an entry is its id without the last
    // character. "Z1" and "Z2" are hidden entries (always MenuState::Hidden or
    // Disabled). An entry with children is a submenu heading; choosing the
    // heading itself is also an action (the runtime decides what it does).
    std::string id;
    // The caption as the window defined it, "^" before the hot-key letter
    // ("Se^rvizio"): a screen shows "Servizio" with "r" marked as hot key.
    std::string caption;
    char hotKey = 0;            // the letter after "^", 0 when none
    std::string actionCode;     // the action code that also triggers it, "" when none
    std::string statusMessage;  // shown in the status line while the entry is highlighted
    std::string helpId;         // ten digits, "" when none
    MenuState state = MenuState::Usable;
};

// Control kinds, as the first element of a control descriptor.
enum class ControlKind {
    Text = 1,     // fixed text ("say")
    Box = 2,      // frame ("box")
    Display = 3,  // computed display or image ("exp", "img", a description field)
    Field = 4,    // edited field
    Button = 9,   // push button ("but")
};

struct ControlView {
    ControlKind kind = ControlKind::Text;
    std::string id;  // unique within the window; the runtime matches ids without case
    int page = 1;    // 1-based page of the window (W_PAGELABELS)
    // Pixels. `row` is the distance from the window's bottom edge to the
    // control's lower edge; `column` from the left edge.
    int row = 0;
    int column = 0;
    int height = 0;
    int width = 0;
    // Fixed text: its text. Box: empty. Display: the value as formatted by its
    // picture. Field: the edit buffer formatted by its display picture. Button:
    // the caption, with "^" before its hot-key letter.
    std::string text;
    // Image display: the bitmap file (working folder). Button: its bitmap.
    std::string imageFile;
    int imageStyle = 0;       // the display's image style (element 25), 0 when none
    int bitmapPlacement = 0;  // button bitmap placement, 0 when none
    // Field: the edit picture ("!!!!!!!!!!", "99", "@ZE 99,999,999.99"); the
    // screen uses it as an input mask. Display: its picture (informative).
    std::string picture;
    // Field: what its editor holds: the value without the padding of its
    // picture ("00015", "1.000,00", "" for an empty date or a blank zero), so
    // the person types at once. While the cursor is in the field after a text
    // the runtime refused, that text as it was typed.
    std::string editText;
    std::string prompt;  // field prompt text, "" when none
    int promptRow = 0;
    int promptColumn = 0;
    std::string message;               // status message while the control has focus
    std::vector<std::string> colours;  // text-mode colour strings ("B+/G") or RGB pairs
    std::string font;                  // "9.Tahoma", "8", "" for the window's own
    int boxStyle = 0;                  // box: its style
    bool active = true;                // the control's active block at this draw
    bool lookup = false;  // field: a look-up list is available (the screen may offer a button)
};

// A browse grid: the rows around the current one, already formatted.
struct BrowseColumnView {
    std::string id;  // field name or "exp" + eight digits
    std::string header;
    int width = 0;       // characters
    std::string footer;  // fixed footer text, "" when none
    std::string total;   // formatted column total, "" when the column has none
    bool totalled = false;
    std::vector<std::string> colours;
};

struct BrowseView {
    std::vector<BrowseColumnView> columns;
    std::vector<std::vector<std::string>> rows;  // one text per column
    int currentRow = -1;                         // index into rows; -1 when the grid is empty
    bool lineCursor = true;                      // a bar marks the current row
    bool rowLineSeparator = true;                // lines between rows
    std::string colourSpec;                      // COLORSPEC
};

struct WindowView {
    int handle = 0;    // the runtime's id of the window, stable for the run
    std::string name;  // the window's module name (EnvId: "Menu", "Quit", "PIABrw")
    std::string title;
    bool browse = false;  // kind 1 (browse) rather than 2 (window or form)
    // TBBRWNEW's position numbers and size, pixels.
    int top = 0;
    int left = 0;
    int height = 0;
    int width = 0;
    bool center = false;      // lCenter
    bool fullScreen = false;  // lFullScreen (browses)
    bool menuHidden = true;   // no menu bar
    int icon = 0;
    std::vector<std::string> colours;     // W_COLORARRAY
    std::string font;                     // setFontCompoundName
    std::vector<std::string> pageLabels;  // one caption per page
    std::vector<MenuItemView> menu;       // in menu order, hidden entries included
    std::vector<ControlView> controls;    // in tab order
    std::optional<BrowseView> grid;       // browses only
    // During a data-entry pass: the id of the field being edited; "" otherwise.
    std::string focus;
    // Changes every time the runtime puts the cursor into a field, also back
    // into the same field after refusing what was typed: the screen then
    // shows the field's editText, selected, so typing replaces it. While it
    // stays the same the screen leaves the editor alone (the person may be
    // typing).
    int focusSerial = 0;
};

// Grid rows for UserAction::moveTo that reach the first and the last row of a
// browse's whole record scope, however far they are from the rows shown.
inline constexpr int kGridTop = -1000000000;
inline constexpr int kGridBottom = 1000000000;

// ---------------------------------------------------------------------------
// What the person did: one user action, returned by Screen::waitAction.
// ---------------------------------------------------------------------------

// The text of the field being edited, handed over with an action taken while
// the person was typing in it (a button, a key, a menu entry), so that the
// runtime reads it before it acts.
struct FieldEdit {
    std::string field;
    std::string text;
};

struct UserAction {
    enum class Kind {
        // Chose a menu entry (click, or the "^" hot keys inside the menus; a
        // screen resolves hot keys itself). `id` is the entry id.
        Menu,
        // Pressed the key or shortcut that gives an action code: `code` is one
        // of "esc", "wri", "new", "rep", "anr", "mcr", "ecr", "win", "add",
        // "mod", "del", "A07", "skn", "skp". Esc gives "esc".
        Action,
        // Typed hot keys: `text` holds the hot-key letters from the top level
        // down ("SR" for Alt+S, then R). For screens that forward keys instead
        // of resolving them; the runtime resolves them against the menu.
        HotKeys,
        // Typed `text` into the edited field `id` and left it: to the next
        // field (Enter, Tab), the previous one (Shift+Tab) or the field
        // `target` (a click), as `move` says. `edited` false: left without a
        // change, `text` is only what the field showed.
        Field,
        // Pressed the button `id`.
        Button,
        // Moved the browse cursor to row `row` of the grid shown (0-based). A
        // row above the first shown (negative) or below the last scrolls the
        // grid by that many rows (arrow and page keys); kGridTop and
        // kGridBottom reach the first and the last row of the whole grid.
        Row,
        // Closed the window through its frame (the close box): same as "esc".
        Close,
    };
    enum class Move { Next, Previous, To };

    Kind kind = Kind::Action;
    std::string id;
    std::string code;
    std::string text;
    int row = 0;
    // Field.
    Move move = Move::Next;
    std::string target;
    bool edited = true;
    // Menu, HotKeys, Action, Button during a data-entry pass: the field being
    // edited, when the person changed its text since the runtime showed it.
    std::optional<FieldEdit> pending;

    static UserAction menu(std::string entryId) {
        UserAction a;
        a.kind = Kind::Menu;
        a.id = std::move(entryId);
        return a;
    }
    static UserAction action(std::string actionCode) {
        UserAction a;
        a.kind = Kind::Action;
        a.code = std::move(actionCode);
        return a;
    }
    static UserAction hotKeys(std::string letters) {
        UserAction a;
        a.kind = Kind::HotKeys;
        a.text = std::move(letters);
        return a;
    }
    static UserAction field(std::string fieldId, std::string typed) {
        UserAction a;
        a.kind = Kind::Field;
        a.id = std::move(fieldId);
        a.text = std::move(typed);
        return a;
    }
    // Left the field `fieldId` showing `shown`, moving as `how` says.
    static UserAction leaveField(std::string fieldId, std::string shown, bool changed, Move how,
                                 std::string targetId = {}) {
        UserAction a = field(std::move(fieldId), std::move(shown));
        a.edited = changed;
        a.move = how;
        a.target = std::move(targetId);
        return a;
    }
    static UserAction button(std::string buttonId) {
        UserAction a;
        a.kind = Kind::Button;
        a.id = std::move(buttonId);
        return a;
    }
    static UserAction moveTo(int gridRow) {
        UserAction a;
        a.kind = Kind::Row;
        a.row = gridRow;
        return a;
    }
    static UserAction close() {
        UserAction a;
        a.kind = Kind::Close;
        return a;
    }
};

// ---------------------------------------------------------------------------
// Modal boxes and prompts.
// ---------------------------------------------------------------------------

enum class MessageKind {
    Error,        // the error box (DBMSGERR, standard messages shown as errors)
    Information,  // the information box (DBMSGW)
};

// What the login dialog and the first-user prompt collect. The password travels
// only from the screen to the runtime's user check: screens must not log,
// record or show it, and ScriptedScreen keeps no copy in its record.
struct Credentials {
    std::string user;
    std::string password;
};

struct PasswordChange {
    std::string oldPassword;
    std::string newPassword;
    std::string repeated;  // the new password typed a second time
};

// A pick list (code-table look-up, search window): rows of already formatted
// cells under column headers.
struct PickList {
    std::string title;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    int current = 0;  // row highlighted at the start
};

// ---------------------------------------------------------------------------
// The port.
// ---------------------------------------------------------------------------

class Screen {
  public:
    virtual ~Screen() = default;

    // --- Windows -----------------------------------------------------------
    // Windows form a stack: the last opened is on top and is the only one that
    // waits for the person. `view.handle` names the window in later calls.
    // Opening a handle that is already open brings nothing new: the runtime
    // never does it.
    virtual void openWindow(const WindowView& view) = 0;
    // Redraws an open window with a fresh snapshot (values, menu states, active
    // controls, grid, focus). The snapshot is complete: what it does not hold
    // is no longer shown.
    virtual void refreshWindow(const WindowView& view) = 0;
    // Closes the window. The runtime keeps the window object for its next
    // activation and will open the same handle again then.
    virtual void closeWindow(int handle) = 0;
    // Waits until the person does one thing in the top window `handle`, and
    // reports it. Menu entries that are hidden or disabled should not be
    // offered, but the runtime checks again whatever comes back. Questions and
    // messages are not actions: they have their own calls below.
    virtual UserAction waitAction(int handle) = 0;
    // How many rows the browse grid of the open window `handle` has room for
    // as it is shown now, its totals row aside (a browse may be larger than
    // its nominal size: a full-screen one fills the desktop); 0 leaves it to
    // the runtime, which goes by the window's nominal height. When the room
    // changes while the window waits, the screen reports a move to the
    // current row, so the runtime reads the rows again.
    virtual int gridRows(int handle) {
        (void)handle;
        return 0;
    }

    // --- Messages and questions (all modal) --------------------------------
    // Shows a message box and returns when the person has acknowledged it.
    virtual void showMessage(MessageKind kind, const std::vector<std::string>& lines) = 0;
    // Yes/no question; `defaultYes` tells which button has the focus. Esc or
    // closing the box answers "no" (false).
    virtual bool askYesNo(const std::vector<std::string>& lines, bool defaultYes) = 0;
    // Choice box with the given button captions ("^" may mark a hot key);
    // returns the 1-based number of the button pressed, 0 when the box was left
    // with Esc or closed.
    virtual int askChoice(const std::vector<std::string>& lines,
                          const std::vector<std::string>& buttons) = 0;
    // Asks for one line of text (key search): the prompt, the initial text and
    // the edit picture. Empty optional when left with Esc.
    virtual std::optional<std::string> askText(const std::string& prompt,
                                               const std::string& initial,
                                               const std::string& picture) = 0;
    // Lets the person pick one row of a list: its 0-based index, or empty when
    // left with Esc.
    virtual std::optional<int> pickFromList(const PickList& list) = 0;

    // --- Waiting and busy states --------------------------------------------
    // A wait box with `text` stays up, without buttons, until waitOff.
    virtual void waitOn(const std::string& text) = 0;
    virtual void waitOff() = 0;
    // Busy cursor on (true) or off (false) while the runtime builds a window.
    virtual void setBusy(bool busy) = 0;
    // The start-up screen, shown (true) while the program starts and removed (false).
    virtual void setStartupScreen(bool shown) = 0;

    // --- Users ----------------------------------------------------------------
    // The login dialog. `error` is the reason the previous attempt was refused
    // ("" on the first attempt). Empty optional when the person gives up; the
    // runtime then counts nobody as logged in.
    virtual std::optional<Credentials> askLogin(const std::string& error) = 0;
    // Asked once, when no user exists yet: the name and password of the first
    // user, who gets level 1. Empty optional when the person gives up.
    virtual std::optional<Credentials> askFirstUser(const std::string& error) = 0;
    // The password change of the logged-in user `user`. Empty optional when
    // the person gives up.
    virtual std::optional<PasswordChange> askPasswordChange(const std::string& user,
                                                            const std::string& error) = 0;

    // --- Printing ---------------------------------------------------------------
    // The print dialog and the output of a print job: the screen's own port
    // (QtScreen: the printer dialog, preview and PDF; ScriptedScreen: an answer
    // from its queue and pages kept as text). Never null.
    virtual PrintDialogPort& printDialog() = 0;

    // --- Mail ---------------------------------------------------------------------
    // Hands a mail to the person's mail program to be completed and sent:
    // recipients separated by ";", subject, body, and files to attach (paths).
    // Returns once the mail program has it, without waiting for the mail to be
    // sent; false when no mail program could take it. The default takes none.
    virtual bool composeMail(const std::string& recipients, const std::string& subject,
                             const std::string& body, const std::vector<std::string>& attachments) {
        (void)recipients;
        (void)subject;
        (void)body;
        (void)attachments;
        return false;
    }
};

// The screen the form runtime talks to. The program installs the Qt screen at
// start; tests install a ScriptedScreen. Without one installed, `screen()`
// throws std::logic_error: running windows with nothing to show them is a
// programming error, not something to hide.
void setScreen(Screen* screen);
Screen& screen();
bool hasScreen();

}  // namespace corvenzia
