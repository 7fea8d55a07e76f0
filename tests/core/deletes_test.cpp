// The delete procedures: a registration row leaves the actuals before it goes,
// a budget line takes every registration of its type, grouping and cost
// centre with it whatever their year, and nothing is ever taken out twice.
#include "core/deletes.h"

#include "core/posting.h"
#include "core_fixture.h"

namespace corvenzia::testing {
namespace {

// Stands for twelve empty months and an empty total. The tests also expect it from line() for a
// key that has no live line.
const Actuals kZero;

// The grouping is always G1, so a test chooses the budget line by type, cost centre and year
// alone.
Row row(const char* anno, const char* mese, const char* import, const char* cencos = "C1",
        const char* tipo = "S") {
    return registrationRow(tipo, "G1", cencos, anno, mese, import);
}

// Lock checks go through a second workstation, since a lock shows itself only to somebody who does
// not hold it.
class Deletes : public CoreTest {
  protected:
    // True when another workstation can lock the row of `table` now.
    bool freeForOthers(const char* table, long recno) {
        // Each call makes a fresh workstation that holds nothing yet, tries the row lock, and
        // closes its table again so the probe leaves no lock behind.
        auto other = folder_.station();
        return onStation(*other, folder_.ws(), [&] {
            OpenTableList l;
            EXPECT_TRUE(DFUSE(table, Value(), l));
            DBGOTO(recno);
            const bool ok = DFNET("rec");
            DFCLOSE(l);
            return ok;
        });
    }
    bool filesFreeForOthers() {
        auto other = folder_.station();
        return onStation(*other, folder_.ws(), [&] {
            OpenTableList l;
            LockList locks;
            EXPECT_TRUE(DFUSE("DETTAGLI", Value(), l));
            bool ok = DFFILELOCK(locks);
            EXPECT_TRUE(DFUSE("BUDGET", Value(), l));
            // The lock call stands before ok so that BUDGET is tried even when DETTAGLI was
            // refused; with the operands swapped, && would skip it. DFFILELOCK takes no table
            // name, so each call follows the DFUSE of its own table.
            ok = DFFILELOCK(locks) && ok;
            DFFILEUNLOCK(locks);
            DFCLOSE(l);
            return ok;
        });
    }
    // DETTAGLI must already be open, and it is left standing on recno. A test that goes on to
    // delete has to position the table again.
    bool deleted(long recno) {
        return WITH_AREA("DETTAGLI", [&] {
            DBGOTO(recno);
            return DFISDEL();
        });
    }
};

// May starts at 200 and the total at 300, neither backed by a row. Saving 120 gives 320 and 420,
// and the deletion must bring back exactly 200 and 300. Rebuilding the line from its rows would
// give zero instead.
TEST_F(Deletes, RegistrationRowLeavesItsLineThenGoes) {
    const long lineRec =
        addLine("S", "G1", "C1", "2026",
                actuals({"0", "0", "0", "0", "200", "0", "0", "0", "0", "0", "0", "0"}, "300"));
    openDettagli();
    const long rec = saveNew(row("2026", "05", "120.00"));
    ASSERT_EQ(line("S", "G1", "C1", "2026").month[4], dec("320"));
    // DETTAGLIDid takes no argument and works on the current row, so the table is selected and
    // positioned just before the call.
    DBSELECTAREA("DETTAGLI");
    DBGOTO(rec);
    EXPECT_TRUE(DETTAGLIDid());
    EXPECT_TRUE(deleted(rec));
    EXPECT_EQ(
        describe(line("S", "G1", "C1", "2026")),
        describe(actuals({"0", "0", "0", "0", "200", "0", "0", "0", "0", "0", "0", "0"}, "300")));
    EXPECT_TRUE(freeForOthers("BUDGET", lineRec));
    EXPECT_TRUE(freeForOthers("DETTAGLI", rec));
    // BUDGET was not open beforehand, so the deletion has to close it after using it.
    EXPECT_EQ(workspace().area("BUDGET"), nullptr);
}

// No line exists for 2019. The deletion still succeeds, and it must not fall back on the 2026 line
// of the same type, grouping and cost centre.
TEST_F(Deletes, RowWithoutLineIsDeletedAndChangesNoActual) {
    addLine("S", "G1", "C1", "2026");
    openDettagli();
    const long rec = saveNew(row("2019", "05", "120.00"));
    DBGOTO(rec);
    EXPECT_TRUE(DETTAGLIDid());
    EXPECT_TRUE(deleted(rec));
    EXPECT_EQ(describe(line("S", "G1", "C1", "2026")), describe(kZero));
}

// The first deletion takes the line from 120 to 0. The second must notice that the row is already
// gone and return false, since subtracting again would leave -120. Its refusal must also free the
// row lock.
TEST_F(Deletes, RowDeletedFromTwoWorkstationsLeavesTheActualsOnce) {
    addLine("S", "G1", "C1", "2026");
    openDettagli();
    const long rec = saveNew(row("2026", "05", "120.00"));
    DBGOTO(rec);  // both users have the row highlighted
    auto other = folder_.station();
    onStation(*other, folder_.ws(), [&] {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        DBGOTO(rec);
        EXPECT_TRUE(DETTAGLIDid());
        DFCLOSE(l);
    });
    DBSELECTAREA("DETTAGLI");
    DBGOTO(rec);
    EXPECT_FALSE(DETTAGLIDid());
    EXPECT_EQ(describe(line("S", "G1", "C1", "2026")), describe(kZero));
    EXPECT_TRUE(freeForOthers("DETTAGLI", rec));
}

// The refusal comes from the registration row, not from the budget line. The line must keep its
// 120 and be free afterwards, or nobody else could work on it.
TEST_F(Deletes, RefusedRowLockReleasesTheLineAndChangesNothing) {
    const long lineRec = addLine("S", "G1", "C1", "2026");
    openDettagli();
    const long rec = saveNew(row("2026", "05", "120.00"));
    auto other = folder_.station();
    // Declared outside the lambda because the other workstation's lock has to last until DFCLOSE
    // is called on this list, after the refused deletion.
    OpenTableList l;
    onStation(*other, folder_.ws(), [&] {  // its user is modifying the row
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        DBGOTO(rec);
        ASSERT_TRUE(DFNET("rec"));
    });
    DBSELECTAREA("DETTAGLI");
    DBGOTO(rec);
    EXPECT_FALSE(DETTAGLIDid());
    onStation(*other, folder_.ws(), [&] { DFCLOSE(l); });
    EXPECT_FALSE(deleted(rec));
    EXPECT_EQ(line("S", "G1", "C1", "2026").total, dec("120"));
    EXPECT_TRUE(freeForOthers("BUDGET", lineRec));
}

// Lines 2004 and 2005 of S G1 C1, the 2005 line of S G1 C2 and of R G1 C1;
// rows of S G1 C1 in 2004, 2005 (two) and 2006 (no line), one of C2 and one
// of type R.
class Cascade : public Deletes {
  protected:
    void SetUp() override {
        Deletes::SetUp();
        addLine("S", "G1", "C1", "2004",
                actuals({"5", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "5"));
        line2005_ = addLine("S", "G1", "C1", "2005");
        addLine("S", "G1", "C2", "2005");
        addLine("R", "G1", "C1", "2005");
        openDettagli();
        for (Row r : {row("2004", "01", "10.00"), row("2005", "02", "20.00"),
                      row("2005", "03", "30.00"), row("2006", "04", "40.00")})
            ownRows_.push_back(saveNew(r));
        others_.push_back(saveNew(row("2005", "02", "50.00", "C2")));
        others_.push_back(saveNew(row("2005", "02", "60.00", "C1", "R")));
        DFCLOSE(list_);  // the budget browse has only BUDGET open
        openBudget();
        // BUDGETDid works on the line BUDGET stands on, so the set-up ends there.
        DBGOTO(line2005_);
    }
    // Opens DETTAGLI for the look, because in these tests only BUDGET is open, and closes it again
    // so later checks on open tables stay valid.
    bool rowDeleted(long recno) {
        OpenTableList l;
        EXPECT_TRUE(DFUSE("DETTAGLI", Value(), l));
        const bool d = deleted(recno);
        DFCLOSE(l);
        return d;
    }
    long line2005_ = 0;
    // ownRows_ follows the order of saving: one row of 2004, two of 2005, then the one of 2006 at
    // index 3.
    std::vector<long> ownRows_, others_;
};

// The deleted line is that of 2005, yet the 2004 and 2006 rows go with it. The 2004 line therefore
// drops from 15 to 5, while the lines that differ in cost centre or type keep their 50 and 60.
TEST_F(Cascade, BudgetLineTakesItsRegistrationsOfEveryYear) {
    EXPECT_TRUE(BUDGETDid());
    for (long r : ownRows_) EXPECT_TRUE(rowDeleted(r)) << r;
    for (long r : others_) EXPECT_FALSE(rowDeleted(r)) << r;
    EXPECT_TRUE(WITH_AREA("BUDGET", [] { return DFISDEL(); }))
        << "BUDGET stands on the deleted line";
    EXPECT_EQ(describe(line("S", "G1", "C1", "2004")),
              describe(actuals({"5", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "5")))
        << "the 2004 row (10.00) came off the 2004 line, which stays";
    EXPECT_EQ(describe(line("S", "G1", "C1", "2005")), describe(kZero)) << "no live line any more";
    EXPECT_EQ(
        describe(line("S", "G1", "C2", "2005")),
        describe(actuals({"0", "50", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "50")));
    EXPECT_EQ(
        describe(line("R", "G1", "C1", "2005")),
        describe(actuals({"0", "60", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "60")));
    EXPECT_EQ(workspace().area("DETTAGLI"), nullptr) << "closed again: the cascade opened it";
    EXPECT_EQ(ALIAS(), "BUDGET") << "the browse's table stays selected";
    EXPECT_TRUE(filesFreeForOthers());
}

// Our BUDGET still stands on the line while the other workstation deletes it. That cascade brings
// 2004 from 15 to 5; running it again would give -5.
TEST_F(Cascade, LineDeletedElsewhereDeletesNothing) {
    auto other = folder_.station();
    onStation(*other, folder_.ws(), [&] {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
        DBGOTO(line2005_);
        EXPECT_TRUE(BUDGETDid());
        DFCLOSE(l);
    });
    // The 2004 row is gone with the other workstation's cascade; ours must
    // not take it out of the 2004 line a second time.
    EXPECT_FALSE(BUDGETDid());
    EXPECT_EQ(line("S", "G1", "C1", "2004").total, dec("5"));
    EXPECT_TRUE(filesFreeForOthers());
}

TEST_F(Cascade, RegistrationHeldElsewhereRefusesTheWholeCascade) {
    auto other = folder_.station();
    OpenTableList l;
    onStation(*other, folder_.ws(), [&] {
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        // This is the 2006 row, which has no budget line at all. Even so, its lock must stop the
        // cascade before the first row is deleted.
        DBGOTO(ownRows_[3]);
        ASSERT_TRUE(DFNET("rec"));
    });
    EXPECT_FALSE(BUDGETDid());
    onStation(*other, folder_.ws(), [&] { DFCLOSE(l); });
    for (long r : ownRows_) EXPECT_FALSE(rowDeleted(r)) << r;
    EXPECT_FALSE(WITH_AREA("BUDGET", [] { return DFISDEL(); }));
    // Still 20 + 30: a cascade that took rows off one at a time before meeting the held one would
    // show a smaller total.
    EXPECT_EQ(line("S", "G1", "C1", "2005").total, dec("50"));
    EXPECT_TRUE(freeForOthers("BUDGET", line2005_));
    EXPECT_EQ(workspace().area("DETTAGLI"), nullptr);
}

// Deleting an account does not cascade: the registration saved here stays live and its line keeps
// the 1.00. A second call on the same row returns false.
TEST_F(Deletes, AccountGoesAloneAndOnlyOnce) {
    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(), l));
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("CONTO", std::string("6001"));
    // Taken while the appended row is still current; the calls that follow select other tables.
    const long rec = RECNO();
    DFNET("unl");
    addLine("S", "G1", "C1", "2026");
    openDettagli();
    Row r = row("2026", "01", "1.00");
    const long det = saveNew(r);
    // openDettagli and saveNew worked on DETTAGLI, so PIANO has to be selected again before
    // PIANODid acts on its current row.
    DBSELECTAREA("PIANO");
    DBGOTO(rec);
    EXPECT_TRUE(PIANODid());
    EXPECT_TRUE(WITH_AREA("PIANO", [] { return DFISDEL(); }));
    EXPECT_FALSE(PIANODid()) << "already deleted";
    EXPECT_FALSE(deleted(det));
    EXPECT_EQ(line("S", "G1", "C1", "2026").total, dec("1"));
    DFCLOSE(l);
}

}  // namespace
}  // namespace corvenzia::testing
