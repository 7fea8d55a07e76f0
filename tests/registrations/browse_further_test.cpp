// The two registration browses no menu reaches: "Visualizzazione
// registrazioni" with its actions at every level and MyBrowse that opens it,
// and the read-only "Partitario Clienti/Fornitori" keyed on the cost centre of
// the current budget line.
#include <gtest/gtest.h>

#include "platform/forms/messages.h"
#include "registrations/browse_fixture.h"

using namespace corvenzia;
using corvenzia::testing::Reg;
using corvenzia::testing::RegistrationBrowseTest;

namespace {

// Each test queues its script on the screen first; the steps and the checks inside them run only
// once a browse is started and drives the screen.
class Viewing : public RegistrationBrowseTest {};

TEST_F(Viewing, SevenColumnsWithTheAmountTotalZeroBlankAndNegativeWithItsSign) {
    put({.import = "12.50", .cencos = "SEDE", .descr = "Cancelleria"});
    put({.import = "0"});
    put({.tipo = "R", .import = "-3.00"});
    screen_.then([&] {
        EXPECT_EQ(screen_.top()->title, "Visualizzazione registrazioni");
        std::vector<std::string> headers;
        for (const auto& c : screen_.top()->grid->columns) headers.push_back(c.header);
        EXPECT_EQ(headers, (std::vector<std::string>{"ANNO", "N.", "DATA REG.", "DESCRIZIONE",
                                                     "CONTO", "IMPORTO", "CENTRO DI COSTO"}));
        // The row without an amount shows an empty cell, not 0,00, and the negative one carries a
        // minus sign; the total is 12.50 + 0 - 3.00 = 9,50.
        EXPECT_EQ(column("IMPORTO"), (std::vector<std::string>{"12,50", "", "-3,00"}));
        EXPECT_EQ(column("CENTRO DI COSTO"), (std::vector<std::string>{"SEDE", "C1", "C1"}));
        EXPECT_EQ(totals(), "IMPORTO=9,50");
    });
    // The script closes no window, so the browse ends by ScriptExhausted, which run swallows.
    // Tests that check a browse's return value call it directly and end their script with "esc".
    run([] { return DETBrw3Exe(); });
}

TEST_F(Viewing, AUserAboveLevelOneMayInsertModifyAndDelete) {
    level_ = 3;
    // The budget line starts with the same 8.00 as the only registration, so deleting that row
    // must bring CON_TOT down to exactly zero.
    putLine("S", "C1", "2026", 0, "8.00");
    put({.import = "8.00"});
    // With acts left empty, each opening of the form leaves "esc" and writes nothing. Insert and
    // modify therefore only record their modes, and the deletion alone changes the tables.
    FakeForm form;
    installForm(form);
    screen_
        .then([&] {
            for (const char* id : {"1", "11", "12", "13", "14"})
                EXPECT_EQ(menuState(id), MenuState::Usable) << id;
        })
        .choose("11")
        .choose("12")
        .choose("13")
        .answerYes()
        .then([&] {
            EXPECT_EQ(liveRows(), 0);
            // lineTotal gives an empty string when the line is missing, so "0.00" shows that the
            // line is still there with 8.00 taken off.
            EXPECT_EQ(lineTotal("S", "C1", "2026"), "0.00");
            EXPECT_EQ(totals(), "IMPORTO=");
        });
    run([] { return DETBrw3Exe(); });
    EXPECT_EQ(form.opened, (std::vector<std::string>{"a", "m"}));
    // A single question was asked, by the deletion, and its default answer was no.
    EXPECT_EQ(screen_.defaults, (std::vector<bool>{false}));
}

TEST_F(Viewing, OnAnEmptyTableModifyAndDeleteSaySo) {
    screen_.choose("12")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1001)); })
        .choose("13")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1002)); });
    run([] { return DETBrw3Exe(); });
}

TEST_F(Viewing, MyBrowseGivesTheCallerItsRowBack) {
    put({.import = "1"});
    const long second = put({.import = "2"});
    put({.import = "3"});
    OpenTableList list;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list));
    DBGOTO(second);
    // The check inside the script proves that the browse really left the caller's row; without it,
    // the restored position checked below could hold just because nothing had moved.
    screen_.moveTo(2).then([&] { EXPECT_NE(RECNO(), second); }).action("esc");
    EXPECT_TRUE(MyBrowse());
    EXPECT_EQ(WITH_AREA("DETTAGLI", [] { return RECNO(); }), second);
    EXPECT_NE(workspace().table("DETTAGLI"), nullptr);  // the caller's table stays open
    DFCLOSE(list);
}

TEST_F(Viewing, MyBrowseWithoutAnOpenTableOpensItsOwnAndClosesIt) {
    put({.import = "1"});
    screen_.then([&] { EXPECT_EQ(column("IMPORTO"), (std::vector<std::string>{"1,00"})); })
        .action("esc");
    EXPECT_TRUE(MyBrowse());
    EXPECT_TRUE(screen_.messages().empty());
    // put closes the table it opens, so DETTAGLI was closed before the call and must be closed
    // again after it.
    EXPECT_EQ(workspace().table("DETTAGLI"), nullptr);
}

class Ledger : public RegistrationBrowseTest {
  protected:
    // BUDGET open as a budget window around the ledger holds it, on the line
    // of cost centre `cencos`.
    void budgetOn(const std::string& cencos) {
        ASSERT_TRUE(DFUSE("BUDGET", Value(), list_));
        ASSERT_TRUE(DFS(1, Value(cencos)));
    }
    // Closes the test's own BUDGET before the base class closes all tables and takes the screen
    // away.
    void TearDown() override {
        DFCLOSE(list_);
        RegistrationBrowseTest::TearDown();
    }
    OpenTableList list_;
};

TEST_F(Ledger, ShowsTheRowsOfTheCurrentBudgetLinesCostCentreReadOnly) {
    putLine("S", "SEDE", "2026", 0, "0");
    putLine("S", "FILIALE", "2026", 0, "0");
    put({.import = "10.00", .cencos = "SEDE", .descr = "uno"});
    put({.import = "99.00", .cencos = "FILIALE", .descr = "altro"});
    put({.import = "5.00", .cencos = "SEDE", .descr = "due"});
    budgetOn("SEDE");
    screen_
        .then([&] {
            EXPECT_EQ(screen_.top()->title, "Partitario Clienti/Fornitori");
            // The FILIALE row took number 00002, hence the gap between the two SEDE rows. The date
            // is blank because write never fills REG_DATA.
            EXPECT_EQ(grid(), (std::vector<std::string>{"2026|00001|-  -|uno|10,00",
                                                        "2026|00003|-  -|due|5,00"}));
            EXPECT_EQ(totals(), "IMPORTO=15,00");
            ASSERT_EQ(screen_.top()->menu.size(), 1u);
            EXPECT_EQ(screen_.top()->menu[0].id, "Z1");
        })
        .action("anr")
        .action("ecr")
        .action("mcr")
        .then([&] {
            // None of the three actions may add, remove or report anything: all three rows remain,
            // including the FILIALE one outside the ledger.
            EXPECT_EQ(liveRows(), 3);
            EXPECT_TRUE(screen_.messages().empty());
        })
        .action("esc");
    EXPECT_TRUE(DETBrwExe());
    // BUDGET belongs to the caller and stays open, while the ledger closes the DETTAGLI it opened
    // itself.
    EXPECT_NE(workspace().table("BUDGET"), nullptr);
    EXPECT_EQ(workspace().table("DETTAGLI"), nullptr);
}

TEST_F(Ledger, WithoutABudgetLineAroundItSaysSoAndDoesNotOpen) {
    put({.import = "10.00"});
    EXPECT_FALSE(DETBrwExe());
    EXPECT_NE(screen_.lastMessage().find("Nessuna riga di budget corrente"), std::string::npos)
        << screen_.lastMessage();
    EXPECT_EQ(workspace().table("DETTAGLI"), nullptr);
    EXPECT_EQ(screen_.windows().size(), 0u);
}

TEST_F(Ledger, ACallersOwnKeyNeedsNoBudgetLine) {
    put({.import = "10.00", .cencos = "SEDE"});
    put({.import = "20.00", .cencos = "FILIALE"});
    screen_.then([&] { EXPECT_EQ(totals(), "IMPORTO=20,00"); }).action("esc");
    // BUDGET is never opened here; the key comes from the function passed in, so only the FILIALE
    // row's 20.00 is totalled, out of 30.00 in the table.
    EXPECT_TRUE(DETBrwExe(Value(2), [] { return Value("FILIALE"); }));
}

}  // namespace
