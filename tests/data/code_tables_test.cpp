// Code tables: DBTABGET, the DBTABCHK modes as the field rules and selection
// windows call them, DBLOOK over the chart of accounts, "dbtabd".
#include "platform/data/code_tables.h"

#include <gtest/gtest.h>

#include <optional>

#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/forms/lookups.h"
#include "platform/runtime/functions.h"
#include "platform/scripted/scripted_screen.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

// Member f comes first, and its constructor creates the empty dictionary tables and installs a
// workspace, so by the time SetUp runs putCodeEntry has tables to write to. The scripted screen
// takes the user's place: a test queues the answers with pick and reads back the events and
// messages.
struct CodeFixture : ::testing::Test {
    DataFolder f;
    ScriptedScreen screen;
    void SetUp() override {
        setScreen(&screen);
        putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Personale")}});
        putCodeEntry("TAB_GRUP", "G2", {{"GRU_DESCR", Value("Materiali")}});
        putCodeEntry("TAB_CENC", "A1", {{"CEN_DESCR", Value("Amministrazione")}});
        putCodeEntry("TAB_CENC", "PROD", {{"CEN_DESCR", Value("Produzione")}});
        putCodeEntry("TAB_COMM", "C2026", {{"COM_DESCR", Value("Commessa Comune")}});
        putCodeEntry("TAB_SERV", "S1", {{"SERV_DES", Value("Servizi generali")}});
        putCodeEntry("TAB_GEN", "0001",
                     {{"GEN_DRIVE", Value("A")},
                      {"GEN_FILENA", Value("COPIA.ZIP")},
                      {"GEN_RAGION", Value("Corvenzia S.r.l.")}});
    }
    // The installed screen is a member of the fixture, so the global pointer must be cleared
    // before the fixture is destroyed, or it would be left pointing at a dead object.
    void TearDown() override { setScreen(nullptr); }
};

}  // namespace

// Two kinds of failure are kept apart. An unknown code in a known table gives a value that EMPTY
// accepts, while an unknown field or a table outside the code tables gives none at all. Neither
// may put a message on the screen, as the last check shows.
TEST_F(CodeFixture, DbtabgetGivesTheFieldOrAnEmptyValue) {
    EXPECT_EQ(RTRIM(DBTABGET("TAB_GRUP", "G1", "GRU_DESCR").text()), "Personale");
    EXPECT_EQ(RTRIM(DBTABGET("TAB_GRUP", "G1   ", "GRU_DESCR").text()), "Personale");
    EXPECT_EQ(RTRIM(DBTABGET("TAB_GEN", "0001", "GEN_RAGION").text()), "Corvenzia S.r.l.");
    EXPECT_TRUE(EMPTY(DBTABGET("TAB_GRUP", "G9", "GRU_DESCR")));
    EXPECT_TRUE(EMPTY(DBTABGET("TAB_GRUP", "", "GRU_DESCR")));
    EXPECT_TRUE(EMPTY(DBTABGET("TAB_GRUP", "g1", "GRU_DESCR")));  // codes keep their case
    EXPECT_TRUE(DBTABGET("TAB_GRUP", "G1", "NO_FIELD").isNone());
    EXPECT_TRUE(DBTABGET("PIANO", "G1", "PIA_DESCR").isNone());  // not a code table
    EXPECT_EQ(DBTAB2ARR("TAB_GRUP").array()->size(), 2u);
    EXPECT_EQ(DBTAB2ARR("TAB_SERV").array()->size(), 1u);
    EXPECT_TRUE(screen.messages().empty());
}

TEST_F(CodeFixture, DbtabchkCasesOfEveryCaller) {
    struct Case {
        const char* caller;
        const char* mode;
        const char* table;
        std::string typed;
        // The outer optional says whether a choice list must open, the inner one what the user
        // does with it. An inner 1 takes the second row, an inner optional without a value closes
        // the list unanswered, and plain std::nullopt queues nothing.
        std::optional<std::optional<int>> pick;  // unset: no list expected
        bool result;
        std::string after;
    };
    // A code taken from the list comes back at its full width, here five characters, while a typed
    // code that is found stays as it was typed. Hence "G1" is left alone, but "G" followed by a
    // pick of row 0 gives "G1   ".
    const std::string G1 = "G1   ";
    const Case cases[] = {
        // mode "0": account and budget forms' grouping, budget cost centre, service.
        {"PIA_GRUPPO", "0", "TAB_GRUP", "G1", std::nullopt, true, "G1"},
        {"PIA_GRUPPO", "0", "TAB_GRUP", "", std::nullopt, true,
         ""},  // the form's required test follows
        {"BUD_GRUPPO", "0", "TAB_GRUP", "G9", std::optional<int>(1), true, "G2   "},
        {"BUD_CENCOS", "0", "TAB_CENC", "a1", std::optional<int>(), false,
         "a1"},  // typed as is: refused
        {"DET_SERV", "0", "TAB_SERV", "S1   ", std::nullopt, true, "S1   "},
        // mode "1": the registration form's grouping, cost centre and job order.
        {"DET_GRUPPO", "1", "TAB_GRUP", "G", std::optional<int>(0), true,
         G1},  // a prefix is not a code
        {"DET_CENCOS", "1", "TAB_CENC", "   ", std::nullopt, true, "   "},
        {"DET_CENCOS", "1", "TAB_CENC", "PROD", std::nullopt, true, "PROD"},
        {"DET_COMM", "1", "TAB_COMM", "C2026X", std::optional<int>(), false, "C2026X"},
        // mode "2": the selection windows' from/to fields.
        {"cGet13", "2", "TAB_CENC", "", std::nullopt, true, ""},
        {"cGet13", "2", "TAB_CENC", "A1", std::nullopt, true, "A1"},
        {"cGet15", "2", "TAB_COMM", "XX", std::optional<int>(0), true, "C2026     "},
        {"cGet17", "2", "TAB_SERV", "S2", std::optional<int>(), false, "S2"},
        {"cGet21", "2", "TAB_GRUP", "G12345", std::optional<int>(), false,
         "G12345"},  // wider than the code
    };
    for (const auto& c : cases) {
        Value buffer(c.typed);
        if (c.pick) screen.pick(*c.pick);
        // The screen keeps its events from one case to the next, so only those from this position
        // on belong to the present case.
        const size_t lists = screen.events().size();
        const bool ok = DBTABCHK(c.table, bufferBlock(buffer), c.mode);
        EXPECT_EQ(ok, c.result) << c.caller << " \"" << c.typed << "\"";
        EXPECT_EQ(buffer.text(), c.after) << c.caller << " \"" << c.typed << "\"";
        // A queued answer that no list consumed would be taken by the next case, so the queue must
        // be empty here.
        EXPECT_EQ(screen.pending(), 0u)
            << c.caller << ": a choice list was " << (c.pick ? "not " : "") << "shown";
        bool listed = false;
        for (size_t i = lists; i < screen.events().size(); ++i)
            listed |= screen.events()[i].kind == ScreenEvent::Kind::PickList;
        EXPECT_EQ(listed, c.pick.has_value()) << c.caller;
        // A refusal has to quote the text just as it was typed.
        if (!c.result) {
            EXPECT_NE(screen.lastMessage().find(c.typed), std::string::npos) << c.caller;
        }
    }
}

TEST_F(CodeFixture, DblookOverTheChartOfAccounts) {
    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(), l));
    for (const char* c : {"1000", "2000"}) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", c);
        FIELDPUT("PIA_DESCR", std::string("Conto ") + c);
        DFNET("unl");
    }
    LookupDescriptor d;
    d.field = "CONTO";
    d.mode = "0";

    d.key = "1000";
    EXPECT_TRUE(DBLOOK(d));
    EXPECT_EQ(RTRIM(FIELDGET("CONTO").text()), "1000");

    d.key = "";
    EXPECT_TRUE(DBLOOK(d));
    EXPECT_TRUE(DBEOF());  // nothing to take over

    // Codes compare whole, so the list opens, and row 1, counted from 0, is account 2000.
    d.key = "100";  // not an account, though "1000" begins with it
    screen.pick(1);
    EXPECT_TRUE(DBLOOK(d));
    EXPECT_EQ(RTRIM(FIELDGET("CONTO").text()), "2000");

    d.key = "3000";
    screen.pick(std::nullopt);
    EXPECT_FALSE(DBLOOK(d));
    DFCLOSE(l);
}

TEST_F(CodeFixture, DbcfgcloseClosesTheCodeTablesAndDbcfgopenReopensDbtabd) {
    // The result is dropped: the call is there so that TAB_GRUP is open before the close is
    // tested.
    DBTABGET("TAB_GRUP", "G1", "GRU_DESCR");
    EXPECT_NE(workspace().table("TAB_GRUP"), nullptr);
    EXPECT_TRUE(DBCFGCLOSE("dbtabd"));
    EXPECT_EQ(workspace().table("TAB_GRUP"), nullptr);
    EXPECT_TRUE(DBCFGOPEN("dbtabd"));
    EXPECT_NE(workspace().table("DBTABD"), nullptr);
    // The lookup after the reopening shows that TAB_GRUP can be used again although the close had
    // removed it from the workspace.
    EXPECT_EQ(RTRIM(DBTABGET("TAB_GRUP", "G2", "GRU_DESCR").text()), "Materiali");
}
