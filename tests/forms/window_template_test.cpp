// The window template through the scripted screen: built once and reused,
// lBreak reset, tables closed, nested activations refused.
#include "forms/forms_fixture.h"

namespace corvenzia::testing_forms {
namespace {

using Kind = ScreenEvent::Kind;

// Drives window modules through their whole life on a scripted screen: opening tables, building
// the window, running the loop and closing again. Steps are queued before Exe, and then()
// callbacks look at the state while a window is still running; what must hold afterwards is
// checked once Exe has returned. The tests cover reuse of a built window, failed and nested
// activations, the context variables, and the menu and button tables. A last pair of modules has
// one window open another from its own Esc rule.
int countEvents(const ScriptedScreen& s, Kind k) {
    int n = 0;
    for (const auto& e : s.events()) n += e.kind == k;
    return n;
}

TEST_F(FormsTest, WindowIsBuiltOnceAndReusedWithLBreakFalseAgain) {
    TestWindow win;
    win.tableList = {"PIANO"};
    tables_.openable = {"PIANO"};
    win.addMenu = [](TestWindow& m, WindowObject& w) {
        DFMENUADD(
            w.W_MENUARRAY, "1", 1, menu_state::usableIn(m.cState, "iam"), Value(), "^File", "",
            [] {}, "", "0001000001", false);
    };

    screen_.action("esc");
    ASSERT_TRUE(win.Exe());
    EXPECT_TRUE(win.lBreak);  // Z1 ended the loop
    // The module still owns the window after Exe has returned. Its address is kept to show that
    // the second activation uses the same object.
    WindowObject* first = win.oWin.get();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(tables_.open.empty());
    EXPECT_EQ(win.nWin, 0);

    // Both start with values the expectations below reject, so a step that never ran cannot pass
    // unnoticed.
    bool seenBreak = true;
    std::size_t entries = 0;
    screen_.then([&] {
        seenBreak = win.lBreak;
        entries = win.oWin->W_MENUARRAY.size();
        ASSERT_NE(screen_.top(), nullptr);
        EXPECT_EQ(screen_.top()->title, "Finestra di prova");
        EXPECT_EQ(tables_.open.count("PIANO"), 1u);  // open again for this activation
    });
    screen_.action("esc");
    ASSERT_TRUE(win.Exe());

    EXPECT_FALSE(seenBreak);
    EXPECT_EQ(win.builds, 1);
    EXPECT_EQ(win.oWin.get(), first);
    EXPECT_EQ(entries, 3u);  // "1", Z1, Z2: not added a second time
    EXPECT_EQ(countEvents(screen_, Kind::WindowOpened), 2);
    EXPECT_EQ(countEvents(screen_, Kind::WindowClosed), 2);
    EXPECT_TRUE(screen_.windows().empty());
    EXPECT_TRUE(tables_.open.empty());
}

TEST_F(FormsTest, CloseModeOtherThanRKeepsNothingSoTheNextActivationBuildsAgain) {
    TestWindow win;
    screen_.action("esc").action("esc");
    ASSERT_TRUE(win.Exe(ExeArgs{.cClose = "x"}));
    // Closing with "x" drops the window object, so the next Exe has nothing to reuse and the build
    // count goes from 1 to 2.
    EXPECT_EQ(win.oWin, nullptr);
    ASSERT_TRUE(win.Exe());
    EXPECT_EQ(win.builds, 2);
}

TEST_F(FormsTest, WindowWhoseTablesDoNotOpenReturnsFalseAndLeavesNoneOpen) {
    TestWindow win;
    win.tableList = {"DETTAGLI", "PIANO", "BUDGET"};
    tables_.openable = {"DETTAGLI", "BUDGET"};  // PIANO refuses; BUDGET is never tried
    screen_.action("esc");                      // would end the window, were it shown

    EXPECT_FALSE(win.Exe());
    // The tables are tried in list order, so DETTAGLI was already open when PIANO refused; an
    // empty set means the failed start closed it again.
    EXPECT_TRUE(tables_.open.empty());
    EXPECT_TRUE(win.aFile.empty());
    EXPECT_EQ(win.builds, 0);
    EXPECT_EQ(countEvents(screen_, Kind::WindowOpened), 0);
    EXPECT_TRUE(screen_.messages().empty());
    EXPECT_EQ(screen_.pending(), 1u);  // nothing waited for the person
    EXPECT_EQ(win.nWin, 0);
}

TEST_F(FormsTest, TableOpenedByAnOuterWindowIsReusedAndStaysOpen) {
    TestWindow outer("Esterna"), inner("Interna");
    outer.tableList = {"PIANO"};
    inner.tableList = {"PIANO", "TAB_GRUP"};
    tables_.openable = {"PIANO", "TAB_GRUP"};
    // The action runs the inner window inside the outer one's loop. Steps queued after choose("1")
    // therefore go to the inner window until an "esc" ends it.
    outer.addMenu = [&inner](TestWindow& m, WindowObject& w) {
        DFMENUADD(
            w.W_MENUARRAY, "1", 1, menu_state::usableIn(m.cState, "iam"), Value(), "^Apri", "",
            [&inner] { inner.Exe(); }, "", "", false);
    };
    std::map<std::string, int> duringInner;
    screen_.choose("1").then([&] { duringInner = tables_.open; }).action("esc");
    // By now the inner window has closed its tables. PIANO must still be open because the outer
    // window opened it; only the next "esc" lets it go.
    screen_.then([&] { EXPECT_EQ(tables_.open.count("PIANO"), 1u); }).action("esc");
    ASSERT_TRUE(outer.Exe());
    // Two names, PIANO and TAB_GRUP: the inner window added only the table that was not open yet.
    EXPECT_EQ(duringInner.size(), 2u);
    EXPECT_TRUE(tables_.open.empty());
}

TEST_F(FormsTest, NestedActivationReturnsFalseAndLeavesTheRunningOneUntouched) {
    TestWindow win;
    tables_.openable = {"PIANO"};
    win.tableList = {"PIANO"};
    // An optional keeps apart an action that never ran and a nested call that returned false.
    std::optional<bool> nested;
    win.addMenu = [&nested](TestWindow& m, WindowObject& w) {
        DFMENUADD(
            w.W_MENUARRAY, "1", 1, menu_state::usableIn(m.cState, "iam"), Value(), "^Di nuovo", "",
            [&m, &nested] { nested = m.Exe(ExeArgs{.cMode = "a"}); }, "", "", false);
    };
    screen_.choose("1");
    // Runs after the refused call, while the first activation is still waiting for input. A count
    // of 1, the unchanged mode and the single open window show that the refusal came before any of
    // the shared state was touched.
    screen_.then([&] {
        EXPECT_EQ(win.nWin, 1);
        EXPECT_FALSE(win.lBreak);
        EXPECT_EQ(win.cState, "i");  // the nested call's mode did not reach the state
        EXPECT_EQ(tables_.open.count("PIANO"), 1u);
        EXPECT_EQ(screen_.windows().size(), 1u);
        EXPECT_EQ(ctx().EnvId.get(), "Prova");
    });
    screen_.action("esc");

    ASSERT_TRUE(win.Exe());
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(*nested);
    EXPECT_EQ(win.builds, 1);
    EXPECT_EQ(countEvents(screen_, Kind::WindowOpened), 1);
    EXPECT_TRUE(tables_.open.empty());
}

TEST_F(FormsTest, ExeCreatesEnvIdAndSubIdUntilItReturns) {
    TestWindow outer("Esterna"), inner("Interna");
    std::vector<std::string> seen;
    outer.addMenu = [&](TestWindow& m, WindowObject& w) {
        DFMENUADD(
            w.W_MENUARRAY, "1", 1, menu_state::usableIn(m.cState, "i"), Value(), "^Apri", "",
            [&] {
                // EnvId is read directly after the inner Exe returns, so it must show the outer
                // window's name again and not the inner one's.
                inner.Exe();
                seen.push_back(ctx().EnvId.get());
            },
            "", "", false);
    };
    screen_.choose("1").then([&] { seen.push_back(ctx().EnvId.get() + "|" + ctx().SubId.get()); });
    screen_.action("esc").action("esc");
    ASSERT_TRUE(outer.Exe());
    // The queued step runs while the inner window is open, so its "Interna|" comes first, with
    // nothing after the bar because SubId is empty. "Esterna" is added once the inner Exe has
    // returned.
    EXPECT_EQ(seen, (std::vector<std::string>{"Interna|", "Esterna"}));
    EXPECT_FALSE(ctx().EnvId.declared());
}

TEST_F(FormsTest, ScriptEndingInsideAWindowLeavesItClosedAndItsTablesClosed) {
    TestWindow win;
    win.tableList = {"PIANO"};
    tables_.openable = {"PIANO"};
    // Nothing is queued, so the first wait for input throws right through Exe. The checks that
    // follow show that unwinding alone closes the window and its table and brings nWin back to 0,
    // without which the next Exe would count as nested.
    EXPECT_THROW(win.Exe(), ScriptExhausted);
    EXPECT_TRUE(tables_.open.empty());
    EXPECT_TRUE(screen_.windows().empty());
    EXPECT_EQ(win.nWin, 0);
    screen_.action("esc");
    EXPECT_TRUE(win.Exe());  // and it opens again normally
}

TEST_F(FormsTest, PlainMembersFollowTheMenuBar) {
    TestWindow shown, hidden;
    hidden.menuHidden = true;
    screen_.action("esc").action("esc");
    ASSERT_TRUE(shown.Exe());
    ASSERT_TRUE(hidden.Exe());
    const WindowObject& a = *shown.oWin;
    const WindowObject& b = *hidden.oWin;
    // The two windows differ only in menuHidden, so each difference of 1 comes from showing the
    // menu bar.
    EXPECT_EQ(a.W_BORDERGAP[0], b.W_BORDERGAP[0] + 1);
    EXPECT_EQ(a.W_RELATIVEPOS[0], b.W_RELATIVEPOS[0] + 1);
    EXPECT_EQ(a.nTop, b.nTop + 1);
    EXPECT_EQ(a.W_PAGELABELS, std::vector<std::string>{"Pagina n°1"});
    EXPECT_EQ(a.W_COLORARRAY, (std::vector<std::string>{"B+/G", "B+/G", "RB+/B*", "W+/BG"}));
    // W_FILTER and W_BREAK start as callable defaults, answering true and false, while W_KEY is
    // left empty.
    EXPECT_TRUE(a.W_FILTER());
    EXPECT_FALSE(a.W_BREAK());
    EXPECT_FALSE(a.W_KEY);
    EXPECT_EQ(a.icon, 8001);
    EXPECT_EQ(a.W_MOUSEMETHOD, 259);
}

// The tables a window is written as: each menu row's reach (everybody,
// level 1 only, hidden) against the state letters, texts given as standard
// messages, and buttons that queue a code or run their own procedure, usable
// only in their states and while their further condition holds.
TEST_F(FormsTest, MenuAndButtonTablesBecomeEntriesAndControlsByTheirRules) {
    // Static, so that the lambdas in the static tables below can use them without a capture.
    static int ownRuns = 0;
    static bool allowed = true;
    ownRuns = 0;
    // A row carries its own procedure beside the action code, then the state letters in which it
    // can be used and its reach. The last row takes its message from a standard number, resolved
    // to the same text DFSTDMSG gives.
    static const MenuRow kMenu[] = {
        {"1", "^File", "", Does::Heading, "iam"},
        {"11", "^Tutti", "abc", [] { ++ownRuns; }, "i", Reach::Usable, "tutti"},
        {"12", "^Livello", "", [] { ++ownRuns; }, "i", Reach::Level1},
        {"13", "^Nascosta", "hid", [] { ++ownRuns; }, "a", Reach::Hidden, stdMsg(1007)},
    };
    // The first button names a code to be queued where the second has a procedure. The second also
    // ends with a further condition, which is asked in addition to the state letters.
    static const ButtonRow kButtons[] = {
        {"but0001", "O^k", 20, 10, 22, 40, "wri", "am"},
        {"but0002", "^Lista", 20, 60, 22, 40, [] { ++ownRuns; }, "i", "", "", 2, false,
         [] { return allowed; }},
    };
    struct TableWindow final : WindowModule {
        TableWindow() : WindowModule("Tabelle") {}
        WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2); }
        void build(WindowObject& w) override {
            setPlainMembers(w, "Tabelle", false);
            addMenu(w, kMenu);
            addHiddenEntries(w);
            add(w, kButtons);
        }
    } win;
    screen_.action("esc");
    ASSERT_TRUE(win.Exe());
    const WindowObject& w = *win.oWin;

    auto state = [&](const char* id) { return findMenuEntry(w.W_MENUARRAY, id)->stateNow(); };
    // In these cases 1 means usable and 3 not usable. The hidden entry answers 2 in its own state
    // "a" and 3 in "i". Going from level 1 to level 2 in state "i" moves only entry 12, from 1 to
    // 3.
    struct Case {
        const char* cState;
        int level;
        int all, level1, hidden;
    } cases[] = {
        {"i", 1, 1, 1, 3},
        {"i", 2, 1, 3, 3},
        {"a", 1, 3, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cState) + " level " + std::to_string(c.level));
        // The entries work out their state at each stateNow() call from the module's mode and the
        // current level, so the cases need no rebuilt window.
        win.cState = c.cState;
        level_ = c.level;
        EXPECT_EQ(state("11"), c.all);
        EXPECT_EQ(state("12"), c.level1);
        EXPECT_EQ(state("13"), c.hidden);
    }
    EXPECT_EQ(findMenuEntry(w.W_MENUARRAY, "13")->message, DFSTDMSG(1007));
    EXPECT_EQ(findMenuEntry(w.W_MENUARRAY, "11")->actionCode, "abc");
    findMenuEntry(w.W_MENUARRAY, "11")->action();
    EXPECT_EQ(ownRuns, 1);

    // Controls keep the order of the button table, so 0 is but0001 and 1 is but0002. std::get
    // throws if a control is of another kind.
    const auto& ok = std::get<ButtonControl>(w.W_CONTROL.at(0));
    const auto& list = std::get<ButtonControl>(w.W_CONTROL.at(1));
    win.cState = "a";
    EXPECT_TRUE(ok.active());
    EXPECT_FALSE(list.active());
    win.cState = "i";
    EXPECT_FALSE(ok.active());
    EXPECT_TRUE(list.active());
    // The state is still "i", in which the button was active a moment ago, so only the further
    // condition can turn it off.
    allowed = false;
    EXPECT_FALSE(list.active());
    // Empties the queue first, so the code taken below can only come from this button.
    clearQueuedActions();
    ok.action();
    std::string queued;
    ASSERT_TRUE(takeQueuedAction(queued));
    EXPECT_EQ(queued, "wri");
    list.action();
    // The count was 1 after the menu action. Reaching exactly 2 shows that the first button queued
    // its code without running a procedure of its own.
    EXPECT_EQ(ownRuns, 2);
}

}  // namespace
}  // namespace corvenzia::testing_forms

namespace corvenzia::testing_forms {
namespace {

// The shape of the main and quit windows: Esc in the main window opens the
// quit window instead of ending the loop; the quit window's Abort queues "esc".
struct QuitLike final : WindowModule {
    int builds = 0;
    QuitLike() : WindowModule("Quit") {}
    WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2); }
    void build(WindowObject& w) override {
        ++builds;
        setPlainMembers(w, "Fine programma", true);
        addHiddenEntries(w);
        ButtonControl abort;
        abort.id = "but0004";
        abort.caption = "Abort";
        // Reads the mode through the module each time it is asked. The window keeps this closure
        // between activations, so it must not be used after the module is gone.
        abort.active = [this] { return textIn(cState, "i"); };
        // Does not close anything itself: the code goes into the queue, and the quit window's own
        // loop takes it as its Esc.
        abort.action = [] { DBACT2KBD("esc"); };
        w.W_CONTROL.push_back(abort);
    }
};

struct MainLike final : WindowModule {
    QuitLike& quit;
    std::string startedIn;
    explicit MainLike(QuitLike& q) : WindowModule("Menu"), quit(q) {}
    WindowPtr create() override { return TBBRWNEW(510, 16, 570, 724, 2); }
    // The mode comes by reference, so a replacement made here is the one the window runs with:
    // "/UPD" is none of the letters i, a, m and becomes "i".
    void startUp(std::string& cMode) override {
        if (!textIn(cMode, "iam")) cMode = "i";
        startedIn = cMode;
    }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Contabilità Corvenzia", false);
        addHiddenEntries(w);
    }
    // Returning true tells the loop that the action is dealt with, so "esc" does not go on to the
    // entry that would end the main window. Other actions return false and take their usual
    // course. The quit window runs to its end inside this call.
    bool afterWait(const std::string&) override {
        if (ctx().Act != "esc") return false;
        quit.Exe();
        return true;
    }
};

TEST_F(FormsTest, EscRuleOpensTheSameQuitWindowEachTimeAndAbortBringsTheMainBack) {
    QuitLike quit;
    MainLike main(quit);
    std::vector<std::string> tops;
    // Writes "-" when no window is open, so a main window closed by mistake shows in the list and
    // does not end in a null pointer.
    auto noteTop = [&] { tops.push_back(screen_.top() ? screen_.top()->title : "-"); };
    // Leaves the quit window in two ways, first by its Abort button and then by Esc. Both must
    // bring the main window back, which gives four titles that alternate.
    screen_.action("esc").then(noteTop).press("but0004").then(noteTop);
    screen_.action("esc").then(noteTop).action("esc").then(noteTop);
    EXPECT_THROW(main.Exe(ExeArgs{.cMode = "/UPD"}),
                 ScriptExhausted);  // the main loop never ends by itself
    EXPECT_EQ(tops, (std::vector<std::string>{"Fine programma", "Contabilità Corvenzia",
                                              "Fine programma", "Contabilità Corvenzia"}));
    // The quit window was opened twice but built once, because its module is a member of the test
    // and keeps the window between calls.
    EXPECT_EQ(quit.builds, 1);
    EXPECT_EQ(main.startedIn, "i");
    EXPECT_EQ(main.cState, "i");
    EXPECT_FALSE(main.lBreak);  // Z1 of the main window never ran
}

}  // namespace
}  // namespace corvenzia::testing_forms
