// Posting registration rows into the actuals of their budget lines, step by
// step as the registration save cycle and the delete procedure call it.
#include "core/posting.h"

#include <filesystem>
#include <functional>

#include "core/shared_functions.h"
#include "core_fixture.h"

namespace corvenzia::testing {
namespace {

using Z = const char*;

// Line A (S G1 C1 2026) starts with CON_MAR 50.00 and CON_TOT 120.00 (the
// other 70.00 came from an actual typed in a budget form); lines B (S G1 C2
// 2026) and C (R G1 C1 2026) start at zero.
struct PostingCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    // The word class declares PostingTable here, since the fixture is defined only further down.
    std::function<void(class PostingTable&)> act;
    // Expected actuals of lines A, B and C once act has run.
    Actuals a, b, c;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in place of the raw bytes
// of the struct.
void PrintTo(const PostingCase& c, std::ostream* os) { *os << c.name; }

// The total exceeds the months by 70, so posting must add to both figures and never derive one
// from the other. A March row of 100 gives 150 and 220, and the 70 is still there.
const Actuals kA0 = actuals({"0", "0", "50", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "120");

// The case lambdas are not members of the fixture, so what they call has to be public. The using
// declarations lift modify and saveNew out of CoreTest's protected part.
class PostingTable : public CoreTest, public ::testing::WithParamInterface<PostingCase> {
  public:
    // The fields not set here keep Row's defaults, which lead to line A.
    Row row(const char* mese, const char* import) {
        Row r;
        r.mese = mese;
        r.import = import;
        return r;
    }
    using CoreTest::modify;
    using CoreTest::saveNew;
};

// All three lines are compared in every case, so an amount posted to the wrong line shows up too.
// No case may put a message on the screen, not even one whose row has no budget line.
TEST_P(PostingTable, LinesHoldTheirRowsAfterTheSaveCycle) {
    addLine("S", "G1", "C1", "2026", kA0);
    addLine("S", "G1", "C2", "2026");
    addLine("R", "G1", "C1", "2026");
    openDettagli();
    GetParam().act(*this);
    EXPECT_EQ(describe(line("S", "G1", "C1", "2026")), describe(GetParam().a));
    EXPECT_EQ(describe(line("S", "G1", "C2", "2026")), describe(GetParam().b));
    EXPECT_EQ(describe(line("R", "G1", "C1", "2026")), describe(GetParam().c));
    EXPECT_TRUE(screen_.messages().empty());
    EXPECT_EQ(workspace().area("BUDGET"), nullptr) << "the posting closes what it opened";
}

const Actuals kZero;

INSTANTIATE_TEST_SUITE_P(
    Cases, PostingTable,
    ::testing::Values(
        PostingCase{"NewRow", [](PostingTable& p) { p.saveNew(p.row("03", "100.00")); },
                    actuals({"0", "0", "150", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "220"), kZero,
                    kZero},
        PostingCase{"ModifiedAmount",
                    [](PostingTable& p) {
                        long r = p.saveNew(p.row("03", "100.00"));
                        // The old amount comes off before the new one goes on: March 50 + 100 -
                        // 100 + 30.25 = 80.25, and the total 120 + 30.25 = 150.25.
                        ASSERT_TRUE(p.modify(r, p.row("03", "30.25")));
                    },
                    actuals({"0", "0", "80.25", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "150.25"),
                    kZero, kZero},
        PostingCase{"ModifiedMonth",
                    [](PostingTable& p) {
                        long r = p.saveNew(p.row("03", "100.00"));
                        // March gives back its 100 and July receives it, so the total stays at
                        // 220.
                        ASSERT_TRUE(p.modify(r, p.row("07", "100.00")));
                    },
                    actuals({"0", "0", "50", "0", "0", "0", "100", "0", "0", "0", "0", "0"}, "220"), kZero,
                    kZero},
        PostingCase{"ModifiedCostCentre",
                    [](PostingTable& p) {
                        long r = p.saveNew(p.row("03", "100.00"));
                        Row moved = p.row("03", "100.00");
                        // The old row must be taken off the line it was posted to. Line A returns
                        // to its start and line B receives the whole 100.
                        moved.cencos = "C2";
                        ASSERT_TRUE(p.modify(r, moved));
                    },
                    kA0, actuals({"0", "0", "100", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "100"), kZero},
        PostingCase{"RowWithoutBudgetLine",
                    [](PostingTable& p) {
                        Row r = p.row("03", "100.00");
                        // Two ways to miss a line: an unknown cost centre, then a known one in a
                        // year without a budget. saveNew returns a record number in both cases, so
                        // the rows are saved although nothing is posted.
                        r.cencos = "C9";
                        EXPECT_NE(p.saveNew(r), 0);
                        r.detAnno = "2025";
                        r.cencos = "C1";
                        EXPECT_NE(p.saveNew(r), 0);
                    },
                    kA0, kZero, kZero},
        PostingCase{"MonthOutsideTheYearCountsOnlyInTheTotal",
                    [](PostingTable& p) {
                        // The total becomes 120 + 200 + 5 + 1 = 326 while March stays at 50. The
                        // month must be two digits: "3 " is not read as March.
                        p.saveNew(p.row("13", "200.00"));
                        p.saveNew(p.row("  ", "5.00"));
                        p.saveNew(p.row("3 ", "1.00"));
                    },
                    actuals({"0", "0", "50", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "326"), kZero, kZero},
        PostingCase{"RevenueAndCostAddAlike",
                    [](PostingTable& p) {
                        Row r = p.row("12", "99.99");
                        // Type R selects line C, and its amount is added with the same sign as a
                        // cost. On line A the negative row is simply added too: 120 + 99.99 - 10 =
                        // 209.99.
                        r.tipo = "R";
                        p.saveNew(r);
                        p.saveNew(p.row("12", "99.99"));
                        p.saveNew(p.row("01", "-10.00"));
                    },
                    actuals({"-10", "0", "50", "0", "0", "0", "0", "0", "0", "0", "0", "99.99"}, "209.99"), kZero,
                    actuals({"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "99.99"}, "99.99")}),
    [](const ::testing::TestParamInfo<PostingCase>& i) { return std::string(i.param.name); });

// Runs the posting by hand in the order its callers need: lock the line, post, release. BUDGET is
// opened and closed along the way without disturbing the selected table or its current row.
TEST_F(CoreTest, TheCallersTableStaysSelectedAndItsRowCurrent) {
    addLine("S", "G1", "C1", "2026");
    openDettagli();
    Row r;
    r.mese = "03";
    r.import = "100.00";
    // putRow only stores the row. The line reaches 100 through the one postRow call below, where
    // saveNew would already have posted it.
    const long rec = putRow(r);
    EXPECT_TRUE(lockLineOf(dettagli()));
    EXPECT_EQ(ALIAS(), "DETTAGLI");
    EXPECT_TRUE(postRow(dettagli()));
    EXPECT_EQ(ALIAS(), "DETTAGLI");
    releaseLines();
    EXPECT_EQ(workspace().area("BUDGET"), nullptr) << "the release closes what the posting opened";
    EXPECT_EQ(
        describe(line("S", "G1", "C1", "2026")),
        describe(actuals({"0", "0", "100", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "100")));
    EXPECT_EQ(ALIAS(), "DETTAGLI") << "the caller's table stays selected";
    EXPECT_EQ(RECNO(), rec);
}

// March goes 50, 150, 50 and the total 120, 220, 120. One lock covers both the posting and its
// reversal, and it is released only at the end.
TEST_F(CoreTest, ReversalRestoresTheLine) {
    addLine("S", "G1", "C1", "2026", kA0);
    openDettagli();
    Row r;
    r.mese = "03";
    r.import = "100.00";
    putRow(r);
    ASSERT_TRUE(lockLineOf(dettagli()));
    ASSERT_TRUE(postRow(dettagli()));
    EXPECT_EQ(line("S", "G1", "C1", "2026").month[2], dec("150"));
    ASSERT_TRUE(reverseRow(dettagli()));
    releaseLines();
    EXPECT_EQ(describe(line("S", "G1", "C1", "2026")), describe(kA0));
}

// Another workstation holds the budget line (its budget form is open on it).
class HeldLine : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        addLine("S", "G1", "C1", "2026", kA0);
        other_ = folder_.station();
        onStation(*other_, folder_.ws(), [&] {
            ASSERT_TRUE(DFUSE("BUDGET", Value(), otherList_));
            // The key joins type, grouping, cost centre and year, each padded with blanks to its
            // width, so the blanks in this text must match exactly. DFS leaves BUDGET on the line
            // that DFNET then locks.
            ASSERT_TRUE(DFS(2, std::string("SG1   C1             2026")));
            ASSERT_TRUE(DFNET("rec"));
        });
        openDettagli();
        Row r;
        r.mese = "03";
        r.import = "100.00";
        // Stored without posting, so that each test makes the attempt against the held line
        // itself.
        rec_ = putRow(r);
    }
    // The other workstation closes its tables while it still exists, and it is gone before
    // CoreTest takes down the folder both work in.
    void TearDown() override {
        onStation(*other_, folder_.ws(), [&] { DFCLOSE(otherList_); });
        other_.reset();
        CoreTest::TearDown();
    }
    std::unique_ptr<Workspace> other_;
    OpenTableList otherList_;
    long rec_ = 0;
};

// By default a held line is a refusal, which lets the caller stop before it writes anything.
// BUDGET, opened for the attempt, is closed again.
TEST_F(HeldLine, LockWithBreakIsRefusedAndNothingIsLeftOpen) {
    EXPECT_FALSE(lockLineOf(dettagli()));
    EXPECT_EQ(workspace().area("BUDGET"), nullptr);
    EXPECT_EQ(describe(line("S", "G1", "C1", "2026")), describe(kA0));
}

// With false as second argument, lockLineOf returns true although the line is held, and the
// failure surfaces in postRow. The user gets exactly one message, naming the registration and the
// command that brings the actuals up to date.
TEST_F(HeldLine, PostingWithoutTheLockPostsNothingAndTellsTheUser) {
    EXPECT_TRUE(lockLineOf(dettagli(), false)) << "the caller has already written its row";
    EXPECT_FALSE(postRow(dettagli()));
    releaseLines();
    EXPECT_EQ(describe(line("S", "G1", "C1", "2026")), describe(kA0));
    ASSERT_EQ(screen_.messages().size(), 1u);
    EXPECT_NE(screen_.lastMessage().find("2026/00001 riga 001"), std::string::npos);
    EXPECT_NE(screen_.lastMessage().find("\"Aggiorna consuntivo\""), std::string::npos);
    // The registration row itself stays as saved.
    DBGOTO(rec_);
    EXPECT_FALSE(DFISDEL());
    EXPECT_EQ(FIELDGET("DET_IMPORT").number(), dec("100"));
}

// The new total would be 999999999950 + 100 = 1000000000050, one digit longer than before. March
// alone could take its 100, so both figures have to be checked before either is written.
TEST_F(CoreTest, APostingThatWouldNotFitItsLineWritesNothingAndNamesTheLine) {
    const Actuals full =
        actuals({"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "999999999950.00");
    addLine("S", "G1", "C1", "2026", full);
    openDettagli();
    putRow(registrationRow("S", "G1", "C1", "2026", "03", "100.00"));
    EXPECT_TRUE(lockLineOf(dettagli()));
    EXPECT_FALSE(postRow(dettagli()));
    releaseLines();
    EXPECT_EQ(describe(line("S", "G1", "C1", "2026")), describe(full))
        << "neither the month nor the total";
    EXPECT_NE(screen_.lastMessage().find("S/G1/C1/2026"), std::string::npos)
        << screen_.lastMessage();
}

// The release closes BUDGET only if the posting opened it. Here the test opened it first, as a
// window would, and it must stay open.
TEST_F(CoreTest, PostingReusesAnOpenBudgetAndLeavesItOpen) {
    addLine("S", "G1", "C1", "2026");
    openBudget();
    openDettagli();
    Row r;
    r.import = "1.00";
    putRow(r);
    ASSERT_TRUE(lockLineOf(dettagli()));
    ASSERT_TRUE(postRow(dettagli()));
    releaseLines();
    EXPECT_NE(workspace().area("BUDGET"), nullptr) << "the window's BUDGET is the window's";
    EXPECT_EQ(line("S", "G1", "C1", "2026").month[0], dec("1"));
}

}  // namespace
}  // namespace corvenzia::testing

namespace corvenzia::testing {
namespace {

TEST_F(CoreTest, BudgetThatDoesNotOpenGivesFalse) {
    openDettagli();
    Row r;
    r.import = "1.00";
    putRow(r);
    // Removed only after the row is stored, so that opening BUDGET is the step that fails. All
    // four calls must return false on their own, and the failed opening must leave DETTAGLI
    // selected.
    std::filesystem::remove(folder_.path() / "BUDGET.DBF");
    EXPECT_FALSE(lockBudgetFile());
    EXPECT_FALSE(lockLineOf(dettagli()));
    EXPECT_FALSE(postRow(dettagli()));
    EXPECT_FALSE(reverseRow(dettagli()));
    EXPECT_EQ(ALIAS(), "DETTAGLI");
}

}  // namespace
}  // namespace corvenzia::testing
