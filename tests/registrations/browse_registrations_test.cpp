// The browse "Registrazioni": debit, credit and balance by type with their
// totals, the level-1 rule, the insertion chain, the totals after a split and
// after a modification, and the delete that takes a row out of the actuals.
#include <gtest/gtest.h>

#include "platform/forms/messages.h"
#include "registrations/browse_fixture.h"

using namespace corvenzia;
using corvenzia::testing::onStation;
using corvenzia::testing::Reg;
using corvenzia::testing::RegistrationBrowseTest;

namespace {

// Tests queue their steps on screen_ first and then call browse(): the lambdas given to then() run
// while DETBrwsExe is handling its window, so what they read is the state of the open browse.
// Expectations after browse() see what is left once it has ended.
class Registrations : public RegistrationBrowseTest {
  protected:
    // The result of DETBrwsExe is dropped here. A test that needs it calls DETBrwsExe directly, as
    // the Esc test at the end does.
    void browse() {
        run([] { return DETBrwsExe(); });
    }
};

// The type label and the debit/credit split follow different rules. A row that is not R is
// labelled COSTI, yet the blank type adds to neither DARE nor AVERE. DARE is 100.00 + 50.00, AVERE
// is 150.00 and their difference gives SALDO 0.00, while IMPORTO adds up all four rows: 150.00 +
// 100.00 + 50.00 + 10.00 = 310.00.
TEST_F(Registrations, ShowsDebitCreditAndBalanceByTypeWithTheirTotals) {
    put({.tipo = "R", .import = "150.00"});
    put({.tipo = "S", .import = "100.00"});
    put({.tipo = "X", .import = "50.00"});
    put({.tipo = " ", .import = "10.00"});
    screen_.then([&] {
        EXPECT_EQ(screen_.top()->title, "Registrazioni");
        EXPECT_EQ(column("TIPO"), (std::vector<std::string>{"RICAVI", "COSTI", "COSTI", "COSTI"}));
        EXPECT_EQ(column("DARE"), (std::vector<std::string>{"0.00", "100.00", "50.00", "0.00"}));
        EXPECT_EQ(column("AVERE"), (std::vector<std::string>{"150.00", "0.00", "0.00", "0.00"}));
        EXPECT_EQ(column("SALDO"),
                  (std::vector<std::string>{"(150.00)", "100.00", "50.00", "0.00"}));
        EXPECT_EQ(column("IMPORTO"),
                  (std::vector<std::string>{"150.00", "100.00", "50.00", "10.00"}));
        EXPECT_EQ(totals(), "DARE=150.00 AVERE=150.00 SALDO=0.00 IMPORTO=310.00");
    });
    browse();
}

// Capital S and X are debit and capital R is credit; lower case, Q, blank and the accented letter
// are neither. DARE is therefore 100.10 + 20.05 - 30.00 = 90.15, AVERE 150.00 and SALDO -59.85,
// shown in parentheses. IMPORTO takes the nine live rows whatever their type, negative one
// included: 268.15.
TEST_F(Registrations, TotalsCountOnlyLiveRowsAndOnlyTheTypesThatAreDebitOrCredit) {
    for (auto [tipo, import] : {std::pair{"S", "100.10"},
                                {"s", "7.00"},
                                {"X", "20.05"},
                                {"R", "150.00"},
                                {"r", "3.00"},
                                {"Q", "11.00"},
                                {" ", "5.00"},
                                {"È", "2.00"},
                                {"S", "-30.00"}})
        put({.tipo = tipo, .import = import});
    // put returns the record number, which is needed below to go back to this row and delete it.
    // If the deleted row still counted, AVERE would be 1,149.00.
    const long gone = put({.tipo = "R", .import = "999.00"});
    OpenTableList list;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list));
    DBGOTO(gone);
    // The deletion is made under a record lock, released again before the table is closed, so the
    // browse opens with no lock left over.
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");
    DFCLOSE(list);
    screen_.then(
        [&] { EXPECT_EQ(totals(), "DARE=90.15 AVERE=150.00 SALDO=(59.85) IMPORTO=268.15"); });
    browse();
}

TEST_F(Registrations, ColumnsComeInTheirOrderAndLargeAmountsAreGrouped) {
    put({.tipo = "R", .import = "1234567.5", .mese = "03", .cencos = "SEDE", .descr = "Vendita"});
    screen_.then([&] {
        std::vector<std::string> headers;
        for (const auto& c : screen_.top()->grid->columns) headers.push_back(c.header);
        EXPECT_EQ(headers, (std::vector<std::string>{"ANNO", "N.", "RIGA", "DATA REG.", "COMP.",
                                                     "MESE", "TIPO", "CONTO", "GRUPPO",
                                                     "C.DI COSTO", "COMMESSA", "SERV.", "DARE",
                                                     "AVERE", "SALDO", "DESCRIZIONE", "IMPORTO"}));
        // The row is compared as one string with the cells joined by a bar. An empty date shows as
        // its bare separators, empty codes as nothing, and a credit as 0.00 in DARE, the amount in
        // AVERE and the same amount in parentheses in SALDO.
        EXPECT_EQ(grid(), (std::vector<std::string>{
                              "2026|00001|001|-  -|2026|03|RICAVI||G1|SEDE|||0.00|1,234,567.50|"
                              "(1,234,567.50)|Vendita|1,234,567.50"}));
        EXPECT_EQ(totals(),
                  "DARE=0.00 AVERE=1,234,567.50 SALDO=(1,234,567.50) IMPORTO=1,234,567.50");
    });
    browse();
}

// The table is opened once per level and the state of each menu entry is read from the open
// window. Entry 1 is the heading and stays usable at both levels, and Z1 stays hidden at both.
TEST_F(Registrations, InsertAndDeleteNeedLevelOneWhileModifyAndSearchDoNot) {
    put({.import = "5"});
    struct Case {
        int level;
        MenuState insert, modify, del, search;
    };
    for (const Case c :
         {Case{1, MenuState::Usable, MenuState::Usable, MenuState::Usable, MenuState::Usable},
          Case{2, MenuState::Disabled, MenuState::Usable, MenuState::Disabled,
               MenuState::Usable}}) {
        SCOPED_TRACE(c.level);
        // The level has to be set before browse() runs, because the states are read from the
        // window that this call opens.
        level_ = c.level;
        screen_.then([&] {
            EXPECT_EQ(menuState("1"), MenuState::Usable);
            EXPECT_EQ(menuState("11"), c.insert);
            EXPECT_EQ(menuState("12"), c.modify);
            EXPECT_EQ(menuState("13"), c.del);
            EXPECT_EQ(menuState("14"), c.search);
            EXPECT_EQ(menuState("Z1"), MenuState::Hidden);
        });
        browse();
    }
    // Level 2: the action codes of the refused entries do nothing either.
    screen_.action("anr").action("ecr").then([&] {
        // An action code could reach the command without going through its disabled menu entry. No
        // message and one live row show that neither the insertion nor the deletion started.
        EXPECT_TRUE(screen_.messages().empty());
        EXPECT_EQ(liveRows(), 1);
    });
    // level_ still holds 2 from the last pass of the loop, and this opening depends on it.
    browse();
}

// With no row to work on, modify and delete answer with their own standard message and still leave
// their action code in ctx().Act. Insertion is the one command that works here, so it comes last
// in the script.
TEST_F(Registrations, OnAnEmptyTableModifyAndDeleteSaySoAndTheHeadingToo) {
    FakeForm form;
    installForm(form);
    screen_.choose("12")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1001));
            EXPECT_EQ(ctx().Act, "mcr");
        })
        .choose("13")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1002));
            EXPECT_EQ(ctx().Act, "ecr");
        })
        .choose("1")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1005)); })
        .choose("11")  // the form opens and is left
        .then([&] { EXPECT_EQ(ctx().Act, "rep"); });
    browse();
    // One entry, for the insertion: the refused modification did not open the form.
    EXPECT_EQ(form.opened, (std::vector<std::string>{"a"}));
    // An empty list of defaults means that the refused deletion did not ask its question either.
    EXPECT_TRUE(screen_.defaults.empty());
}

// The budget line starts with the 100.00 of the S row already in it, so the deletion has to bring
// it to 0.00. The first round answers No and must change nothing; the second answers Yes and must
// change the grid, the totals and the budget line together.
TEST_F(Registrations, DeleteAsksWithNoAsDefaultAndYesTakesTheRowOutOfActualsAndTotals) {
    putLine("S", "C1", "2026", 2, "100.00");
    put({.tipo = "R", .import = "40.00"});
    put({.tipo = "S", .import = "100.00", .mese = "03"});
    // Grid rows are counted from 0, so this selects the S row, put second.
    screen_.moveTo(1)
        .choose("13")
        .answerYes(false)
        .then([&] {
            EXPECT_EQ(liveRows(), 2);
            EXPECT_EQ(totals(), "DARE=100.00 AVERE=40.00 SALDO=60.00 IMPORTO=140.00");
        })
        .choose("13")
        .answerYes(true)
        .then([&] {
            EXPECT_EQ(liveRows(), 1);
            EXPECT_EQ(lineTotal("S", "C1", "2026"), "0.00");
            EXPECT_EQ(column("IMPORTO"), (std::vector<std::string>{"40.00"}));
            EXPECT_EQ(totals(), "DARE=0.00 AVERE=40.00 SALDO=(40.00) IMPORTO=40.00");
        });
    browse();
    // One entry for each question, and false stands for No as the preselected answer.
    EXPECT_EQ(screen_.defaults, (std::vector<bool>{false, false}));
    const auto& ev = screen_.events();
    // The questions are counted because the loop alone would also pass if none had been recorded.
    int questions = 0;
    for (const auto& e : ev)
        if (e.kind == ScreenEvent::Kind::Question) {
            ++questions;
            EXPECT_EQ(e.lines, messageLines(DFSTDMSG(1000)));
        }
    EXPECT_EQ(questions, 2);
}

// The other workstation has its own workspace on the same folder. The browse has to pick up its
// changes when the grid is redrawn, and must notice a row deleted between its own question and the
// answer.
TEST_F(Registrations, TotalsFollowWhatAnotherWorkstationAddsChangesAndDeletes) {
    put({.tipo = "S", .import = "75.00"});
    auto other = data_.station();
    auto there = [&](const std::function<void()>& f) { onStation(*other, data_.ws(), f); };
    // Opens the table in the other workspace, locks the record, applies f, commits, then unlocks
    // and closes, so that the browse meets no lock afterwards. A failed ASSERT in here leaves the
    // inner lambda, not the whole test.
    auto change = [&](long recno, const std::function<void()>& f) {
        there([&] {
            OpenTableList l;
            ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
            DBGOTO(recno);
            ASSERT_TRUE(DFNET("rec"));
            f();
            DBCOMMIT();
            DFNET("unl");
            DFCLOSE(l);
        });
    };
    screen_
        .then([&] {
            EXPECT_EQ(totals(), "DARE=75.00 AVERE=0.00 SALDO=75.00 IMPORTO=75.00");
            // put works in whichever workspace is current, so inside there() these two rows are
            // added by the other workstation. They become records 2 and 3.
            there([&] {
                put({.tipo = "S", .import = "40.00"});
                put({.tipo = "R", .import = "50.00"});
            });
            change(1, [] { FIELDPUT("DET_IMPORT", Value(*Decimal::parse("90.00"))); });
        })
        .moveTo(0)  // the grid is drawn again
        .then([&] {
            EXPECT_EQ(column("IMPORTO"), (std::vector<std::string>{"90.00", "40.00", "50.00"}));
            // DARE is 90.00 + 40.00, the changed row plus an added one; AVERE is the added 50.00.
            EXPECT_EQ(totals(), "DARE=130.00 AVERE=50.00 SALDO=80.00 IMPORTO=180.00");
        })
        .moveTo(1)
        .choose("13")
        .then([&] { change(2, [] { DBDELETE(); }); })  // while the question waits
        .answerYes(true)
        .then([&] {
            // The 40.00 row selected here had already been deleted when Yes arrived, so this
            // browse refuses its own deletion and says so. It still drops the row from the grid
            // and takes it out of the totals once: 130.00 - 40.00 = 90.00.
            EXPECT_EQ(screen_.lastMessage(),
                      "Il record è già stato cancellato da un'altra postazione//La cancellazione "
                      "non è stata eseguita");
            EXPECT_EQ(column("IMPORTO"), (std::vector<std::string>{"90.00", "50.00"}));
            EXPECT_EQ(totals(), "DARE=90.00 AVERE=50.00 SALDO=40.00 IMPORTO=140.00");
        });
    browse();
}

// Each opening of the fake form takes the next entry of adds and of acts. The action "new" makes
// the browse open the form again, and "esc" ends the chain.
TEST_F(Registrations, AnInsertSavedWithNewOpensTheFormAgainUntilItIsLeft) {
    put({.tipo = "S", .import = "10.00"});
    FakeForm form;
    // The third list is empty because the third opening is abandoned and adds nothing.
    form.adds = {{{.tipo = "R", .import = "25.00"}}, {{.tipo = "S", .import = "7.00"}}, {}};
    form.acts = {"new", "new", "esc"};
    installForm(form);
    screen_.choose("11").then([&] {
        // After the chain the browse is back to its own action, not to the form's last "esc".
        EXPECT_EQ(ctx().Act, "rep");
        EXPECT_EQ(column("IMPORTO"), (std::vector<std::string>{"10.00", "25.00", "7.00"}));
        // The last row appended stays the current record, even though an abandoned opening
        // followed it.
        EXPECT_EQ(FIELD("DETTAGLI", "DET_IMPORT").number().toString(2), "7.00");
        EXPECT_EQ(totals(), "DARE=17.00 AVERE=25.00 SALDO=(8.00) IMPORTO=42.00");
    });
    browse();
    EXPECT_EQ(form.opened, (std::vector<std::string>{"a", "a", "a"}));
}

// A single save appends three records here, one of them in the next year. Adding just the current
// row to the totals would give 33.34 instead of 100.00. The rows name no type, and the default one
// counts as debit.
TEST_F(Registrations, EveryQuotaRowOfASavedSplitCountsInTheTotals) {
    FakeForm form;
    form.adds = {{{.import = "33.34", .mese = "11"},
                  {.import = "33.33", .mese = "12"},
                  {.import = "33.33", .mese = "01", .anno = "2027"}}};
    form.acts = {"wri"};
    installForm(form);
    screen_.choose("11").then([&] {
        EXPECT_EQ(column("IMPORTO").size(), 3u);
        EXPECT_EQ(totals(), "DARE=100.00 AVERE=0.00 SALDO=100.00 IMPORTO=100.00");
    });
    browse();
}

// If a confirmed form were taken as proof of a new row, the 30.00 already in the grid would be
// added a second time and the totals would show 60.00.
TEST_F(Registrations, AConfirmedInsertWhoseAppendWasRefusedLeavesTheTotalsAsTheyWere) {
    put({.tipo = "S", .import = "30.00"});
    FakeForm form;
    form.adds = {{}};  // confirmed, nothing appended: the browse's row stays current
    form.acts = {"wri"};
    installForm(form);
    screen_.choose("11").then([&] {
        EXPECT_EQ(column("IMPORTO"), (std::vector<std::string>{"30.00"}));
        EXPECT_EQ(totals(), "DARE=30.00 AVERE=0.00 SALDO=30.00 IMPORTO=30.00");
    });
    browse();
}

// The first opening ends with "esc" and must leave 20.00 in place. The second ends with "wri", and
// the totals must swap the old amount for the new one: 75.00, not 95.00.
TEST_F(Registrations, AModificationMovesTheTotalsAndAnAbandonedOneLeavesThem) {
    put({.tipo = "R", .import = "20.00"});
    FakeForm form;
    form.acts = {"esc", "wri"};
    form.amount = "75.00";
    installForm(form);
    screen_.choose("12")
        .then([&] {
            EXPECT_EQ(ctx().Act, "rep");
            EXPECT_EQ(totals(), "DARE=0.00 AVERE=20.00 SALDO=(20.00) IMPORTO=20.00");
        })
        .choose("12")
        .then([&] {
            EXPECT_EQ(column("AVERE"), (std::vector<std::string>{"75.00"}));
            EXPECT_EQ(totals(), "DARE=0.00 AVERE=75.00 SALDO=(75.00) IMPORTO=75.00");
        });
    browse();
    EXPECT_EQ(form.opened, (std::vector<std::string>{"m", "m"}));
}

// Even values of i make debit rows and odd ones credit rows, 750 of each. The grid loads a page
// while the totals cover the whole table, so the two are checked separately.
TEST_F(Registrations, ALargeTableShowsOnePageAndScrollsToItsLastRowWithEveryRowInTheTotals) {
    OpenTableList list;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list));
    for (int i = 0; i < 1500; ++i) put({.tipo = i % 2 ? "R" : "S", .import = "1.00"});
    DBGOTOP();
    screen_
        .then([&] {
            const auto rows = column("N.");
            ASSERT_FALSE(rows.empty());
            // The limit just has to lie far below 1500: it shows that the grid did not load every
            // row.
            EXPECT_LT(rows.size(), 60u);
            EXPECT_EQ(rows.front(), "00001");
            EXPECT_EQ(totals(), "DARE=750.00 AVERE=750.00 SALDO=0.00 IMPORTO=1,500.00");
        })
        .moveTo(kGridBottom)
        .then([&] {
            EXPECT_EQ(column("N.").back(), "01500");
            // Scrolling to the bottom also moves the table's own cursor, not just the rows on
            // show.
            EXPECT_EQ(FIELD("DETTAGLI", "REG_NUMERO").text(), "01500");
        });
    browse();
    DFCLOSE(list);
}

TEST_F(Registrations, ReopeningReusesTheWindowAndANestedCallDoesNothing) {
    put({.import = "1.00"});
    // Starts as true, so that the false expected below proves both that the step ran and that the
    // inner call was refused.
    bool nested = true;
    screen_.then([&] { nested = DETBrwsExe(); });
    browse();
    EXPECT_FALSE(nested);
    screen_.then([&] {
        // A window filled a second time on reopening would show twice as many columns and menu
        // entries.
        EXPECT_EQ(screen_.top()->grid->columns.size(), 17u);
        EXPECT_EQ(screen_.top()->menu.size(), 6u);
    });
    browse();
}

TEST_F(Registrations, EscClosesTheBrowseAndItsTables) {
    screen_.action("esc");
    EXPECT_TRUE(DETBrwsExe());
    // A null pointer means that the table is no longer open in this workspace.
    EXPECT_EQ(workspace().table("DETTAGLI"), nullptr);
    EXPECT_EQ(workspace().table("PIANO"), nullptr);
}

}  // namespace
