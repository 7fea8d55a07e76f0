// Debit and credit of a registration row, the next digit code, the grouping
// count and the budget look-up.
#include "core/shared_functions.h"

#include "core_fixture.h"
#include "platform/data/code_tables.h"

namespace corvenzia::testing {
namespace {

// Pins down the small functions shared by the forms: the debit and credit split, code increment,
// month look-up, grouping count and budget look-up. The cases with tables run on CoreTest, which
// supplies the working folder, while the pure ones need no fixture. Most cases sit at the edges,
// such as unknown types, blank codes and months outside 01 to 12.
TEST_F(CoreTest, DebitAndCreditFollowTheType) {
    struct Case {
        const char* tipo;
        const char* import;
        const char* dare;
        const char* avere;
    };
    // S and X go to debit and R to credit; a blank or unknown type gives zero on both sides. The
    // sign is kept, so -20.50 stays a negative debit and does not become a credit.
    const Case cases[] = {
        {"S", "150.00", "150", "0"}, {"R", "150.00", "0", "150"}, {"X", "150.00", "150", "0"},
        {" ", "150.00", "0", "0"},   {"Q", "150.00", "0", "0"},   {"S", "-20.50", "-20.5", "0"},
    };
    openDettagli();
    for (const Case& c : cases) {
        Row r;
        r.tipo = c.tipo;
        r.import = c.import;
        putRow(r);
        openBudget();  // another table selected: the functions read DETTAGLI all the same
        EXPECT_EQ(FLAG_DARE(), dec(c.dare)) << c.tipo;
        EXPECT_EQ(FLAG_AVERE(), dec(c.avere)) << c.tipo;
        const DebitCredit both = FLAG_DARE_AVERE();
        EXPECT_EQ(both.dare, dec(c.dare)) << c.tipo;
        EXPECT_EQ(both.avere, dec(c.avere)) << c.tipo;
    }
}

// The result keeps the input's length: 009 becomes 010, and 99 gives ** because 100 would not fit.
// Blanks count as zero, and an empty code stays empty.
TEST(SharedFunctions, NextCodeKeepsItsWidth) {
    const std::pair<const char*, const char*> cases[] = {
        {"01", "02"},     {"09", "10"}, {"12", "13"}, {"009", "010"},
        {"2005", "2006"}, {"99", "**"}, {"  ", "01"}, {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(MYCHRINC(in), out) << '"' << in << '"';
}

TEST(SharedFunctions, MonthColumnOfACompetenceMonth) {
    EXPECT_EQ(competenceMonth("01"), 0);
    EXPECT_EQ(competenceMonth("12"), 11);
    // Exactly two digits are required, so a month padded with a blank is rejected like one out of
    // range.
    for (const char* other : {"13", "00", "  ", "", "1 ", " 1"})
        EXPECT_EQ(competenceMonth(other), -1) << other;
    EXPECT_EQ(actualColumn(4), "CON_MAG");
    EXPECT_EQ(budgetColumn(8), "BUD_SET");
    Actuals a;
    a.add("05", dec("120.00"));
    a.add("13", dec("1.00"));
    EXPECT_EQ(a.month[4], dec("120"));
    // 120.00 for May plus 1.00 for month 13, which enters the total only.
    EXPECT_EQ(a.total, dec("121"));
}

TEST_F(CoreTest, GroupingCountIsTheEntriesPlusTwenty) {
    EXPECT_EQ(N_RIGHE(), 20);
    for (const char* code : {"G1", "G2", "G3", "G4", "G5", "G6", "G7"})
        ASSERT_TRUE(
            putCodeEntry("TAB_GRUP", code, {{"GRU_DESCR", Value(std::string("Gruppo ") + code)}}));
    EXPECT_EQ(N_RIGHE(), 27);
}

TEST_F(CoreTest, BudgetOfAMonthFromTheFirstLineWithThatKey) {
    // Key parts are padded to their field widths, as the look-up expects them.
    const std::string cen = key("C1", 15), tip = "S", gru = key("G1", 5);
    EXPECT_EQ(BUDGET(cen, tip, gru, "01"), Decimal()) << "BUDGET not open";
    addLine("S", "G1", "C1", "2026");  // BUD_GEN 1000
    openBudget();
    EXPECT_EQ(BUDGET(cen, tip, gru, "01"), dec("1000"));
    EXPECT_EQ(BUDGET(cen, tip, gru, "02"), Decimal());
    EXPECT_EQ(BUDGET(cen, tip, gru, "13"), Decimal());
    EXPECT_EQ(BUDGET(cen, tip, gru, ""), Decimal());
    EXPECT_EQ(BUDGET(key("C7", 15), tip, gru, "01"), Decimal());
}

}  // namespace
}  // namespace corvenzia::testing
