// The window template, written once. Every window of the system is a module
// derived from WindowModule: the base runs the protocol (Exe, Dbf, Act, Upw,
// Ink, Brk, End; the activation counter; the open-table list; the window object
// built once and reused), and the module supplies its tables, its window
// object's numbers and members, its menu and its controls.
//
// A window module is its tables, its own procedures and a few lines. The
// tables are arrays of rows read top to bottom; one loop hands each table to
// the runtime (addMenu to DFMENUADD, add to the control list, addColumns to
// TBADDCOLUMN). A module object lives for the whole run (a function-local
// static), so its state variables keep their values between activations:
//
//   namespace {
//   const TextRow kTexts[] = {{"say0002", "Fine della sessione di lavoro ?", 112, 0, 18, 253}};
//   const ButtonRow kButtons[] = {  // a procedure to run, or an action code to queue
//       {"but0003", "OK", 110, 256, 22, 24, df2Quit, "i", "", "z_ok.bmp", 3, false},
//       {"but0004", "Abort", 110, 320, 22, 48, "esc", "i", "", "z_cancel.bmp", 3, true},
//   };
//   struct Quit final : WindowModule {
//       Quit() : WindowModule("Quit") {}
//       WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2, Value(), 1, ""); }
//       void build(WindowObject& w) override {
//           setPlainMembers(w, "Fine programma", true);  // members in their order
//           addHiddenEntries(w);                         // then the menu (addMenu)
//           add(w, kTexts);                              // then the controls, in tab order
//           add(w, kButtons);
//       }
//   };
//   Quit& module() { static Quit m; return m; }
//   }  // namespace
//   bool QuitExe(ExeArgs args) { return module().Exe(std::move(args)); }
//
// A browse derives from BrowseModule (browse.h) and adds its ColumnRow table;
// an edit form derives from FormModule (data_entry.h) and adds its FieldRow
// table, its buffers and its field procedures.
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/forms/controls.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/tables.h"
#include "platform/forms/window.h"
#include "platform/runtime/blocks.h"
#include "platform/runtime/value.h"

namespace corvenzia {

// The entry arguments of a window: mode, index order, key, filter and break
// blocks, close mode and inherited values. Missing ones take the defaults
// "i", "r" and a new empty array.
struct ExeArgs {
    std::optional<std::string> cMode = {};
    Value nTbOrd = {};
    ValueBlock bTbKey = {};
    LogicalBlock bTbFlt = {};
    LogicalBlock bTbBrk = {};
    std::optional<std::string> cClose = {};
    std::optional<Array> arrInh = {};
};

// A text of a table row: a literal, a standard message (stdMsg(1007)) or a
// procedure that gives the text when the window is built.
struct Text {
    std::string literal;
    int msg = 0;
    std::string (*proc)() = nullptr;
    Text(const char* s = "") : literal(s ? s : "") {}
    Text(std::string s) : literal(std::move(s)) {}
    Text(std::string (*p)()) : proc(p) {}
    std::string str() const;
};
inline Text stdMsg(int n) {
    Text t;
    t.msg = n;
    return t;
}

// What a menu entry or a button does: one of the template's standard actions
// (each variant knows what Insert, Modify, Delete ... mean for it), or a
// procedure of the window's own.
enum class Does {
    Heading,       // a submenu heading: standard message 1005
    Leave,         // ends the window's loop
    Write,         // Act := "wri"
    Insert,        // browse: Anr; form: Get("a")
    Modify,        // browse: Mcr; form: Get("m")
    Delete,        // browse: Ecr; form: Del(true)
    KeySearch,     // browse: TBKEY; form: DDKEY
    SearchWindow,  // form: DDWIN
    Next,          // record form: TBDOWN
    Previous,      // record form: TBUP
    First,         // record form: TBTOP
    Last,          // record form: TBBOTTOM
    Own,           // the row's own procedure
};
struct MenuAction {
    Does does = Does::Own;
    ActionBlock own;
    MenuAction() = default;
    MenuAction(Does d) : does(d) {}
    template <std::invocable F>
    MenuAction(F f) : own(std::move(f)) {}
};

// Where an entry is usable: in the states `in`, for everybody or only for
// level-1 users; or hidden there (reachable through its action code). In any
// other state it is shown but not usable.
enum class Reach { Usable, Level1, Hidden };

// One row of a menu table: DFMENUADD's arguments that vary, in their order.
struct MenuRow {
    std::string id;
    Text caption;
    std::string code;  // action code, "" for none
    MenuAction action;
    std::string in;  // the state letters
    Reach reach = Reach::Usable;
    Text status = {};
    std::string help = {};
};

// The hidden entries that end a menu: Z1 (Esc leaves the window) and, when
// `withZ2`, Z2 (Act := "wri" while adding or modifying).
std::vector<MenuRow> hiddenMenu(bool withZ2 = true);

// One row of each control table; the builders below make its descriptor.
// A fixed text (kind 1).
struct TextRow {
    std::string id;
    Text text;
    int row, column, height, width;
    const char* colour = "N/G";
};
// A box (kind 2).
struct BoxRow {
    std::string id;
    int row, column, height, width;
    int style = 1;
    std::array<const char*, 3> colours = {"W+/G", "B+/G", "N/G"};
};
// A computed display or an image (kind 3); label(), description() and image()
// make the usual ones.
struct DisplayRow {
    std::string id;
    ValueBlock value;
    int row, column, height, width;
    std::string picture;  // "" for none
    std::array<const char*, 5> colours = {"", "", "", "", ""};
    const char* font = "";
    std::string refreshGroup = {};
    bool isVolatile = false;
    bool alwaysActive = false;
    std::optional<int> placement = kNoPlacement;  // none: an image
    ActionBlock preDisplay = {};
};
// A constant text through "@!" in "GR+/G", 18 pixels high.
DisplayRow label(const char* id, const std::string& text, int row, int column, int width,
                 const char* font = "8");
// The description of a looked-up code, redrawn with its field's group.
DisplayRow description(const char* id, const char* refreshGroup, ValueBlock value, int row,
                       int column, int height, int width, int chars, const char* font = "8");
// A bitmap shown at its size.
DisplayRow image(const char* id, ValueBlock value, int row, int column, int height, int width);

// An edited field (kind 4): the field, where it stands, its pictures and
// message, and what varies between windows. It edits the buffer and runs
// the field procedure the module gives for its id, and takes entry in the
// states `in`.
struct FieldRow {
    std::string id;  // the field's name, or "cGet1" .. in selection windows
    int row, column, width;
    std::string picture;  // the edit picture
    std::string message;
    bool lookup = false;
    std::string displayPicture = {};  // "" for none
    const char* font = "";
    std::array<const char*, 4> colours = {"N/G", "", "[0-0-0]/[255-255-0]", ""};
    std::optional<std::string> prompt = {};
    int promptRow = 0, promptColumn = 0;
    const char* in = "am";
};

// What a button does: queues an action code (DBACT2KBD), runs one of the
// template's standard actions, or runs a procedure.
struct ButtonAction {
    std::string queues;
    Does does = Does::Own;
    ActionBlock own;
    ButtonAction(const char* code) : queues(code) {}
    ButtonAction(Does d) : does(d) {}
    template <std::invocable F>
    ButtonAction(F f) : own(std::move(f)) {}
};
// A button (kind 9), usable in the states `in` (and while `also` allows).
struct ButtonRow {
    std::string id;
    std::string caption;
    int row, column, height, width;
    ButtonAction action;
    const char* in = "am";
    std::string message = {};
    std::string bitmap = {};
    int bitmapPlacement = 2;
    bool flag = false;
    bool (*also)() = nullptr;
};

SayControl textControl(const TextRow& r);
BoxControl boxControl(const BoxRow& r);
ExpControl displayControl(const DisplayRow& r);

class WindowModule {
  public:
    explicit WindowModule(std::string name) : name_(std::move(name)) {}
    virtual ~WindowModule() = default;
    WindowModule(const WindowModule&) = delete;
    WindowModule& operator=(const WindowModule&) = delete;

    // The entry procedure. True when the window ran to its end; false when a
    // table did not open or the window is already active (a nested call does
    // nothing and leaves the running activation as it is).
    bool Exe(ExeArgs args = {});
    // Opens the window's tables in order into aFile; false at the first refusal
    // (what was opened stays in aFile for Exe to close).
    virtual bool Dbf();
    // Resets lBreak; builds the window object on the first call only.
    const WindowPtr& Act();
    // Redisplays a display group (none: the volatile displays).
    virtual void Upw(const std::string& cDisGrp = {});
    // The event loop: while lBreak is false, redisplay, wait (TBINK) and run
    // the chosen entry's block.
    virtual void Ink();
    void Brk() { lBreak = true; }
    // Closes the window; with "r" the object is kept for the next activation.
    virtual void End(const std::string& cClose);

    const std::string& name() const { return name_; }

    // Module state: lives for the whole run, initial values set once.
    bool lBreak = false;
    WindowPtr oWin;
    Array aInh = std::make_shared<std::vector<Value>>();
    Value aInhSon;
    OpenTableList aFile;
    long nRec = 0;
    std::string cState = "i";
    std::string cDmmVar;
    int nWin = 0;

  protected:
    // The window's tables, opened by Dbf in this order.
    virtual std::vector<std::string> tables() const { return {}; }
    // TBBRWNEW with the window's numbers (called inside Act, first time only).
    virtual WindowPtr create() = 0;
    // Sets the members in their order, adds the menu entries, then the controls.
    virtual void build(WindowObject& w) = 0;

    // Hooks for the windows that add to the protocol.
    // Runs after EnvId and SubId are created, before the counter (the main
    // window's start-up); may change the mode.
    virtual void startUp(std::string& cMode) { (void)cMode; }
    // One activation once the tables are open: Act, TBCONFIG, Ink, End. The
    // browse and form variants add their record scope and first redisplay.
    virtual void activate(const ExeArgs& args, const std::string& cClose);
    // Called after each wait with what TBINK returned; true when the pass is
    // handled and the entry's block must not run (the main window's Esc rule).
    virtual bool afterWait(const std::string& cCho) {
        (void)cCho;
        return false;
    }

    // The members every plain window sets, in their order: title, no key, a
    // filter returning true, a break returning false, one page "Pagina n°1",
    // the menu bar flag (a shown bar moves W_BORDERGAP, W_RELATIVEPOS and nTop
    // by one), the colours "B+/G", "B+/G", "RB+/B*", "W+/BG", centred, icon 8001
    // and the mouse method.
    static void setPlainMembers(WindowObject& w, const std::string& title, bool menuHidden,
                                int mouseMethod = 259);
    // The hidden entries Z1 and (withZ2) Z2.
    void addHiddenEntries(WindowObject& w, bool withZ2 = true) { addMenu(w, hiddenMenu(withZ2)); }

    // The one loop that hands a menu table to DFMENUADD, in its order.
    void addMenu(WindowObject& w, std::span<const MenuRow> rows);
    // What a standard action does in this variant of the template (nothing
    // where the variant has no such action).
    virtual ActionBlock standardAction(Does does);

    // The loops that append a control table to W_CONTROL, in tab order.
    void add(WindowObject& w, std::span<const TextRow> rows);
    void add(WindowObject& w, std::span<const BoxRow> rows);
    void add(WindowObject& w, std::span<const DisplayRow> rows);
    void add(WindowObject& w, std::span<const ButtonRow> rows);
    void add(WindowObject& w, std::span<const FieldRow> rows);
    ButtonControl buttonControl(const ButtonRow& r);
    GetControl fieldControl(const FieldRow& r);
    // What a field row edits: the table named in its descriptor, its buffer
    // and its field procedure (none: no rule).
    virtual std::string fieldTable() const { return {}; }
    virtual GetSetBlock fieldBuffer(const std::string& field) {
        (void)field;
        return {};
    }
    virtual ValidBlock fieldProcedure(const std::string& field) {
        (void)field;
        return {};
    }

  private:
    std::string name_;
};

}  // namespace corvenzia
