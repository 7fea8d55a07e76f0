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
    screen_.press("but0018")  // Ok: saved, and another insertion wanted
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

}  // namespace
