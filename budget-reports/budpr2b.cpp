// budget-reports/budpr2b.cpp — the income statement summary over all cost
// centres: one line per grouping within each type, the type totals and the
// grand contribution margin.
#include "budget-reports/budget_report.h"
#include "budget-reports/budget_reports.h"
#include "platform/data/db.h"
#include "platform/print/print.h"

namespace corvenzia {

namespace {

struct BUDPr2B final : budget_report::BudgetReport {
    BUDPr2B() : BudgetReport("BUDPr2B", "Totale Conto Economico", 2, 0) {}

    void dfCreateGVr(BandTree& aVirRec) override {
        TableBand rec = budgetRecord(3);
        rec.header = Band{[this] { BUDGETHeader(); }, 10, true, 0};
        // No body: a budget line only adds into the sums.
        rec.footer = Band{[this] { BUDGETFooter(); }, 4, true, 0};
        rec.clear = [this] { BUDGETClear(0, false); };
        addLevel(
            rec, "BUD_TIPO", [this] { BUDGET1H(); }, 3, [this] { BUDGET1F(); }, 4, false);
        // BUDGET2H prints nothing.
        addLevel(
            rec, "BUD_GRUPPO", [] {}, 0, [this] { BUDGET2F(); }, 1, false);
        DFVRADDFLE(aVirRec, {}, std::move(rec));
    }

    // The summary's title band.
    void BUDGETHeader() {
        DFPRINT(1, 1,
                "Totale conto economico mensilizzato " + fromYear() +
                    " fino a 1° Margine di contribuzione  ",
                "@x", 0, "12.ARIAL BOLD");
        headingRows();
    }

    // The grand contribution margin.
    void BUDGETFooter() { marginLine(0); }

    // The type's heading.
    void BUDGET1H() { typeHeading(); }

    // The type's total.
    void BUDGET1F() { typeTotal(1); }

    // One line per grouping of the type.
    void BUDGET2F() { groupingLine(acc[2]); }
};

BUDPr2B& module() {
    static BUDPr2B m;
    return m;
}

}  // namespace

bool BUDPr2BExe(ReportArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
