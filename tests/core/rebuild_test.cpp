// "Aggiorna consuntivo": every actual recomputed from the registration rows,
// missing budget lines appended, under the file locks of both tables.
#include "core/rebuild.h"

#include <filesystem>

#include "core_fixture.h"
#include "platform/data/dfset.h"

namespace corvenzia::testing {
namespace {

// Checks that a rebuild turns the BUDGET actuals into the sums of the undeleted DETTAGLI rows with
// the same key. SetUp stores three lines and nine rows, deletes one row and closes the tables. The
// tests then run AGGIORNA, which takes a choice queued beforehand on screen_, or rebuildActuals,
// which returns a report. They compare allLines() with kRebuilt or with a picture taken before the
// run. Locks held by a second station, a sum too large for its line and a removed table cover the
// cases where lines must stay untouched.
class Rebuild : public CoreTest {
  protected:
    // Lines with actuals that no longer match (10.00 in every month), rows
    // that belong to them, rows whose lines are missing, a deleted row.
    void SetUp() override {
        CoreTest::SetUp();
        const Actuals stale = actuals(
            {"10", "10", "10", "10", "10", "10", "10", "10", "10", "10", "10", "10"}, "120");
        addLine("S", "G1", "C1", "2026", stale);
        addLine("S", "G1", "C2", "2026", stale);
        addLine("R", "G1", "C1", "2026");
        openDettagli();
        putRow(registrationRow("S", "G1", "C1", "2026", "02", "100.00"));
        putRow(registrationRow("S", "G2", "C1", "2026", "06", "40.00"));
        putRow(registrationRow("S", "G1", "C1", "2026", "02", "50.00"));
        putRow(registrationRow("S", "G1", "C1", "2026", "11", "30.00"));
        // Month 13 has no column of its own, so these 7.00 reach only the total: 150.00 + 30.00 +
        // 7.00 = 187.00.
        putRow(registrationRow("S", "G1", "C1", "2026", "13", "7.00"));
        putRow(registrationRow("R", "G1", "C1", "2026", "01", "25.50"));
        putRow(registrationRow("S", "G1", "C1", "2025", "12", "1.00"));
        putRow(registrationRow("S", "G2", "C1", "2026", "06", "2.50"));
        // If deleted rows were summed, January of the first line would show 999.00 instead of
        // 0.00.
        const long gone = putRow(registrationRow("S", "G1", "C1", "2026", "01", "999.00"));
        WITH_AREA("DETTAGLI", [&] {
            DBGOTO(gone);
            DFNET("rec");
            DBDELETE();
            DFNET("unl");
        });
        DFCLOSE(list_);  // the rebuild runs from the main menu: nothing open
    }

    // Every BUDGET row in natural order: key fields, the thirteen budgets, the
    // thirteen actuals.
    std::vector<std::string> allLines() {
        // The list is local, so closing it at the end leaves the lists held by a test alone.
        OpenTableList l;
        EXPECT_TRUE(DFUSE("BUDGET", Value(), l));
        std::vector<std::string> out;
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) {
            std::string s = TRIM(FIELDGET("BUD_TIPO").text()) + " " +
                            TRIM(FIELDGET("BUD_GRUPPO").text()) + " " +
                            TRIM(FIELDGET("BUD_CENCOS").text()) + " " +
                            FIELDGET("BUD_ANNO").text() + " |";
            // Budgets are printed without decimals and actuals with two, so a line reads the same
            // however the number was stored.
            for (int m = 0; m < 12; ++m) s += " " + FIELDGET(budgetColumn(m)).number().toString(0);
            s += " " + FIELDGET("BUD_TOT").number().toString(0) + " |";
            for (int m = 0; m < 12; ++m) s += " " + FIELDGET(actualColumn(m)).number().toString(2);
            s += " " + FIELDGET("CON_TOT").number().toString(2);
            out.push_back(s);
        }
        DFCLOSE(l);
        return out;
    }
};

// The first three entries are the lines from SetUp in their natural order. G1 C2 has no rows, so
// its stale 10.00s must drop to zero. The last two are appended with zero budgets, in the order in
// which their first rows appear; G2 gets 40.00 + 2.50 = 42.50 in June.
const std::vector<std::string> kRebuilt = {
    "S G1 C1 2026 | 1000 0 0 0 0 0 0 0 0 0 0 0 1000 | "
    "0.00 150.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 30.00 0.00 187.00",
    "S G1 C2 2026 | 1000 0 0 0 0 0 0 0 0 0 0 0 1000 | "
    "0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00",
    "R G1 C1 2026 | 1000 0 0 0 0 0 0 0 0 0 0 0 1000 | "
    "25.50 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 25.50",
    "S G2 C1 2026 | 0 0 0 0 0 0 0 0 0 0 0 0 0 | "
    "0.00 0.00 0.00 0.00 0.00 42.50 0.00 0.00 0.00 0.00 0.00 0.00 42.50",
    "S G1 C1 2025 | 0 0 0 0 0 0 0 0 0 0 0 0 0 | "
    "0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 1.00 1.00",
};

TEST_F(Rebuild, EveryLineEqualsItsRowsAndMissingLinesAreAppended) {
    screen_.answerChoice(1);
    EXPECT_TRUE(AGGIORNA().isNone());
    EXPECT_EQ(allLines(), kRebuilt);
    bool waited = false;
    // Each WaitOn event overwrites the flag, so it is the last wait text that has to match.
    for (const auto& e : screen_.events())
        if (e.kind == ScreenEvent::Kind::WaitOn)
            waited = e.lines == std::vector<std::string>{"Aggiornamento in corso..."};
    EXPECT_TRUE(waited);
    EXPECT_FALSE(screen_.waiting());
    EXPECT_TRUE(DFSET(61) == Value(true)) << "setting 61 back on";
    EXPECT_EQ(workspace().area("BUDGET"), nullptr);
    EXPECT_EQ(workspace().area("DETTAGLI"), nullptr);
    // Again: nothing more to append, the same figures.
    RebuildReport again = rebuildActuals();
    EXPECT_EQ(again.outcome, RebuildReport::Outcome::Done);
    // Nine rows were stored and one was deleted, which leaves eight to count.
    EXPECT_EQ(again.rows, 8);
    EXPECT_EQ(again.appended, 0);
    EXPECT_EQ(allLines(), kRebuilt);
}

// With the tables open already (a browse behind), the lines the rebuild
// appends are not left locked: another workstation can edit them at once.
TEST_F(Rebuild, AppendedLinesAreFreeForOtherWorkstationsAfterwards) {
    OpenTableList open;
    ASSERT_TRUE(DFUSE("BUDGET", Value(), open));
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), open));
    screen_.answerChoice(1);
    AGGIORNA();
    ASSERT_EQ(allLines(), kRebuilt);
    auto other = folder_.station();
    onStation(*other, folder_.ws(), [&] {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
        // SetUp adds records 1 to 3, so the two appended lines are 4 and 5.
        for (long recno : {4L, 5L}) {
            DBGOTO(recno);
            EXPECT_TRUE(DFNET("rec")) << "line " << recno;
            DFNET("unl");
        }
        DFCLOSE(l);
    });
    DFCLOSE(open);
}

TEST_F(Rebuild, AnyAnswerButYesChangesNothing) {
    const auto before = allLines();
    // Both 2 and 0 must count as a refusal; only 1 starts the rebuild.
    for (int answer : {2, 0}) {
        screen_.answerChoice(answer);
        AGGIORNA();
        EXPECT_EQ(allLines(), before) << answer;
    }
    EXPECT_TRUE(DFSET(61) == Value(true));
}

TEST_F(Rebuild, TablesHeldElsewhereAreSaidAndLeftAlone) {
    const auto before = allLines();
    // One record locked elsewhere, in either table, is enough to deny the file lock, and then
    // neither table may change.
    for (const char* table : {"DETTAGLI", "BUDGET"}) {
        auto other = folder_.station();
        OpenTableList l;
        onStation(*other, folder_.ws(), [&] {  // a registration or a budget line being edited
            ASSERT_TRUE(DFUSE(table, Value(), l));
            DBGOTOP();
            ASSERT_TRUE(DFNET("rec"));
        });
        screen_.answerChoice(1);
        AGGIORNA();
        EXPECT_EQ(screen_.lastMessage(), kRebuildBusyMessage) << table;
        EXPECT_EQ(allLines(), before) << table;
        EXPECT_EQ(rebuildActuals().outcome, RebuildReport::Outcome::Busy);
        onStation(*other, folder_.ws(), [&] { DFCLOSE(l); });
    }
    EXPECT_EQ(rebuildActuals().outcome, RebuildReport::Outcome::Done) << "no lock was left behind";
}

TEST_F(Rebuild, ALineWhoseSumsWouldNotFitIsNamedAndEveryOtherLineIsRebuilt) {
    openDettagli();
    // Each amount goes to its own month, but the total would be 1999999999998.00, which is what
    // makes the line overflow.
    putRow(registrationRow("S", "G1", "C2", "2026", "03", "999999999999.00"));
    putRow(registrationRow("S", "G1", "C2", "2026", "04", "999999999999.00"));
    DFCLOSE(list_);
    std::vector<std::string> expected = kRebuilt;
    // Must be read before AGGIORNA runs: the line keeps its stale 10.00s and 120.00, not the zeros
    // of kRebuilt.
    expected[1] = allLines()[1];  // left as it was
    screen_.answerChoice(1);
    AGGIORNA();
    EXPECT_EQ(allLines(), expected);
    EXPECT_NE(screen_.lastMessage().find("S/G1/C2/2026"), std::string::npos)
        << screen_.lastMessage();
    const RebuildReport again = rebuildActuals();
    // An overflowing line does not turn the outcome into a failure; callers have to look at the
    // overflowing list as well.
    EXPECT_EQ(again.outcome, RebuildReport::Outcome::Done);
    EXPECT_EQ(again.overflowing, std::vector<std::string>{"S/G1/C2/2026"});
    EXPECT_EQ(allLines(), expected);
}

TEST_F(Rebuild, MissingTableEndsAtOnce) {
    // No choice is queued here, because the run has to end before it asks. BUDGET still exists and
    // must not stay open.
    std::filesystem::remove(folder_.path() / "DETTAGLI.DBF");
    EXPECT_EQ(AGGIORNA(), Value(false));
    EXPECT_EQ(workspace().area("BUDGET"), nullptr);
}

}  // namespace
}  // namespace corvenzia::testing
