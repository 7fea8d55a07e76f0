// The browse engine: a grid that reads only the rows it shows, scrolls within
// its record scope, keeps its column totals around edits, follows the table
// after an insert, a modification and a delete, and searches by key.
#include <gtest/gtest.h>

#include "forms/browse_data_fixture.h"
#include "platform/forms/browse.h"
#include "platform/forms/messages.h"
#include "platform/runtime/picture.h"

using namespace corvenzia;
using corvenzia::testing::Account;
using corvenzia::testing::BrowseDataTest;

namespace {

// Builds a browse over PIANO and looks at it from two sides: `gridOf` and `codeAt` give the rows
// the grid holds, `current` the record the table stands on. A test compares the two to see that
// they move together. Rows go in before `grid()` is called, so the first reset already finds them.
class BrowseEngine : public BrowseDataTest {
  protected:
    // A grid over PIANO with the account code and description; `reads`
    // counts the rows read for the grid.
    WindowPtr grid(const Value& order = Value(1), ValueBlock key = {}, LogicalBlock filter = {}) {
        // The scope is set before the reset, which fills the grid from it, and the stabilisation
        // comes last. Only the CONTO block counts, so a row read for both columns adds one to
        // `reads_`, not two.
        DFUSE("PIANO", Value(), list_);
        WindowPtr w = TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "PIANO");
        TBADDCOLUMN(w,
                    [this] {
                        ++reads_;
                        return FIELD("PIANO", "CONTO");
                    },
                    10, "CONTO", "CONTO", {}, "!!!!!!!!!!", "", Value(), {}, Value(), "", {});
        TBADDCOLUMN(w, [] { return FIELD("PIANO", "PIA_DESCR"); }, 40, "PIA_DESCR", "DESCRIZIONE",
                    {}, std::string(40, 'X'), "", Value(), {}, Value(), "", {});
        TBSETKEY(w, order, std::move(key), std::move(filter), {});
        TBRESET(w);
        TBSTAB(w);
        return w;
    }
    // With n = 600, record 1 holds A0600 and record 600 holds A0001, so a grid that followed
    // record order instead of the index would open on the wrong row.
    static void addNumbered(int n) {
        std::vector<Account> rows;
        for (int i = n; i >= 1; --i) {  // stored backwards: the grid shows order 1
            rows.push_back({code(i), "Conto " + code(i), "SI", "NO", i % 2 ? "S" : "R", "G1"});
        }
        addAccounts(rows);
    }
    // `row` counts from zero within the rows shown, not within the table. A row outside them makes
    // `at` throw, which fails the test instead of reading past the end.
    std::string codeAt(const WindowPtr& w, int row) { return gridOf(w).at(row); }
    // Read from the table itself, not from the grid, so it shows where an edit or a delete would
    // land.
    std::string current() { return RTRIM(FIELD("PIANO", "CONTO").text()); }
    // Padded to four digits so that text order in the index is also number order: A0009 comes
    // before A0010. This holds up to 9999.
    static std::string code(int i) {
        char c[16];
        std::snprintf(c, sizeof c, "A%04d", i);
        return c;
    }
    // The codes of the rows shown; the table stays on its row.
    std::vector<std::string> gridOf(const WindowPtr& w) {
        // Reads through the table rather than the column blocks, so looking at the grid leaves
        // `reads_` alone. The record number is put back afterwards because the tests go on to
        // check the current row.
        Table* t = workspace().table("PIANO");
        const uint32_t here = t->recNo();
        std::vector<std::string> out;
        for (uint32_t r : browseRowsShown(*w)) {
            t->goTo(r);
            out.push_back(RTRIM(t->get("CONTO").text()));
        }
        t->goTo(here);
        return out;
    }

    // Filled by `grid()` and not closed through the list: the fixture's `DBCLOSEALL` at tear-down
    // closes the tables.
    OpenTableList list_;
    int reads_ = 0;
};

TEST_F(BrowseEngine, OpensReadingOnlyTheRowsItShows) {
    addNumbered(600);
    WindowPtr w = grid();
    const auto shown = browseRowsShown(*w);
    // Both bounds give the read count its meaning: the grid must show a real page, yet far less
    // than the 600 rows stored.
    ASSERT_GT(shown.size(), 10u);
    ASSERT_LT(shown.size(), 600u);
    // Each shown row read once for the reset and once for the stabilisation.
    EXPECT_LE(reads_, 2 * static_cast<int>(shown.size()));
    EXPECT_EQ(browseCurrentIndex(*w), 0);
    EXPECT_EQ(current(), "A0001");
    EXPECT_EQ(codeAt(w, static_cast<int>(shown.size()) - 1), code(static_cast<int>(shown.size())));
}

TEST_F(BrowseEngine, ScrollsWithinTheScopeAndKeepsTheTableOnTheCurrentRow) {
    addNumbered(100);
    WindowPtr w = grid();
    const int rows = static_cast<int>(browseRowsShown(*w).size());
    // Rows are counted from zero, so `rows` is one past the last shown. The page moves down by
    // one: A0002 becomes the first row and the new current row stays at the bottom.
    w->rt.onRow(*w, rows);  // one below the last shown
    EXPECT_EQ(current(), code(rows + 1));
    EXPECT_EQ(browseCurrentIndex(*w), rows - 1);
    EXPECT_EQ(codeAt(w, 0), "A0002");
    w->rt.onRow(*w, kGridBottom);
    EXPECT_EQ(current(), "A0100");
    EXPECT_EQ(browseCurrentIndex(*w), rows - 1);
    // At the bottom the first row shown is 100 - rows + 1, and three above it is 100 - rows - 2.
    // With 20 rows shown that goes from A0081 to A0078.
    w->rt.onRow(*w, -3);  // three above the first shown
    EXPECT_EQ(browseCurrentIndex(*w), 0);
    EXPECT_EQ(codeAt(w, 0), code(100 - rows - 2));
    w->rt.onRow(*w, kGridTop);
    EXPECT_EQ(current(), "A0001");
    w->rt.onRow(*w, 4);
    EXPECT_EQ(current(), code(5));
    // Being stored backwards, A0005 is record 96, so this compares real record numbers and not
    // positions that happen to agree.
    EXPECT_EQ(workspace().table("PIANO")->recNo(), browseRowsShown(*w)[4]);
}

TEST_F(BrowseEngine, ShowsOnlyTheRowsOfItsScope) {
    // Stored out of key order, so that index order and record order give different lists. The key
    // "A" takes every code that begins with it, and the filter cuts across the codes by type.
    addAccounts({{"B1", "x", "SI", "NO", "S", "G1"},
                 {"A2", "x", "SI", "NO", "R", "G1"},
                 {"A1", "x", "SI", "NO", "S", "G1"},
                 {"A3", "x", "SI", "NO", "R", "G1"},
                 {"C1", "x", "SI", "NO", "R", "G1"}});
    WindowPtr keyed = grid(Value(1), [] { return Value("A"); });
    EXPECT_EQ(gridOf(keyed), (std::vector<std::string>{"A1", "A2", "A3"}));
    WindowPtr revenue = grid(Value(1), {}, [] { return FIELD("PIANO", "PIA_TIPO").text() == "R"; });
    EXPECT_EQ(gridOf(revenue), (std::vector<std::string>{"A2", "A3", "C1"}));
    WindowPtr natural = grid(Value(0));
    EXPECT_EQ(gridOf(natural), (std::vector<std::string>{"B1", "A2", "A1", "A3", "C1"}));
}

TEST_F(BrowseEngine, FollowsTheTableAfterADeleteAndKeepsARowThatStayed) {
    addAccounts({{"A1", "x", "SI", "NO", "S", "G1"},
                 {"A2", "x", "SI", "NO", "S", "G1"},
                 {"A3", "x", "SI", "NO", "S", "G1"}});
    WindowPtr w = grid();
    w->rt.onRow(*w, 1);
    ASSERT_EQ(current(), "A2");
    // The record is locked for the delete and released before the grid is told. The table still
    // stands on the deleted row when `TBETR` runs, and the grid has to find the next live one from
    // there.
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");
    TBETR(w);
    EXPECT_EQ(current(), "A3");
    EXPECT_EQ(gridOf(w), (std::vector<std::string>{"A1", "A3"}));
    // The last row goes: the one above takes its place.
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");
    TBETR(w);
    EXPECT_EQ(current(), "A1");
    // A row that is still there stays current.
    TBETR(w);
    EXPECT_EQ(current(), "A1");
    EXPECT_EQ(gridOf(w), (std::vector<std::string>{"A1"}));
}

TEST_F(BrowseEngine, TakesInAnInsertedRowWhereverItFalls) {
    addNumbered(50);
    WindowPtr w = grid();
    // Appended through the open table rather than with `addAccounts`, which would put the table
    // back on its former row. `TBATR` has to find it on the new one.
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("CONTO", "A0030X");
    DBCOMMIT();
    DFNET("unl");
    TBATR(w);
    EXPECT_EQ(current(), "A0030X");
    // A0030X sorts between A0030 and A0031. Both neighbours are looked up in the grid, so the new
    // row must be shown with at least one row on each side.
    const int at = browseCurrentIndex(*w);
    EXPECT_EQ(codeAt(w, at - 1), "A0030");
    EXPECT_EQ(codeAt(w, at + 1), "A0031");
}

TEST_F(BrowseEngine, SearchesByKeyAndTellsWhenNothingMatches) {
    addNumbered(40);
    WindowPtr w = grid(Value(0));  // natural order: the search uses order 1
    // The answers are used in turn, one for each `TBKEY`. The first is in lower case and must
    // still find A0033; the second matches nothing and must leave the row where it was.
    screen_.answerText("a0033").answerText("Z9");
    TBKEY(w);
    EXPECT_EQ(current(), "A0033");
    // The search goes through order 1 but gives the grid its natural order back.
    EXPECT_EQ(workspace().table("PIANO")->order(), 0);
    TBKEY(w);
    EXPECT_EQ(current(), "A0033");
    EXPECT_EQ(screen_.lastMessage(), "Nessun record con la chiave cercata//Z9");
}

// Totals over DETTAGLI amounts.
class BrowseTotals : public BrowseDataTest {
  protected:
    // Works on the selected table, so DETTAGLI must be open first. Amounts are in cents: 1050 is
    // stored as 10.50. The year is fixed, leaving the number and the line to tell rows apart.
    static void addAmount(const std::string& numero, long long cents,
                          const std::string& riga = "001", const std::string& tipo = " ") {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("REG_ANNO", "2026");
        FIELDPUT("REG_NUMERO", numero);
        FIELDPUT("DET_RIGA", riga);
        FIELDPUT("DET_TIPO", tipo);
        FIELDPUT("DET_IMPORT", Decimal::fromScaled(cents, 2));
        DBCOMMIT();
        DFNET("unl");
    }
};

TEST_F(BrowseTotals, AddUpTheScopeAndFollowTheEditsAroundThem) {
    OpenTableList list;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list));
    addAmount("00001", 1050);
    addAmount("00002", 2000);
    addAmount("00003", -25);
    WindowPtr w = TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "DETTAGLI");
    ValueBlock amount = [] { return FIELD("DETTAGLI", "DET_IMPORT"); };
    // The second `amount`, after the heading, is the block to add up; the first only fills the
    // cell. The account grid passes an empty one there and so has no totals.
    TBADDCOLUMN(w, amount, 14, "DET_IMPORT", "IMPORTO", amount, "@ZE 999,999,999.99", "", Value(),
                {}, Value(), "", {});
    TBSETKEY(w, Value(1));
    TBRESET(w);
    TBSTAB(w);
    ASSERT_TRUE(hasTotalledColumns(*w));
    // 10.50 + 20.00 - 0.25 = 30.25.
    EXPECT_EQ(browseTotals(*w)[0], Decimal::fromScaled(3025, 2));
    // A modification: the row leaves the totals, changes, and enters again.
    w->rt.onRow(*w, 1);
    // Must run while the row still holds its old amount: 30.25 - 20.00 leaves 10.25, and `TBICV`
    // then adds the new 5.00 to give 15.25. Called after the change, it would take away 5.00
    // instead of 20.00.
    TBDCV(w);
    ASSERT_TRUE(DFNET("rec"));
    FIELDPUT("DET_IMPORT", Decimal::fromScaled(500, 2));
    DBCOMMIT();
    DFNET("unl");
    TBICV(w);
    TBRTR(w);
    EXPECT_EQ(browseTotals(*w)[0], Decimal::fromScaled(1525, 2));
    // The total shown in the grid follows.
    TBSTAB(w);
    EXPECT_EQ(windowView(*w).grid->columns[0].total,
              TRANSFORM(Value(Decimal::fromScaled(1525, 2)), "@ZE 999,999,999.99"));
    DFCLOSE(list);
}

TEST_F(BrowseTotals, DeclaredSumsAreAddedFromTheRowsWithoutCallingTheirBlocks) {
    OpenTableList list;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list));
    addAmount("00001", 1050, "001", "S");
    addAmount("00001", 2000, "002", "R");
    addAmount("00001", -25, "003", "S");
    addAmount("00001", 999, "004", "S");  // deleted below
    addAmount("00001", 400, "005", "È");
    addAmount("00001", 300, "006", "R");   // left out by the filter
    addAmount("00002", 7000, "001", "S");  // outside the key
    // Records are numbered as they were appended, so 4 is the row of 9.99.
    DBGOTO(4);
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");

    // Counts calls of the totalling blocks only. `cell` reads the same amount without counting, so
    // filling the grid does not disturb the figure.
    int blockCalls = 0;
    auto byType = [&](const char* type, int sign) -> ValueBlock {
        return [&blockCalls, type, sign] {
            ++blockCalls;
            const Decimal a = FIELD("DETTAGLI", "DET_IMPORT").number();
            return Value(FIELD("DETTAGLI", "DET_TIPO").text() == type ? (sign > 0 ? a : -a)
                                                                      : Decimal());
        };
    };
    // These capture nothing, so the unary plus in the column table can turn them into plain
    // function pointers. The accented type checks that a character outside ASCII reaches the test
    // as the same text the block compares.
    static auto isCost = [](std::string_view t) { return t == "S"; };
    static auto isRevenue = [](std::string_view t) { return t == "R"; };
    static auto isOther = [](std::string_view t) { return t == "È"; };
    ValueBlock amount = [&blockCalls] {
        ++blockCalls;
        return FIELD("DETTAGLI", "DET_IMPORT");
    };
    // One call of this block would count two, one for each `byType` inside it, so a declared sum
    // that fell back to it would show up at once.
    ValueBlock net = [&] { return Value(byType("S", 1)().number() + byType("R", -1)().number()); };
    ValueBlock cell = [] { return FIELD("DETTAGLI", "DET_IMPORT"); };
    // The last member declares the sum: the amount field, the field to test, the test and a sign.
    // NETTO has two parts, the second subtracted; TUTTO has no test and takes every row in scope.
    const ColumnRow columns[] = {
        {"COSTI",
         14,
         "C",
         cell,
         "@ZE 999,999.99",
         byType("S", 1),
         "",
         "",
         {{"DET_IMPORT", "DET_TIPO", +isCost}}},
        {"NETTO",
         14,
         "N",
         cell,
         "@ZE 999,999.99",
         net,
         "",
         "",
         {{"DET_IMPORT", "DET_TIPO", +isCost}, {"DET_IMPORT", "DET_TIPO", +isRevenue, -1}}},
        {"ALTRI",
         14,
         "A",
         cell,
         "@ZE 999,999.99",
         byType("È", 1),
         "",
         "",
         {{"DET_IMPORT", "DET_TIPO", +isOther}}},
        {"TUTTO", 14, "T", cell, "@ZE 999,999.99", amount, "", "", {{"DET_IMPORT"}}},
        // A sum naming a field the table lacks: the block adds this one up.
        {"BLOCCO", 14, "B", cell, "@ZE 999,999.99", amount, "", "", {{"DET_NOPE"}}},
    };
    WindowPtr w = TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "DETTAGLI");
    addColumns(w, columns);
    TBSETKEY(
        w, Value(1), [] { return Value("202600001"); },
        [] { return FIELD("DETTAGLI", "DET_RIGA").text() != "006"; });
    TBRESET(w);
    // Rows 1, 2, 3 and 5: only the block column was called, once a row.
    EXPECT_EQ(blockCalls, 4);
    // In column order: 10.50 - 0.25 = 10.25; 10.25 - 20.00 = -9.75; 4.00 alone; and 10.50 + 20.00
    // - 0.25 + 4.00 = 34.25, reached once from the declared sum and once through the block.
    const std::vector<Decimal> expected = {
        Decimal::fromScaled(1025, 2), Decimal::fromScaled(-975, 2), Decimal::fromScaled(400, 2),
        Decimal::fromScaled(3425, 2), Decimal::fromScaled(3425, 2)};
    EXPECT_EQ(browseTotals(*w), expected);
    DFCLOSE(list);
}

}  // namespace
