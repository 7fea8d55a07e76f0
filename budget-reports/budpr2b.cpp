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
        TableBand rec = DFVRCREATE();
        rec.table = "BUDGET";
        rec.order = 2;
        rec.setting3 = 3;
        rec.setting4 = false;
        rec.header = Band{[this] { BUDGETHeader(); }, 10, true, 0};
        // No body: a budget line only adds into the sums.
        rec.footer = Band{[this] { BUDGETFooter(); }, 4, true, 0};
        rec.clear = [this] { BUDGETClear(0, false); };
        rec.add = [this] { BUDGETAdd(0, false); };

        GroupLevel type = DFGRPCREATE();
        type.key = [] { return FIELD("BUDGET", "BUD_TIPO"); };
        type.header = [this] { BUDGET1H(); };
        type.headerHeight = 3;
        type.footer = [this] { BUDGET1F(); };
        type.footerHeight = 4;
        type.footerSetting = true;
        type.clear = [this] { BUDGETClear(1, false); };
        rec.groups.push_back(std::move(type));

        GroupLevel grouping = DFGRPCREATE();
        grouping.key = [] { return FIELD("BUDGET", "BUD_GRUPPO"); };
        grouping.header = [] {};  // BUDGET2H prints nothing
        grouping.headerHeight = 0;
        grouping.footer = [this] { BUDGET2F(); };
        grouping.footerHeight = 1;
        grouping.footerSetting = true;
        grouping.clear = [this] { BUDGETClear(2, false); };
        rec.groups.push_back(std::move(grouping));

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
