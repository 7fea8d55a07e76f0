// Menus and the event loop: live entry states, the ways an entry is reached,
// queued action codes, buttons, and the empty TBINK result.
#include "forms/forms_fixture.h"

namespace corvenzia::testing_forms {
namespace {

// A window with one entry per state form under test, each counting its runs.
struct MenuWindow : TestWindow {
    // Runs counted by entry id; an id that never ran reads as 0.
    std::map<std::string, int> runs;
    int stateOf11 = 1;  // entry 11's state, changed by tests between waits

    MenuWindow() {
        addMenu = [this](TestWindow& m, WindowObject& w) {
            // Returns the action for one entry. The inner closure keeps its own copy of the id,
            // because the parameter is gone by the time the menu runs it.
            auto count = [this](std::string id) { return [this, id] { ++runs[id]; }; };
            DFMENUADD(w.W_MENUARRAY, "1", 1, menu_state::usableIn(m.cState, "iam"), Value(),
                      "^Gestione", "", count("1"), "", "0004000001", false);
            // This state is a plain function over stateOf11, so a test can switch the entry
            // between 1 (usable) and 3 (disabled) while the window is open.
            DFMENUADD(
                w.W_MENUARRAY, "11", 1, [this] { return stateOf11; }, Value(), "^Registrazioni",
                "anr", count("11"), "", "0004000002", false);
            // A hidden entry that still carries a code, to separate being seen from being
            // reachable.
            DFMENUADD(w.W_MENUARRAY, "12", 1, menu_state::hiddenIn(m.cState, "i"), Value(),
                      "^Nascosta", "mcr", count("12"), "", "0004000003", false);
            DFMENUADD(w.W_MENUARRAY, "13", 1, menu_state::usableInLevel1(m.cState, "i"), Value(),
                      "Gestione ^tabelle", "ecr", count("13"), "", "0004000004", false);
        };
    }
};

struct Path {
    const char* name;
    std::function<void(ScriptedScreen&)> reach;  // reaches entry 11
};

TEST_F(FormsTest, EntryInState3RunsByNoPath) {
    const Path paths[] = {
        {"menu id", [](ScriptedScreen& s) { s.choose("11"); }},
        {"caption", [](ScriptedScreen& s) { s.chooseCaption("Registrazioni"); }},
        {"hot keys", [](ScriptedScreen& s) { s.hotKeys("gr"); }},
        {"action code", [](ScriptedScreen& s) { s.action("anr"); }},
        {"queued code", [](ScriptedScreen& s) { s.then([] { DBACT2KBD("anr"); }).action("rep"); }},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.name);
        MenuWindow win;
        win.stateOf11 = 3;
        // Each path is walked twice, first with state 3 and then with state 1. The single run
        // expected at the end shows both that the path does reach the entry and that the first
        // attempt was refused.
        p.reach(screen_);
        screen_.then([&] { win.stateOf11 = 1; });  // proves the state is read at each wait
        p.reach(screen_);
        screen_.action("esc");
        ASSERT_TRUE(win.Exe());
        EXPECT_EQ(win.runs["11"], 1);
    }
}

TEST_F(FormsTest, DisabledEntryIsShownDisabledAndMenuBlockOfIt) {
    MenuWindow win;
    win.stateOf11 = 3;
    // The checks run as a script step because the screen has a top window only while Exe is
    // waiting.
    screen_.then([&] {
        const auto& menu = screen_.top()->menu;
        auto it = std::find_if(menu.begin(), menu.end(),
                               [](const MenuItemView& m) { return m.id == "11"; });
        ASSERT_NE(it, menu.end());
        EXPECT_EQ(it->state, MenuState::Disabled);
        EXPECT_EQ(it->hotKey, 'R');
        // The block can be looked up by id or by action code, and in both cases running it
        // respects the entry's state.
        DFMENUBLOCK(win.oWin->W_MENUARRAY, "11")();  // named directly: still inert
        DFMENUBLOCK(win.oWin->W_MENUARRAY, "anr")();
    });
    screen_.action("esc");
    ASSERT_TRUE(win.Exe());
    EXPECT_EQ(win.runs["11"], 0);
}

TEST_F(FormsTest, HiddenEntryRunsOnlyThroughItsActionCode) {
    MenuWindow win;
    // Id, hot keys (G for the heading, N for the entry) and caption all depend on the entry being
    // visible, so none of them may run it.
    screen_.choose("12").hotKeys("gn").chooseCaption("Nascosta");
    screen_.then([&] { EXPECT_EQ(win.runs["12"], 0); });
    screen_.action("mcr").action("esc");
    ASSERT_TRUE(win.Exe());
    EXPECT_EQ(win.runs["12"], 1);
    EXPECT_EQ(screen_.top(), nullptr);
}

TEST_F(FormsTest, LevelOneRuleFollowsTheLoggedInUser) {
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        // The fixture's user-level source reads this member, so changing it acts as another user
        // logging in.
        level_ = level;
        MenuWindow win;
        screen_.choose("13").action("ecr").action("esc");
        ASSERT_TRUE(win.Exe());
        // At level 1 both the id and the code run the entry, hence 2; at level 2 neither does.
        EXPECT_EQ(win.runs["13"], level == 1 ? 2 : 0);
    }
}

TEST_F(FormsTest, EntryBelowAHeadingThatIsNotUsableIsNotUsable) {
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        level_ = level;
        TestWindow win;
        int runs = 0;
        win.addMenu = [&runs](TestWindow& m, WindowObject& w) {
            DFMENUADD(
                w.W_MENUARRAY, "4", 1, menu_state::usableIn(m.cState, "iam"), Value(), "Se^rvizio",
                "", [] {}, "", "", false);
            DFMENUADD(
                w.W_MENUARRAY, "46", 1, menu_state::usableInLevel1(m.cState, "iam"), Value(),
                "Manutenzione database", "", [] {}, "", "", false);
            // This entry is usable by its own rule at both levels. Its heading "46", found by
            // dropping the last digit of "461", is limited to level 1 and decides the result.
            DFMENUADD(
                w.W_MENUARRAY, "461", 1, menu_state::usableIn(m.cState, "i"), Value(), "db^View",
                "vwx", [&runs] { ++runs; }, "", "", false);
        };
        MenuState shown{};
        // Index 2 is entry 461: entries keep the order they were added in, and the hidden Z1 and
        // Z2 come after the test's own.
        screen_.then([&] { shown = screen_.top()->menu[2].state; });
        screen_.choose("461").action("vwx").action("esc");
        ASSERT_TRUE(win.Exe());
        EXPECT_EQ(shown, level == 1 ? MenuState::Usable : MenuState::Disabled);
        // At level 2 the action code is refused too. A disabled heading blocks the code, whereas a
        // hidden entry can still be run by it.
        EXPECT_EQ(runs, level == 1 ? 2 : 0);
    }
}

TEST_F(FormsTest, TbinkLeavesTheActionCodeInActAndNamesTheEntry) {
    // Built by hand rather than through TestWindow, so there are no Z1 and Z2 entries and "esc"
    // finds nothing to run.
    auto win = TBBRWNEW(0, 0, 100, 100, 2);
    std::string cState = "i";
    DFMENUADD(
        win->W_MENUARRAY, "11", 1, menu_state::usableIn(cState, "i"), Value(), "^Uno", "anr", [] {},
        "", "", false);
    DFMENUADD(
        win->W_MENUARRAY, "2", 1, menu_state::usableIn(cState, "i"), Value(), "^Due", "", [] {}, "",
        "", false);
    TBCONFIG(win);
    // Each TBINK call below takes one of these five inputs.
    screen_.action("anr").choose("2").action("xyz").action("esc").choose("nope");
    EXPECT_EQ(TBINK(win), "11");
    EXPECT_EQ(ctx().Act, "anr");
    EXPECT_EQ(TBINK(win), "2");
    // Act is emptied for an entry without a code, so the "anr" of the previous call does not
    // linger.
    EXPECT_EQ(ctx().Act, "");
    EXPECT_EQ(TBINK(win), "");  // a code no entry carries
    EXPECT_EQ(ctx().Act, "xyz");
    EXPECT_EQ(TBINK(win), "");  // "esc" with no Z1 here
    EXPECT_EQ(ctx().Act, "esc");
    EXPECT_EQ(TBINK(win), "");  // a refused choice leaves no stale "esc" behind
    EXPECT_EQ(ctx().Act, "");
    TBEND(win, "r");
}

TEST_F(FormsTest, EmptyTbinkResultRunsNothingAndTheWindowWaitsAgain) {
    MenuWindow win;
    int draws = 0;
    win.addControls = [&](TestWindow& m, WindowObject& w) {
        ButtonControl off;
        off.id = "but0001";
        off.caption = "Spento";
        // The window runs in state "i", so this button is drawn but inactive.
        off.active = [&m] { return m.cState == "a"; };
        off.action = [&win] { ++win.runs["button"]; };
        w.W_CONTROL.push_back(off);
        ExpControl clock;
        clock.id = "exp0002";
        clock.isVolatile = true;
        // Each evaluation adds one, so the text shown is also the number of times the control was
        // drawn.
        clock.value = [&draws] { return Value(std::to_string(++draws)); };
        w.W_CONTROL.push_back(clock);
    };
    // An inactive button, an unknown entry, a typed field outside data entry, a
    // browse row in a window without a grid, an unknown code: nothing runs.
    screen_.press("but0001").choose("99").type("CONTO", "1").moveTo(3).action("zzz");
    screen_.then([&] { EXPECT_EQ(screen_.top()->controls[1].text, std::to_string(draws)); });
    screen_.action("esc");
    ASSERT_TRUE(win.Exe());
    int total = 0;
    for (const auto& [id, n] : win.runs) total += n;
    EXPECT_EQ(total, 0);
    // Drawn once by TBCONFIG, then once per pass: six waits, six passes.
    EXPECT_EQ(draws, 1 + 6);
}

TEST_F(FormsTest, ButtonThatQueuesEscClosesTheWindowThroughZ1) {
    TestWindow win;
    // Hiding the menu does not take away its entries: the queued "esc" still has to find Z1.
    win.menuHidden = true;
    win.addControls = [](TestWindow& m, WindowObject& w) {
        ButtonControl abort;
        abort.id = "but0004";
        abort.caption = "Abort";
        abort.active = [&m] { return textIn(m.cState, "i"); };
        abort.action = [] { DBACT2KBD("esc"); };
        w.W_CONTROL.push_back(abort);
    };
    screen_.press("BUT0004");  // ids match without regard to case
    ASSERT_TRUE(win.Exe());
    EXPECT_EQ(ctx().Act, "esc");
    EXPECT_FALSE(hasQueuedActions());  // consumed by this window's own wait
    // The script held only the button press. Nothing left over and no exhausted script mean the
    // window closed on the queued code alone.
    EXPECT_EQ(screen_.pending(), 0u);
}

TEST_F(FormsTest, HiddenEntriesZ1AndZ2FollowTheWindowState) {
    for (const char* mode : {"i", "a", "m"}) {
        SCOPED_TRACE(mode);
        TestWindow win;
        screen_.action("esc");
        ASSERT_TRUE(win.Exe(ExeArgs{.cMode = mode}));
        const MenuEntry* z1 = findMenuEntry(win.oWin->W_MENUARRAY, "Z1");
        const MenuEntry* z2 = findMenuEntry(win.oWin->W_MENUARRAY, "Z2");
        ASSERT_TRUE(z1 && z2);
        EXPECT_EQ(z1->stateNow(), 2);
        // Z1 is hidden (2) in each state, so "esc" works everywhere. Z2 is disabled (3) in "i",
        // where there is nothing to confirm, and hidden in "a" and "m".
        EXPECT_EQ(z2->stateNow(), std::string(mode) == "i" ? 3 : 2);
        EXPECT_EQ(z1->caption, DFSTDMSG(1007));
        EXPECT_EQ(z2->caption, DFSTDMSG(1008));
        EXPECT_EQ(z1->actionCode, "esc");
        EXPECT_EQ(z2->actionCode, "wri");
        // A marker value: running the block of a disabled Z2 must leave it alone, while a
        // reachable Z2 replaces it with "wri".
        ctx().Act = "rep";
        DFMENUBLOCK(win.oWin->W_MENUARRAY, "Z2")();
        EXPECT_EQ(ctx().Act, std::string(mode) == "i" ? "rep" : "wri");
    }
}

TEST_F(FormsTest, HotKeysAndCaptions) {
    // The hot key is the character after the caret, in the case it is written; a caption without a
    // caret has none and gives 0.
    EXPECT_EQ(hotKeyOf("Se^rvizio"), 'r');
    EXPECT_EQ(plainCaption("Se^rvizio"), "Servizio");
    EXPECT_EQ(hotKeyOf("Manutenzione database"), 0);
    EXPECT_EQ(parentMenuId("461"), "46");
    EXPECT_EQ(parentMenuId("4"), "");
    // Only digits nest, so Z1 is not taken for a child of "Z".
    EXPECT_EQ(parentMenuId("Z1"), "");
}

}  // namespace
}  // namespace corvenzia::testing_forms
