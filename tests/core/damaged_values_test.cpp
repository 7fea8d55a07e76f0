// A value in a table that is not a number never ends the program through the
// posting or the rebuild: the operation is refused with the data error,
// which names table, row and field, and nothing is written.
#include "core/deletes.h"
#include "core/rebuild.h"
#include "core_fixture.h"
#include "platform/forms/browse.h"

namespace corvenzia::testing {
namespace {

// Both texts are searched for inside a longer message, and both name record 1, so the damaged row
// or line has to be the first of its table.
const char* const kBadRow =
    "Tabella DETTAGLI: il record 1 ha un valore non numerico nel campo DET_IMPORT";
const char* const kBadLine =
    "Tabella BUDGET: il record 1 ha un valore non numerico nel campo CON_TOT";

class DamagedValues : public CoreTest {
  protected:
    // The line starts with 100.00 in March and in the total although DETTAGLI is empty. putRow
    // does not post, so a test that puts a March row of 100.00 gets a row and a line that agree.
    void SetUp() override {
        CoreTest::SetUp();
        addLine("S", "G1", "C1", "2026",
                actuals({"0", "0", "100", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "100"));
        openDettagli();
        openBudget();
        DBSELECTAREA("DETTAGLI");
    }
    // The stored bytes of a field of row `rec`.
    static std::string raw(const char* table, long rec, const char* field) {
        // Reads the stored characters without turning them into a number, so the padding counts in
        // comparisons. The table is left on row rec.
        Table& t = *workspace().table(table);
        t.goTo(static_cast<uint32_t>(rec));
        const DbfFile& f = t.dbf();
        return std::string(f.raw(static_cast<size_t>(f.fieldIndex(field))));
    }
    static long liveRows() {
        long n = 0;
        WITH_AREA("DETTAGLI", [&] {
            for (DBGOTOP(); !DBEOF(); DBSKIP(1)) ++n;
        });
        return n;
    }
    static bool says(const std::string& message, const char* what) {
        return message.find(what) != std::string::npos;
    }
};

TEST_F(DamagedValues, ADeleteOfARowWithADamagedAmountIsRefusedAndSaysWhere) {
    const long rec = putRow(registrationRow("S", "G1", "C1", "2026", "03", "100.00"));
    // The damage is written straight to the file, past the open table, so the row is positioned
    // again before the delete.
    storeBytes("DETTAGLI", rec, "DET_IMPORT", "12x4.00");
    DBSELECTAREA("DETTAGLI");
    DBGOTO(rec);
    EXPECT_FALSE(DETTAGLIDid());
    const std::string why = deleteRefusedMessage("DETTAGLI");
    EXPECT_TRUE(says(why, kBadRow)) << why;
    // A damaged value must not be reported as a lock held by another workstation.
    EXPECT_FALSE(says(why, "in uso")) << why;
    EXPECT_EQ(liveRows(), 1);
    EXPECT_EQ(raw("BUDGET", 1, "CON_TOT"), "         100.00");
    EXPECT_TRUE(workspace().table("BUDGET")->dbf().lockedRecords().empty());
    EXPECT_TRUE(workspace().table("DETTAGLI")->dbf().lockedRecords().empty());
}

TEST_F(DamagedValues, ASaveOrModificationIntoALineWithADamagedActualIsRefusedWithNothingWritten) {
    const long rec = saveNew(registrationRow("S", "G1", "C1", "2026", "03", "10.00"));
    // saveNew has brought March to 110.00. Only the total is damaged, so a posting that wrote the
    // month before checking the total would show in CON_MAR.
    storeBytes("BUDGET", 1, "CON_TOT", "1x0.00");

    Row another = registrationRow("S", "G1", "C1", "2026", "03", "5.00");
    another.numero = "00002";
    EXPECT_EQ(saveRegistration(another), SaveResult::Refused);
    EXPECT_TRUE(says(screen_.lastMessage(), kBadLine)) << screen_.lastMessage();
    EXPECT_EQ(liveRows(), 1);

    // Had this gone through, March would fall to 100.00 and April rise to 7.00.
    EXPECT_EQ(modifyRegistration(rec, registrationRow("S", "G1", "C1", "2026", "04", "7.00")),
              SaveResult::Refused);
    EXPECT_TRUE(says(screen_.lastMessage(), kBadLine)) << screen_.lastMessage();
    EXPECT_EQ(raw("DETTAGLI", rec, "DET_MESE"), "03");
    EXPECT_EQ(raw("BUDGET", 1, "CON_MAR"), "         110.00");
    EXPECT_EQ(raw("BUDGET", 1, "CON_APR"), "           0.00");
    EXPECT_TRUE(workspace().table("BUDGET")->dbf().lockedRecords().empty());
}

TEST_F(DamagedValues, TheRebuildIsRefusedByADamagedRowAndChangesNoLine) {
    putRow(registrationRow("S", "G1", "C1", "2026", "03", "40.00"));
    putRow(registrationRow("S", "G9", "C1", "2026", "03", "1.00"));  // a line to append
    storeBytes("DETTAGLI", 1, "DET_IMPORT", "12x4.00");
    // Closes both tables, so the later check that BUDGET has no area shows that AGGIORNA closed
    // what it opened.
    DFCLOSE(list_);

    const RebuildReport r = rebuildActuals();
    EXPECT_EQ(r.outcome, RebuildReport::Outcome::Damaged);
    EXPECT_TRUE(says(r.damage, kBadRow)) << r.damage;

    screen_.answerChoice(1);
    EXPECT_TRUE(AGGIORNA().isNone());
    EXPECT_TRUE(says(screen_.lastMessage(), kBadRow)) << screen_.lastMessage();
    EXPECT_EQ(workspace().area("BUDGET"), nullptr);

    openBudget();
    EXPECT_EQ(WITH_AREA("BUDGET", [] { return LASTREC(); }), 1) << "nothing appended";
    // The 100.00 from SetUp matches no sum of the rows, so actuals cleared or partly recomputed
    // would show here.
    EXPECT_EQ(raw("BUDGET", 1, "CON_MAR"), "         100.00");
    // A lock kept by the earlier attempts would give another outcome than Damaged.
    EXPECT_EQ(rebuildActuals().outcome, RebuildReport::Outcome::Damaged) << "no lock was left";
}

}  // namespace
}  // namespace corvenzia::testing
