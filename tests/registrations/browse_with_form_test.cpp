// The browse "Registrazioni" with the registration form itself: a
// registration split into three monthly quotas, saved with the form's Ok
// button, puts all three rows into the grid and the totals, and the form
// opens again for the next registration until it is left with Esc.
#include <gtest/gtest.h>

#include "registrations/registration_browses.h"
#include "registrations/registration_fixture.h"

using namespace corvenzia;
using corvenzia::testing::RegistrationTest;

namespace {

class BrowseWithForm : public RegistrationTest {
  protected:
    std::string totals() const {
        std::string out;
        const WindowView* w = screen_.top();
        if (!w || !w->grid) return "(no grid)";
        for (const auto& c : w->grid->columns)
            if (c.totalled) {
                std::string t = ALLTRIM(c.total);
                if (!t.empty() && t[0] == '(') t = "(" + ALLTRIM(t.substr(1));
                out += (out.empty() ? "" : " ") + c.header + "=" + t;
            }
        return out;
    }
};

TEST_F(BrowseWithForm, EveryQuotaOfASplitSavedFromTheBrowseCountsInTheTotals) {
    addLine("S", "G1", "C1", "2005");
    std::string totalsAfter;
    std::size_t rowsAfter = 0;
    std::string titleOfReopened;
    screen_.choose("11");
    type(screen_, row({{"REG_DATA", "15-11-2005"},
                       {"DET_MESE", "11"},
                       {"DET_QUOTE", "3"},
                       {"DET_DAT_Q", "15-11-2005"}}));
    screen_
        .press("but0018")  // Ok: saved, and another insertion wanted
        .then([&] { titleOfReopened = screen_.top()->title; })
        .action("esc")  // the next insertion is left
        .then([&] {
            totalsAfter = totals();
            rowsAfter = screen_.top()->grid->rows.size();
        })
        .action("esc");
    EXPECT_TRUE(DETBrwsExe());
    EXPECT_NE(titleOfReopened, "Registrazioni");  // the form, open again
    EXPECT_EQ(rowsAfter, 3u);
    EXPECT_EQ(totalsAfter, "DARE=100.00 AVERE=0.00 SALDO=100.00 IMPORTO=100.00");
    EXPECT_EQ(ctx().Act, "esc");
}

TEST_F(BrowseWithForm, AUserAboveLevelOneOpensTheFormToModifyAndTheTotalsStayAsTheyWere) {
    addLine("S", "G1", "C1", "2005");
    screen_.choose("11");
    type(screen_, row());
    screen_.action("wri").action("esc");  // saved with the hidden write entry: no new insertion
    EXPECT_TRUE(DETBrwsExe());
    ASSERT_EQ(ctx().Act, "esc");

    level_ = 2;
    std::string before, formTitle, after;
    screen_.then([&] { before = totals(); })
        .choose("12")
        .then([&] { formTitle = screen_.top()->title; })
        .action("esc")
        .then([&] { after = totals(); })
        .action("esc");
    EXPECT_TRUE(DETBrwsExe());
    EXPECT_EQ(formTitle, "Registrazione");
    EXPECT_EQ(before, "DARE=100.00 AVERE=0.00 SALDO=100.00 IMPORTO=100.00");
    EXPECT_EQ(after, before);
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:100.00 tot:100.00");
}

}  // namespace
