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
        TableBand rec = DFVRCREATE();
        rec.table = "BUDGET";
        rec.order = 1;
        rec.setting3 = 1;
        rec.setting4 = false;
        rec.header = Band{[] {}, 0, true, 0};  // BUDGETHeader prints nothing
        rec.body.callback = [this] { BUDGETBody(); };
        rec.body.height = 1;
        rec.footer = Band{[] {}, 0, true, 0};  // BUDGETFooter prints nothing
        // No level-0 clear: this statement keeps no sums over the whole report.
        rec.add = [this] { BUDGETAdd(0, false); };

        GroupLevel centre = DFGRPCREATE();
        centre.key = [] { return FIELD("BUDGET", "BUD_CENCOS"); };
        centre.header = [this] { BUDGET1H(); };
        centre.headerHeight = 10;
        centre.footer = [this] { BUDGET1F(); };
        centre.footerHeight = 4;
        centre.footerSetting = true;
        centre.newPage = true;
        centre.clear = [this] { BUDGETClear(1, false); };
        rec.groups.push_back(std::move(centre));

        GroupLevel type = DFGRPCREATE();
        type.key = [] { return FIELD("BUDGET", "BUD_TIPO"); };
        type.header = [this] { BUDGET2H(); };
        type.headerHeight = 3;
        type.footer = [this] { BUDGET2F(); };
        type.footerHeight = 4;
        type.footerSetting = true;
        type.newPage = false;
        type.clear = [this] { BUDGETClear(2, false); };
        rec.groups.push_back(std::move(type));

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
