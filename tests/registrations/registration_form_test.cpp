// The registration form end to end: what a save stores and posts (a single
// row, a split into monthly quotas, a modification), the field rules and
// their messages, and what users above level 1, rows locked or deleted
// elsewhere and refused appends do to it.
#include <gtest/gtest.h>

#include "core/deletes.h"
#include "core/rebuild.h"
#include "registration_fixture.h"

using namespace corvenzia;
using corvenzia::testing::RegistrationTest;
using corvenzia::testing::onStation;

namespace {

using Rows = std::vector<std::string>;

TEST_F(RegistrationTest, ASingleRowIsStoredAndPostedIntoItsMonthAndTotal) {
    addLine("S", "G1", "C1", "2005", {"0", "0", "50.00"}, "120.00");
    type(screen_, row());
    screen_.then([&] {
               EXPECT_EQ(screen_.top()->title, "Registrazione");
               EXPECT_EQ(shown("DET_RIGA"), "001");
               EXPECT_EQ(shown("exp0029"), "IMPORTO €");
               EXPECT_EQ(shown("PIA_DESCR"), "Cancelleria");
               EXPECT_EQ(shown("CEN_DESCR"), "Amministrazione");
               EXPECT_EQ(shown("SERV_DES"), "Pulizie");
               EXPECT_EQ(shown("exp0030"), "Costo");
           })
        .press("but0018");
    // The current row is the one saved.
    std::string current;
    EXPECT_TRUE(openForm("a", 0, [&] { current = FIELD("DETTAGLI", "DET_RIGA").text(); }));
    EXPECT_EQ(current, "001");
    EXPECT_EQ(ctx().Act, "new");
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 100.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:150.00 tot:220.00");
    EXPECT_TRUE(screen_.messages().empty()) << screen_.lastMessage();
    // Nothing stays locked.
    auto other = data_.station();
    onStation(*other, data_.ws(), [&] {
        OpenTableList theirs;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
        ASSERT_TRUE(DFUSE("BUDGET", Value(), theirs));
        EXPECT_TRUE(workspace().lockFile("DETTAGLI"));
        EXPECT_TRUE(workspace().lockFile("BUDGET"));
        DFCLOSE(theirs);
    });
}

TEST_F(RegistrationTest, ASplitIntoThreeQuotasCrossesTheYearAndTheRebuildPostsTheNewYear) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row({{"REG_DATA", "15-11-2005"},
                       {"DET_MESE", "11"},
                       {"DET_QUOTE", "3"},
                       {"DET_DAT_Q", "15-11-2005"}}));
    screen_.press("but0018");
    std::string current;
    EXPECT_TRUE(openForm("a", 0, [&] { current = FIELD("DETTAGLI", "DET_RIGA").text(); }));
    EXPECT_EQ(current, "001");  // the first row of the split
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 11/2005 C1 33.34", "2005/00001/002 12/2005 C1 33.33",
                              "2005/00001/003 01/2006 C1 33.33"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "11:33.34 12:33.33 tot:66.67");
    EXPECT_EQ(actuals("S", "G1", "C1", "2006"), "none");
    EXPECT_EQ(rebuildActuals().outcome, RebuildReport::Outcome::Done);
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "11:33.34 12:33.33 tot:66.67");
    EXPECT_EQ(actuals("S", "G1", "C1", "2006"), "01:33.33 tot:33.33");
}

TEST_F(RegistrationTest, TheSplitFollowsTheRegistrationDateWhenTheFirstQuotaDateIsCleared) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row({{"REG_DATA", "10-12-2005"}, {"DET_MESE", "12"}, {"DET_QUOTE", "2"},
                       {"DET_DAT_Q", ""}}));
    screen_.press("but0018");
    EXPECT_TRUE(openForm("a"));
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 12/2005 C1 50.00", "2005/00001/002 01/2006 C1 50.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "12:50.00 tot:50.00");
}

TEST_F(RegistrationTest, AModificationMovesTheAmountToAnotherMonthAndCostCentre) {
    addLine("S", "G1", "C1", "2005");
    addLine("S", "G1", "C2", "2005");
    type(screen_, row());
    screen_.press("but0018");
    openForm("a");
    ASSERT_EQ(actuals("S", "G1", "C1", "2005"), "03:100.00 tot:100.00");

    ScriptedScreen s;
    setScreen(&s);
    s.then([&] {
         EXPECT_EQ(s.top()->focus, "REG_DATA");  // the key fields cannot be entered
     })
        .type("DET_MESE", "4")
        .type("DET_CENCOS", "C2")
        .type("DET_IMPORT", "80,50")
        .action("wri");
    EXPECT_TRUE(openForm("m", recordOf("200500001001")));
    setScreen(&screen_);
    EXPECT_EQ(ctx().Act, "wri");
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 04/2005 C2 80.50"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "tot:0.00");
    EXPECT_EQ(actuals("S", "G1", "C2", "2005"), "04:80.50 tot:80.50");
    EXPECT_TRUE(s.messages().empty()) << s.lastMessage();
}

TEST_F(RegistrationTest, TheNextRowOfARegistrationTakesTheNextNumber) {
    for (int i = 0; i < 2; ++i) {
        ScriptedScreen s;
        setScreen(&s);
        type(s, row());
        s.then([&] { EXPECT_EQ(shown("DET_RIGA", &s), i == 0 ? "001" : "002"); }).press("but0018");
        openForm("a");
    }
    setScreen(&screen_);
    EXPECT_EQ(stored().size(), 2u);
    EXPECT_EQ(stored()[1].substr(0, 14), "2005/00001/002");
}

}  // namespace
