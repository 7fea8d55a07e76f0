// The program start and end as a whole: the order of the start-up, the login
// gate, the quit window's "OK" and what the end does to the open tables.
#include <fstream>

#include "app/menu_entries.h"
#include "core/access.h"
#include "core/backup.h"
#include "core/main_window.h"
#include "core/table_viewers.h"
#include "platform/data/db.h"
#include "platform/data/dfset.h"
#include "platform/data/table.h"
#include "platform/forms/dflogin.h"
#include "platform/forms/messages.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/errors.h"
#include "tests/core/startup_fixture.h"

namespace corvenzia::testing {
namespace {

namespace fs = std::filesystem;

// Runs the program from login to exit and checks what each stage shows and leaves on disk. Every
// test prepares the folder, queues answers and checks on the screen, then calls run(), where 0 or
// 1 is the program's own exit code and -1 means it was still waiting. The recorded events, the
// trace of the start-up hooks and the openAtEnd list filled by the last exit procedure are
// examined afterwards. Tests that read tables after the run open a Workspace of their own and
// clear the global pointer before it goes out of scope.
void copyFixture(const std::string& name, const fs::path& to) {
    fs::copy(fs::path(CORVENZIA_TEST_FIXTURES) / name, to, fs::copy_options::recursive);
}

// Finds the first event of a kind whose title, answer or first line equals the text; an empty text
// accepts any event of that kind. It returns ev.size() when nothing matches, so a result must be
// checked against the size before it is used as an index.
std::size_t indexOf(const std::vector<ScreenEvent>& ev, ScreenEvent::Kind kind,
                    const std::string& text = {}) {
    for (std::size_t i = 0; i < ev.size(); ++i) {
        if (ev[i].kind != kind) continue;
        if (text.empty() || ev[i].title == text || ev[i].answer == text ||
            (!ev[i].lines.empty() && ev[i].lines[0] == text))
            return i;
    }
    return ev.size();
}

TEST_F(StartupTest, StartsInTheSpecifiedOrderAndOpensTheMainWindow) {
    copyFixture("startup-noindex", folder_.path());  // PIANO without its index
    addUser("anna", 2);
    screen_.login(Credentials{"anna", "segreta-1"});
    EXPECT_EQ(run({"/UPD"}), -1);  // still in the main loop when the script ends

    const auto& ev = screen_.events();
    const std::size_t login = indexOf(ev, ScreenEvent::Kind::Login);
    const std::size_t splashOn = indexOf(ev, ScreenEvent::Kind::StartupScreen, "on");
    const std::size_t update = indexOf(ev, ScreenEvent::Kind::WaitOn, "Aggiornamento in corso...");
    const std::size_t index =
        indexOf(ev, ScreenEvent::Kind::WaitOn, "Ricostruzione indici in corso...");
    const std::size_t splashOff = indexOf(ev, ScreenEvent::Kind::StartupScreen, "off");
    const std::size_t window = indexOf(ev, ScreenEvent::Kind::WindowOpened);
    // A missing event has the index ev.size(). With the window known to exist, the chain of
    // comparisons below therefore also fails when any earlier step is absent.
    ASSERT_LT(window, ev.size());
    EXPECT_LT(login, splashOn);
    EXPECT_LT(splashOn, update);
    EXPECT_LT(update, index);
    EXPECT_LT(index, splashOff);
    EXPECT_LT(splashOff, window);
    EXPECT_EQ(ev[window].title, "Contabilità Corvenzia");
    // The fixture did not bring this table: the structure update asked for by /UPD created it.
    EXPECT_TRUE(exists("DETTAGLI.DBF"));
    // The index check built the file that the fixture leaves out.
    EXPECT_TRUE(exists("PIANO.CDX"));
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front(), "application window");

    // Dates and settings as the start-up leaves them for the whole run.
    EXPECT_EQ(SET(4).text(), "dd-mm-yyyy");
    EXPECT_EQ(SET(5).number().toInteger(), 1990);
    EXPECT_EQ(SET(40).text(), "ON");
    EXPECT_EQ(SET(41).number().toInteger(), -1);
    EXPECT_EQ(DFSET(61).logical(), true);
    EXPECT_EQ(DFSET(53).logical(), false);
    EXPECT_EQ(DFSETMAIN(), "Menu");
    EXPECT_EQ(menuState(), "i");
}

TEST_F(StartupTest, AnEmptyFirstArgumentLeavesTheMainWindowInStateI) {
    addUser("anna", 1);
    screen_.login(Credentials{"anna", "segreta-1"});
    // One empty argument is not the same as no arguments, and it must not replace the default
    // state with an empty one.
    EXPECT_EQ(run({""}), -1);
    EXPECT_EQ(menuState(), "i");
}

TEST_F(StartupTest, AStartAfterAnInterruptedSaveRebuildsTheActualsAndSaysSo) {
    addUser("anna", 1);
    {
        // A registration of 100.00 whose posting never happened, and the mark
        // its program left when it was killed.
        installDataServices();
        // The tables are created here because this run is started without /UPD.
        for (const auto& d : dataDictionary()) createTable(d, folder_.path());
        Workspace ws(folder_.path());
        setWorkspace(&ws);
        OpenTableList l;
        ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        // The line gets a key but no actuals, so the 100 found in it later can only come from the
        // rebuild.
        WITH_AREA("BUDGET", [] {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("BUD_TIPO", Value("S"));
            FIELDPUT("BUD_GRUPPO", Value("G1"));
            FIELDPUT("BUD_CENCOS", Value("C1"));
            FIELDPUT("BUD_ANNO", Value("2026"));
            DFNET("unl");
        });
        WITH_AREA("DETTAGLI", [] {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("REG_ANNO", Value("2026"));
            FIELDPUT("DET_MESE", Value("02"));
            FIELDPUT("DET_ANNO", Value("2026"));
            FIELDPUT("DET_TIPO", Value("S"));
            FIELDPUT("DET_GRUPPO", Value("G1"));
            FIELDPUT("DET_CENCOS", Value("C1"));
            FIELDPUT("DET_IMPORT", Value(Decimal(100)));
            DFNET("unl");
        });
        DFCLOSE(l);
        // The program sets up its own workspace, so this one is withdrawn before it is destroyed.
        setWorkspace(nullptr);
        // The file's presence is the signal. The start must notice it, rebuild the actuals and
        // then remove it, or every later start would rebuild again.
        std::ofstream(folder_.path() / "SALVATAGGIO-altra-99-0.MRK").put('x');
    }
    screen_.login(Credentials{"anna", "segreta-1"});
    EXPECT_EQ(run(), -1);
    bool told = false;
    for (const auto& m : screen_.messages())
        told = told || m.find("ricalcolato") != std::string::npos;
    EXPECT_TRUE(told);
    EXPECT_FALSE(exists("SALVATAGGIO-altra-99-0.MRK"));
    Workspace ws(folder_.path());
    setWorkspace(&ws);
    OpenTableList l;
    ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
    DBGOTOP();
    // The row's month 02 puts its 100 into February, and the total follows.
    EXPECT_EQ(FIELDGET("CON_FEB").number(), Decimal(100));
    EXPECT_EQ(FIELDGET("CON_TOT").number(), Decimal(100));
    DFCLOSE(l);
    setWorkspace(nullptr);
}

TEST_F(StartupTest, CancelledLoginEndsTheProgramBeforeAnythingElse) {
    copyFixture("startup-noindex", folder_.path());
    addUser("anna", 1);
    screen_.login(std::nullopt);
    // Exit code 0 shows that the program ended by itself. /UPD is passed so that the missing
    // DETTAGLI.DBF below proves the login comes before the update.
    EXPECT_EQ(run({"/UPD"}), 0);

    EXPECT_TRUE(ended);
    EXPECT_TRUE(openAtEnd.empty());
    EXPECT_TRUE(events(ScreenEvent::Kind::StartupScreen).empty());
    EXPECT_TRUE(events(ScreenEvent::Kind::WindowOpened).empty());
    EXPECT_FALSE(exists("DETTAGLI.DBF"));  // no structure update
    EXPECT_FALSE(exists("PIANO.CDX"));     // no index check
    // The clean-up hook runs even though the main window was never opened.
    EXPECT_EQ(trace.back(), "timed objects removed");
}

TEST_F(StartupTest, ASettingsFileCannotStandInForTheLogin) {
    addUser("anna", 1);
    // The setting is in the file before the start, yet the login is still asked for, and
    // cancelling it still ends the program.
    std::ofstream(folder_ / "CORVENZIA.INI") << "dfset.1 = 1\n";
    screen_.login(std::nullopt);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(events(ScreenEvent::Kind::WindowOpened).empty());
}

TEST_F(StartupTest, ANewWorkingFolderAsksForTheFirstUserWhoGetsLevelOne) {
    // No user was added beforehand, so the first-user dialog takes the place of the login.
    screen_.firstUser(Credentials{"anna", "segreta-1"});
    screen_.then([this] {
        ASSERT_NE(screen_.top(), nullptr);
        EXPECT_EQ(screen_.top()->title, "Contabilità Corvenzia");
        for (const auto& m : screen_.top()->menu) {
            // Entry 42 being usable shows that the menu already follows the new user's level.
            if (m.id == "42") {
                EXPECT_EQ(m.state, MenuState::Usable);
            }
        }
    });
    screen_.action("rep");  // anything, so the check above runs in the main loop
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(DFUSERLEV(), 1);
}

TEST_F(StartupTest, AUsersTableHeldElsewhereIsSaidAndNeverAsksForTheFirstUser) {
    addUser("anna", 1);
    // Another workstation's index check, restore or structure update.
    auto held = Table::open(*findTable("DBUSERS"), folder_.path(), {}, /*exclusive=*/true);
    screen_.answerChoice(2);  // "Esci"
    // Queued as bait: it must never be consumed. If the unreadable table were taken for an empty
    // one, these credentials would become a level 1 user.
    screen_.firstUser(Credentials{"intruso", "livello-uno"});
    EXPECT_EQ(run(), 0);
    // Released before the count below, which has to read the same table.
    held->close();

    EXPECT_TRUE(ended);
    EXPECT_TRUE(events(ScreenEvent::Kind::WindowOpened).empty());
    // One step left over is the unused first-user answer; the choice before it was consumed.
    EXPECT_EQ(screen_.pending(), 1u) << "the first-user dialog was offered";
    ASSERT_FALSE(events(ScreenEvent::Kind::Choice).empty());
    EXPECT_NE(events(ScreenEvent::Kind::Choice).front().lines.front().find("in uso esclusivo"),
              std::string::npos);
    Workspace ws(folder_.path());
    setWorkspace(&ws);
    EXPECT_EQ(userCount(), 1);
    setWorkspace(nullptr);
}

TEST_F(StartupTest, QuitOkCommitsAndClosesEveryOpenTable) {
    addUser("anna", 1);
    screen_.login(Credentials{"anna", "segreta-1"});
    // Declared outside the step, so that the list still exists when the program closes the tables.
    OpenTableList mine;
    // While the main loop waits, a table is open with a row not yet written.
    screen_.then([&mine] {
        ASSERT_TRUE(DFUSE("PIANO", Value(), mine));
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", Value("100"));
    });
    screen_.action("esc");
    // Esc in the main window opens the quit window, and the next press confirms it.
    screen_.then([this] { EXPECT_EQ(screen_.top()->title, "Fine programma"); });
    screen_.press("but0003");
    EXPECT_EQ(run({"/UPD"}), 0);

    EXPECT_TRUE(ended);
    // The exit procedure that fills this list runs after the others, so an empty list means the
    // tables were already closed by then.
    EXPECT_TRUE(openAtEnd.empty());
    EXPECT_EQ(trace.back(), "timed objects removed");

    Workspace ws(folder_.path());
    setWorkspace(&ws);
    OpenTableList check;
    ASSERT_TRUE(DFUSE("PIANO", Value(1LL), check));
    // Finding the row by its key shows that both the record and its index entry were written.
    EXPECT_TRUE(DFS(1, Value("100")));
    DFCLOSE(check);
    setWorkspace(nullptr);
}

TEST_F(StartupTest, ARowTheEndCannotCommitIsRolledBackAndTheTableStillClosed) {
    addUser("anna", 1);
    screen_.login(Credentials{"anna", "segreta-1"});
    OpenTableList mine;
    screen_.then([&mine] {
        ASSERT_TRUE(DFUSE("PIANO", Value(), mine));
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", Value("100"));
        // The first row is committed and unlocked, so the end has only the second one left to
        // write.
        DBCOMMIT();
        DFNET("unl");
        // A second account with the same code: its unique key refuses it.
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", Value("100"));
    });
    screen_.action("esc");
    screen_.press("but0003");
    // The refused row must not hold up the end or change its exit code.
    EXPECT_EQ(run({"/UPD"}), 0);
    EXPECT_TRUE(openAtEnd.empty());

    Workspace ws(folder_.path());
    setWorkspace(&ws);
    OpenTableList check;
    ASSERT_TRUE(DFUSE("PIANO", Value(1LL), check));
    long live = 0;
    for (DBGOTOP(); !DBEOF(); DBSKIP()) ++live;
    // Only the committed row remains; 2 would mean that the duplicate had been left in the table.
    EXPECT_EQ(live, 1);
    DFCLOSE(check);
    setWorkspace(nullptr);
}

TEST_F(StartupTest, RuntimeErrorsAskOnTheScreenAndEndingWritesTheLog) {
    addUser("anna", 1);
    screen_.login(Credentials{"anna", "segreta-1"});
    screen_.then([] {
        ErrorInfo info;
        info.description = "Tabella PIANO non leggibile";
        info.operation = "DFUSE";
        // Without the ignore option the dialog has three buttons, as the first recorded choice
        // shows.
        info.canIgnore = false;
        EXPECT_EQ(raiseError(info), ErrorChoice::Retry);
    });
    // Button 1 is the retry button, which raiseError hands back to its caller as Retry.
    screen_.answerChoice(1);
    screen_.then([] {
        ErrorInfo info;
        info.description = "Tabella PIANO non leggibile";
        raiseError(info);  // "Esci dal programma": does not return
        ADD_FAILURE() << "the program did not end";
    });
    // Here the ignore option keeps its default and there are four buttons, so the one that ends
    // the program is number 4 and not 3.
    screen_.answerChoice(4);
    // Ending from an error gives exit code 1, unlike the 0 of a normal quit.
    EXPECT_EQ(run(), 1);

    auto asked = events(ScreenEvent::Kind::Choice);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].lines.at(0), "Tabella PIANO non leggibile");
    EXPECT_EQ(asked[0].buttons,
              (std::vector<std::string>{"^Riprova", "I^nterrompi", "^Esci dal programma"}));
    EXPECT_EQ(asked[1].buttons.size(), 4u);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(exists("DBSTART.LOG"));
}

TEST_F(StartupTest, CommandLineSwitchIsFoundAnywhereWithoutRegardToCase) {
    struct Case {
        std::vector<std::string> line;
        bool found;
    };
    // The switch matches as a whole word with its slash, in any position and any case; /UPDATE and
    // UPD are different words.
    const Case cases[] = {
        {{"/UPD"}, true},     {{"i", "1", "x", "y", "z", "r", "w", "/upd"}, true},
        {{"/UPDATE"}, false}, {{"UPD"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        setCommandLine(c.line);
        EXPECT_EQ(DFCHKPAR("/UPD"), c.found) << (c.line.empty() ? "" : c.line.back());
    }
    // The command line is global state, so it is emptied for the tests that follow.
    setCommandLine({});
}

TEST_F(StartupTest, LevelOneOperationsRefuseOtherLevelsWhateverCallsThem) {
    addUser("mario", 2);
    addUser("anna", 1);
    installDataServices();
    Workspace ws(folder_.path());
    setWorkspace(&ws);

    // Starts from a known state, since an earlier test may have left a user logged in.
    DFLOGOUT();
    EXPECT_FALSE(requireLevel(1));  // nobody logged in

    screen_.login(Credentials{"mario", "segreta-1"});
    ASSERT_TRUE(DFLOGIN());
    EXPECT_FALSE(requireLevel(1));
    EXPECT_EQ(screen_.lastMessage(),
              "Operazione riservata agli utenti di livello 1.//Il livello di accesso attuale è 2.");
    // The operations themselves check, not only the menu.
    for (auto op :
         {menu_entry::codeTables, menu_entry::changePassword, menu_entry::restore,
          menu_entry::viewerDbView, menu_entry::viewerDbfView, menu_entry::viewerDbfNavigator}) {
        // Comparing the count before and after shows that each call gives exactly one message, the
        // refusal, and says nothing further.
        const std::size_t before = screen_.messages().size();
        op();
        ASSERT_EQ(screen_.messages().size(), before + 1);
        EXPECT_EQ(screen_.lastMessage().rfind("Operazione riservata", 0), 0u);
    }
    // The modules' own entry points refuse as well.
    for (auto op : {+[] { SYS_BACKUP("RESTORE"); }, +[] { dbView(); }, +[] { dbfNav(); }}) {
        const std::size_t before = screen_.messages().size();
        op();
        ASSERT_EQ(screen_.messages().size(), before + 1);
        EXPECT_EQ(screen_.lastMessage().rfind("Operazione riservata", 0), 0u);
    }

    screen_.login(Credentials{"anna", "segreta-1"});
    ASSERT_TRUE(DFLOGIN());
    EXPECT_TRUE(requireLevel(1));
    // A lower number means more rights: level 1 passes a check for level 2, while level 2 failed
    // the check for level 1 above.
    EXPECT_TRUE(requireLevel(2));
    DFLOGOUT();
    setWorkspace(nullptr);
}

}  // namespace
}  // namespace corvenzia::testing
