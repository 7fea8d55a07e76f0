// budget-reports/budpr1b.cpp — the income statement per cost centre: one
// section per cost centre (title band, one type section per type with its
// detail lines and total, the centre's contribution margin).
#include "budget-reports/budget_report.h"
#include "budget-reports/budget_reports.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/print/print.h"

namespace corvenzia {

namespace {

using budget_report::MonthSums;

struct BUDPr1B final : budget_report::BudgetReport {
    BUDPr1B() : BudgetReport("BUDPr1B", "Conto economico", 1, 1) {}

    void dfCreateGVr(BandTree& aVirRec) override {
        TableBand rec = budgetRecord(1);
        rec.header = Band{[] {}, 0, true, 0};  // BUDGETHeader prints nothing
        rec.body.callback = [this] { BUDGETBody(); };
        rec.body.height = 1;
        rec.footer = Band{[] {}, 0, true, 0};  // BUDGETFooter prints nothing
        // No level-0 clear: this statement keeps no sums over the whole report.
        // A cost centre's section begins on a page of its own: its title band
        // draws the column rules down the page.
        addLevel(
            rec, "BUD_CENCOS", [this] { BUDGET1H(); }, 10, [this] { BUDGET1F(); }, 4, true);
        addLevel(
            rec, "BUD_TIPO", [this] { BUDGET2H(); }, 3, [this] { BUDGET2F(); }, 4, false);
        DFVRADDFLE(aVirRec, {}, std::move(rec));
    }

    // The cost centre's title band.
    void BUDGET1H() {
        DFPRINT(1, 1,
                "Conto economico mensilizzato " + fromYear() +
                    " fino a 1° Margine di contribuzione relativamente al cliente ",
                "@x", 0);
        DFPRINT(1, 94, DBTABGET("TAB_CENC", FIELD("BUDGET", "BUD_CENCOS"), "CEN_DESCR"), "@x", 1);
        headingRows();
    }

    // The centre's contribution margin.
    void BUDGET1F() { marginLine(1); }

    // The type's heading.
    void BUDGET2H() { typeHeading(); }

    // The type's total.
    void BUDGET2F() { typeTotal(2); }

    // One line per budget line: its grouping and its signed amounts.
    void BUDGETBody() {
        const MonthSums line = lineAmounts();
        TOT_CON = line.conTotal();
        TOT_BUD = line.budTotal();
        groupingLine(line);
    }

    Decimal TOT_CON, TOT_BUD;
};

BUDPr1B& module() {
    static BUDPr1B m;
    return m;
}

}  // namespace

bool BUDPr1BExe(ReportArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
