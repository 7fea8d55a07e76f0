// The window template, written once. Every window of the system is a module
// derived from WindowModule: the base runs the protocol (Exe, Dbf, Act, Upw,
// Ink, Brk, End; the activation counter; the open-table list; the window object
// built once and reused), and the module supplies its tables, its window
// object's numbers and members, its menu and its controls.
//
// A module object lives for the whole run (a function-local static), so its
// state variables keep their values between activations, as module variables:
//
//   struct Quit final : WindowModule {
//       Quit() : WindowModule("Quit") {}
//       WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2); }
//       void build(WindowObject& w) override { ... members, menu, controls ... }
//   };
//   Quit& module() { static Quit m; return m; }
//   bool QuitExe() { return module().Exe(); }
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/forms/blocks.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/tables.h"
#include "platform/forms/window.h"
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
    // The hidden entries that end a menu: Z1 (Esc leaves the window) and, when
    // `withZ2`, Z2 (Act := "wri" while adding or modifying).
    void addHiddenEntries(WindowObject& w, bool withZ2 = true);

  private:
    std::string name_;
};

}  // namespace corvenzia
