// The two budget income statements on a small fixture: four budget lines over
// two cost centres, every cell computed by hand for January alone and for
// January and February; two prints in one run; the page around them.
#include <gtest/gtest.h>

#include <map>

#include "budget-reports/budget_reports.h"
#include "platform/print/print.h"
#include "platform/runtime/picture.h"
#include "selection/report_data.h"
#include "selection/selection.h"

using namespace corvenzia;
using corvenzia::testing::ReportDataTest;
using corvenzia::testing::Row;

namespace {

using Cells = std::vector<std::string>;  // the 39 amount cells of a printed line

// Builds a 2024 BUDGET row from its key parts and whatever amounts are given. A month left out of
// the map gets no field, and the statements must count it as 0, as with BUD_FEB on the G1 line of
// C2.
Row line(const char* cencos, const char* tipo, const char* gruppo,
         std::map<std::string, Decimal> amounts) {
    Row r = {{"BUD_ANNO", Value("2024")},
             {"BUD_CENCOS", Value(cencos)},
             {"BUD_TIPO", Value(tipo)},
             {"BUD_GRUPPO", Value(gruppo)}};
    for (const auto& [f, v] : amounts) r.push_back({f, Value(v)});
    return r;
}

// The parse result is dereferenced unchecked, so the text must be a valid number.
Decimal d(const char* s) { return *Decimal::parse(s); }

// Cells of a line: January, February (each actual, budget, difference), the
// other ten months zero, then the three totals.
Cells row(std::vector<std::string> jan, std::vector<std::string> feb,
          std::vector<std::string> tot) {
    // Three cells from each argument and the 30 zeros make 3 + 3 + 30 + 3 = 39; an argument of
    // another length would shift all the cells after it.
    Cells c = jan;
    c.insert(c.end(), feb.begin(), feb.end());
    for (int i = 0; i < 30; ++i) c.push_back("0");
    c.insert(c.end(), tot.begin(), tot.end());
    return c;
}
// The expected cells of a month whose flag is not set, even where BUDGET holds amounts for it.
const std::vector<std::string> kZero = {"0", "0", "0"};

struct IncomeStatementTest : ReportDataTest {
    void SetUp() override {
        ReportDataTest::SetUp();
        putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Vendite")}});
        putCodeEntry("TAB_GRUP", "G2", {{"GRU_DESCR", Value("Personale")}});
        putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Sede")}});
        putCodeEntry("TAB_CENC", "C2", {{"CEN_DESCR", Value("Filiale")}});
        putCodeEntry("TAB_GEN", "0001", {{"GEN_RAGION", Value("corvenzia s.r.l.")}});
        // March is filled in for one line although no test here selects it: if it leaked into the
        // totals, Vendite of C1 would show 175 instead of 100. The amounts with cents tell
        // rounding at display from rounding before adding.
        addRows("BUDGET",
                {line("C1", "R", "G1",
                      {{"BUD_GEN", d("80")},
                       {"CON_GEN", d("100")},
                       {"BUD_FEB", d("90")},
                       {"CON_FEB", d("85.50")},
                       {"BUD_MAR", d("70")},
                       {"CON_MAR", d("75")}}),
                 line("C1", "S", "G2",
                      {{"BUD_GEN", d("50")},
                       {"CON_GEN", d("30")},
                       {"BUD_FEB", d("50")},
                       {"CON_FEB", d("60.25")}}),
                 line("C2", "R", "G1",
                      {{"BUD_GEN", d("200")}, {"CON_GEN", d("250")}, {"CON_FEB", d("10")}}),
                 line("C2", "S", "G2",
                      {{"BUD_GEN", d("120")},
                       {"CON_GEN", d("100.50")},
                       {"BUD_FEB", d("100")},
                       {"CON_FEB", d("99.49")}})});
    }

    // Selects the months (and, when given, one cost centre) and confirms.
    void select(std::vector<const char*> monthIds, const char* centre = "") {
        // The same centre goes into both fields, so the range from one to the other holds that
        // centre alone. The fields are typed even without a centre, so that one entered for an
        // earlier print does not stay.
        screen.type("cGet7", centre).type("cGet8", centre);
        // All twelve month flags are blanked before the wanted ones are set. Their ids do not
        // follow the calendar: cGet9 is January, but February is cGet11.
        for (int n = 9; n <= 20; ++n) screen.type("cGet" + std::to_string(n), " ");
        for (const char* id : monthIds) screen.type(id, "x");
        screen.action("wri");
    }
    // Keeps the pages of the job just printed (read when the selection is back).
    void keepPages() {
        // These steps are only queued here and run inside the BUDPr call, so keepPages must
        // directly follow the select whose print it keeps. Each job is stored at once because
        // lastPrintedPages gives just the latest one.
        screen.answerPrint(true);
        screen.then([this] { jobs.push_back(lastPrintedPages()); });
    }

    // The texts of a page as (page row, column) -> text.
    static std::map<std::pair<int, int>, std::string> texts(const Page& p) {
        // When two texts share a position, the later one replaces the earlier.
        std::map<std::pair<int, int>, std::string> m;
        for (const auto& t : p.texts) m[{t.row, t.column}] = t.text;
        return m;
    }
    static std::string at(const Page& p, int row, int column) {
        auto m = texts(p);
        auto it = m.find({row, column});
        return it == m.end() ? std::string("(nothing)") : it->second;
    }
    // The 39 cells of the line whose text at column 1 is `label` (the n-th such line).
    static Cells cellsOf(const PageModel& model, const std::string& label, int nth = 0) {
        // Pages are searched in order and each page from top to bottom, so in the statement by
        // cost centre nth = 1 finds the line of the second centre.
        for (const Page& p : model.pages) {
            auto m = texts(p);
            for (const auto& [at, text] : m) {
                // The count drops only on a line that matches, because || stops at the first true
                // test. With nth = 1 the first match is skipped (1 > 0) and the second is taken (0
                // > 0 is false).
                if (at.second != 1 || RTRIM(text) != label || nth-- > 0) continue;
                Cells c;
                for (int j = 0; j < 39; ++j) {
                    // Cells stand 11 columns apart from column 41: January's at 41, 52 and 63, the
                    // three totals at 437, 448 and 459. A cell that was not printed becomes "?",
                    // which differs from a printed 0.
                    auto it = m.find({at.first, 41 + 11 * j});
                    c.push_back(it == m.end() ? "?" : ALLTRIM(it->second));
                }
                return c;
            }
        }
        // A single cell naming the label cannot equal 39 cells, so the comparison fails and says
        // which line was missing.
        return {"no line " + label};
    }
    // The same for the total lines, found by the type text at column 8.
    static Cells totalOf(const PageModel& model, const std::string& type) {
        for (const Page& p : model.pages) {
            auto m = texts(p);
            for (const auto& [at, text] : m)
                if (at.second == 8 && text == type && m.count({at.first, 1})) {
                    Cells c;
                    // Looking up a missing cell adds an empty text to the map; this leaves the
                    // map's iterators valid, and the function returns right after.
                    for (int j = 0; j < 39; ++j) c.push_back(ALLTRIM(m[{at.first, 41 + 11 * j}]));
                    return c;
                }
        }
        return {"no total " + type};
    }

    // One entry for each keepPages, in printing order.
    std::vector<PageModel> jobs;
};

}  // namespace

// The whole dialogue is queued first: two selections with their prints, then "esc" to leave the
// selection. BUDPr1BExe plays it through, and the kept jobs are compared afterwards.
TEST_F(IncomeStatementTest, PerCostCentreStatementJanuaryAloneThenJanuaryAndFebruary) {
    select({"cGet9"});
    keepPages();
    select({"cGet9", "cGet11"});
    keepPages();
    screen.action("esc");
    ASSERT_TRUE(BUDPr1BExe());
    ASSERT_EQ(jobs.size(), 2u);

    const PageModel& jan = jobs[0];
    ASSERT_EQ(jan.pages.size(), 2u) << "each cost centre starts a page";
    EXPECT_EQ(cellsOf(jan, "Vendite"), row({"100", "80", "20"}, kZero, {"100", "80", "20"}));
    // Costs count as negative, shown in parentheses, so spending less than budgeted is a positive
    // difference: -30 - (-50) = 20.
    EXPECT_EQ(cellsOf(jan, "Personale"),
              row({"(30)", "(50)", "20"}, kZero, {"(30)", "(50)", "20"}));
    EXPECT_EQ(cellsOf(jan, "MARGINE DI CONTRIBUZIONE"),
              row({"70", "30", "40"}, kZero, {"70", "30", "40"}));
    EXPECT_EQ(cellsOf(jan, "Vendite", 1), row({"250", "200", "50"}, kZero, {"250", "200", "50"}));
    // The difference is taken before rounding: -100.50 + 120 = 19.50 shows as 20, although the
    // cells beside it, (101) and (120), would give 19.
    EXPECT_EQ(cellsOf(jan, "Personale", 1),
              row({"(101)", "(120)", "20"}, kZero, {"(101)", "(120)", "20"}));
    EXPECT_EQ(cellsOf(jan, "MARGINE DI CONTRIBUZIONE", 1),
              row({"150", "80", "70"}, kZero, {"150", "80", "70"}));

    const PageModel& two = jobs[1];
    // February is 85.50 - 90 = -4.50, shown as (5), and the total 185.50 - 170 = 15.50, shown as
    // 16.
    EXPECT_EQ(cellsOf(two, "Vendite"),
              row({"100", "80", "20"}, {"86", "90", "(5)"}, {"186", "170", "16"}));
    EXPECT_EQ(cellsOf(two, "Personale"),
              row({"(30)", "(50)", "20"}, {"(60)", "(50)", "(10)"}, {"(90)", "(100)", "10"}));
    // Each centre has a single cost grouping, so the total of its type must repeat that line.
    EXPECT_EQ(totalOf(two, " Costi diretti"), cellsOf(two, "Personale"));
    EXPECT_EQ(cellsOf(two, "MARGINE DI CONTRIBUZIONE"),
              row({"70", "30", "40"}, {"25", "40", "(15)"}, {"95", "70", "25"}));
    // The total adds the exact months, 100.50 + 99.49 = 199.99, hence (200).
    EXPECT_EQ(cellsOf(two, "Personale", 1),
              row({"(101)", "(120)", "20"}, {"(99)", "(100)", "1"}, {"(200)", "(220)", "20"}));
    // C2 has no February budget for sales, so its budget margin is 0 - 100. The actual one is 10 -
    // 99.49 = -89.49, and the difference 10.51 shows as 11.
    EXPECT_EQ(cellsOf(two, "MARGINE DI CONTRIBUZIONE", 1),
              row({"150", "80", "70"}, {"(89)", "(100)", "11"}, {"60", "(20)", "80"}));

    // The section's title: the from-year (blank: none typed) and the centre.
    const Page& first = two.pages[0];
    EXPECT_EQ(at(first, 6, 1),
              "Conto economico mensilizzato      fino a 1° Margine di contribuzione relativamente "
              "al cliente ");
    EXPECT_EQ(RTRIM(at(first, 6, 94)), "Sede");
    EXPECT_EQ(at(first, 10, 54), "GENNAIO");
}

TEST_F(IncomeStatementTest, SummaryJanuaryAloneThenFebruaryForOneCentreInTheSameRun) {
    select({"cGet9"});
    keepPages();
    select({"cGet9", "cGet11"}, "C2");
    keepPages();
    select({"cGet9", "cGet11"});
    keepPages();
    screen.action("esc");
    ASSERT_TRUE(BUDPr2BExe());
    ASSERT_EQ(jobs.size(), 3u);

    const PageModel& jan = jobs[0];
    EXPECT_EQ(cellsOf(jan, "Vendite"), row({"350", "280", "70"}, kZero, {"350", "280", "70"}));
    EXPECT_EQ(totalOf(jan, " Ricavi"), cellsOf(jan, "Vendite"));
    // Both centres are added before rounding: 30 + 100.50 = 130.50 gives (131), and 170 - 130.50 =
    // 39.50 gives 40.
    EXPECT_EQ(cellsOf(jan, "Personale"),
              row({"(131)", "(170)", "40"}, kZero, {"(131)", "(170)", "40"}));
    EXPECT_EQ(cellsOf(jan, "MARGINE DI CONTRIBUZIONE"),
              row({"220", "110", "110"}, kZero, {"220", "110", "110"}));

    // The second print shows only its own figures: cost centre C2.
    const PageModel& c2 = jobs[1];
    // These equal the figures of C2 in the statement by cost centre. Sums left from the first
    // print would raise January's actual margin from 149.50 to 369.
    EXPECT_EQ(cellsOf(c2, "MARGINE DI CONTRIBUZIONE"),
              row({"150", "80", "70"}, {"(89)", "(100)", "11"}, {"60", "(20)", "80"}));

    const PageModel& two = jobs[2];
    EXPECT_EQ(cellsOf(two, "Vendite"),
              row({"350", "280", "70"}, {"96", "90", "6"}, {"446", "370", "76"}));
    EXPECT_EQ(cellsOf(two, "Personale"),
              row({"(131)", "(170)", "40"}, {"(160)", "(150)", "(10)"}, {"(290)", "(320)", "30"}));
    // February is 95.50 - 159.74 = -64.24, and the year 219.50 - 64.24 = 155.26, shown as 155;
    // adding the rounded cells would give 156.
    EXPECT_EQ(cellsOf(two, "MARGINE DI CONTRIBUZIONE"),
              row({"220", "110", "110"}, {"(64)", "(60)", "(4)"}, {"155", "50", "105"}));
}

TEST_F(IncomeStatementTest, EmptySelectionPrintsZerosAndThePageAroundThem) {
    // A first run leaves sums behind; a selection of no row must not show them.
    select({"cGet9"});
    keepPages();
    // The fixture's rows are all of 2024, so a range from 1990 to 1990 finds none. The years are
    // typed here because select leaves them alone.
    screen.type("cGet1", "1990").type("cGet2", "1990").type("cGet9", "x").action("wri");
    keepPages();
    screen.action("esc");
    ASSERT_TRUE(BUDPr2BExe());
    ASSERT_EQ(jobs.size(), 2u);
    // The margin line is printed even when no row was read.
    EXPECT_EQ(cellsOf(jobs[1], "MARGINE DI CONTRIBUZIONE"), Cells(39, "0"));

    const Page& p = jobs[1].pages.at(0);
    // The name is stored in small letters in TAB_GEN and must be printed in capitals.
    EXPECT_EQ(RTRIM(at(p, 2, 20)), "CORVENZIA S.R.L.");
    EXPECT_EQ(at(p, 2, 456), DTOC(DATE()));
    EXPECT_EQ(at(p, 58, 10), "Fine Pagina");
    EXPECT_EQ(at(p, 6, 1),
              "Totale conto economico mensilizzato 1990 fino a 1° Margine di contribuzione  ");
    ASSERT_FALSE(p.images.empty());
    EXPECT_EQ(p.images[0].file, "logo.bmp");
    EXPECT_EQ(p.images[0].rows, 4) << "the logo stays in the page header";
    // The page frame: 475 columns, 54 rows from the header's last row.
    bool frame = false;
    // The frame starts at row 4 and is 54 high, so it reaches row 58, where "Fine Pagina" stands.
    for (const auto& b : p.boxes) frame = frame || (b.row == 4 && b.width == 475 && b.height == 54);
    EXPECT_TRUE(frame);
    // The column rules: one per column, as many groupings as TAB_GRUP has plus 24 rows.
    int rules = 0;
    // The height depends on SetUp: its two TAB_GRUP entries plus 24 give 26. Another grouping in
    // the fixture changes this number.
    for (const auto& b : p.boxes) rules += b.kind == 0 && b.row == 5 + 9 && b.height == 2 + 24;
    EXPECT_EQ(rules, 39);
}

// Halves round away from zero (1500.50 to 1,501, -0.50 to (1)). The picture is ten characters
// wide: 12,345,678 fills it and leaves no room for the parentheses of a negative amount, so stars
// appear.
TEST(BudgetAmountPicture, RoundsForDisplayAndShowsStarsWhenTooWide) {
    const struct {
        const char* amount;
        const char* shown;
    } cases[] = {
        {"1234", "1,234"},           {"-1234", "(1,234)"},       {"0", "0"},
        {"1500.50", "1,501"},        {"-0.50", "(1)"},           {"99999999", "99,999,999"},
        {"100000000", "**********"}, {"-12345678", "**********"}};
    for (const auto& c : cases)
        EXPECT_EQ(ALLTRIM(TRANSFORM(Value(*Decimal::parse(c.amount)), "@) 99,999,999")), c.shown)
            << c.amount;
}
