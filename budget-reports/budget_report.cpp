/*
 * Prints the common parts of an income statement over the BUDGET rows and keeps its running sums.
 * The month flags are copied from the selection window, and the job setup takes LM and RIGA, which
 * the boxes and column rules need, so both steps must come before any band prints. Each row then
 * adds its signed amounts to the accumulators of every kept level at once; a level's footer prints
 * its own slot, and the clear callback registered with that level empties it.
 */
#include "budget-reports/budget_report.h"

#include "budget-reports/budget_reports.h"
#include "core/shared_functions.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/print/print.h"
#include "platform/runtime/functions.h"
#include "selection/selection.h"

namespace corvenzia {

namespace budget_report {

namespace {

// Month suffixes of the fields, January to December.
const char* const kSuffix[kMonths] = {"GEN", "FEB", "MAR", "APR", "MAG", "GIU",
                                      "LUG", "AGO", "SET", "OTT", "NOV", "DIC"};
// The month flags' controls: January to June on the odd ids, July to
// December on the even ones.
const char* const kFlagId[kMonths] = {"CGET9",  "CGET11", "CGET13", "CGET15", "CGET17", "CGET19",
                                      "CGET10", "CGET12", "CGET14", "CGET16", "CGET18", "CGET20"};
// The extra last entry, at index kMonths, heads the total group, so loops over the groups run to k
// <= kMonths.
const char* const kGroupName[kMonths + 1] = {
    "GENNAIO", "FEBBRAIO",  "MARZO",   "APRILE",   "MAGGIO",   "GIUGNO", "LUGLIO",
    "AGOSTO",  "SETTEMBRE", "OTTOBRE", "NOVEMBRE", "DICEMBRE", "TOTALE"};

// The fields' names, made once.
struct MonthFields {
    std::array<std::string, kMonths> con, bud;
    MonthFields() {
        for (int m = 0; m < kMonths; ++m) {
            con[m] = std::string("CON_") + kSuffix[m];
            bud[m] = std::string("BUD_") + kSuffix[m];
        }
    }
};
// lineAmounts runs for every row and reads up to 24 fields, so the names are joined once, on the
// first call.
const MonthFields& monthFields() {
    static const MonthFields f;
    return f;
}

// Column grid: group k (0 January .. 12 total) starts at 41 + 33k; column j
// (three per group: actual, budget, difference) at 41 + 11j.
constexpr int groupColumn(int k) { return 41 + 33 * k; }
// Column j = 3k is where group k starts: group 2 (March) and column 6 are both at 107. The last
// column, 38, runs from 459 to 470, inside the 475-wide page frame.
constexpr int cellColumn(int j) { return 41 + 11 * j; }
constexpr int kCells = 39;

// A value that is not a number counts as zero in the sums.
Decimal number(const Value& v) { return v.isNumber() ? v.number() : Decimal(); }

}  // namespace

void MonthSums::add(const MonthSums& o) {
    for (int m = 0; m < kMonths; ++m) {
        con[m] += o.con[m];
        bud[m] += o.bud[m];
    }
}

// Unflagged months are left at zero by lineAmounts, so the total covers the chosen months only.
Decimal MonthSums::conTotal() const {
    Decimal t;
    for (const Decimal& d : con) t += d;
    return t;
}

Decimal MonthSums::budTotal() const {
    Decimal t;
    for (const Decimal& d : bud) t += d;
    return t;
}

BudgetReport::BudgetReport(std::string envId, std::string jobName, int order, int firstLevel)
    : ReportModule(std::move(envId), "CONTO ECONOMICO"),
      jobName_(std::move(jobName)),
      order_(order),
      firstLevel_(firstLevel) {}

bool BudgetReport::selection(QueryOptions& aQryOpt) { return BUDQryExe(aQryOpt); }

void BudgetReport::afterSelection() {
    const WindowPtr& w = BUDQryAct();
    for (int m = 0; m < kMonths; ++m) flags[m] = TBGETVAR(*w, kFlagId[m]).text();
}

void BudgetReport::prepareJob(PrintConfig& job) {
    job.jobName = jobName_;
    // The callbacks hold this, so the module must outlive the print job.
    job.banner = [this] { ReportBanner(); };
    job.bannerHeight = 0;
    job.bannerSetting44 = 0;
    job.bannerSetting45 = false;
    job.bannerSetting46 = true;
    job.bannerSetting47 = true;
    job.pageHeader = [this] { PageHeader(); };
    job.pageHeaderHeight = 5;
    job.reportFooter = [this] { ReportFooter(); };
    job.reportFooterSetting = 0;
    job.pageFooter = [this] { PageFooter(); };
    // The page frame runs 58 rows from the top of the page header; the
    // page footer prints under it.
    job.pageLength = 60;
    // The frame starts at row 4 and is 54 high, which ends it at 58; these two rows bring the page
    // to its length of 60.
    job.pageFooterHeight = 2;
    LM = job.leftMargin;
    RIGA = N_RIGHE();
}

void BudgetReport::box(int row, int column, int kind, int width, int height, const char* picture) {
    // LM goes into the box string only; DFPRINT itself gets the plain grid column, as it does for
    // the texts.
    DFPRINT(row, column, DFPRINTBOXSTRING(kind, column + LM, width, height, true, "0"), picture, 0);
}

void BudgetReport::PageHeader() {
    box(0, 0, 0, 475, 4, "@x");
    DFPRINTIMAGE(1, 1, "logo.bmp", 1, 1);
    DFPRINT(2, 20, DBTABGET("TAB_GEN", "0001", "GEN_RAGION"), "@!", 0, "14.ARIAL BOLD");
    DFPRINT(2, 450, "Data:", {}, 0);
    DFPRINT(2, 456, DATE(), "99-99-9999", 0);
    box(4, 0, 0, 475, 54, "@x");
}

void BudgetReport::PageFooter() { DFPRINT(0, 10, "Fine Pagina", {}, 0); }

TableBand BudgetReport::budgetRecord(int setting3) {
    TableBand rec = DFVRCREATE();
    rec.table = "BUDGET";
    rec.order = order_;
    rec.setting3 = setting3;
    rec.setting4 = false;
    rec.add = [this] { BUDGETAdd(0, false); };
    return rec;
}

void BudgetReport::addLevel(TableBand& rec, const char* keyField, PrintBlock header,
                            int headerHeight, PrintBlock footer, int footerHeight, bool newPage) {
    // The level is the position in the list: the first call makes level 1, the second level 2. The
    // order of the calls therefore decides both the nesting and the accumulator slot, and acc has
    // no slot beyond 2.
    const int level = static_cast<int>(rec.groups.size()) + 1;
    GroupLevel g = DFGRPCREATE();
    // Copied so that the key callback, run later, does not depend on the caller's pointer.
    const std::string field = keyField;
    g.key = [field] { return FIELD("BUDGET", field); };
    g.header = std::move(header);
    g.headerHeight = headerHeight;
    g.footer = std::move(footer);
    g.footerHeight = footerHeight;
    g.footerSetting = true;
    g.newPage = newPage;
    g.clear = [this, level] { BUDGETClear(level, false); };
    rec.groups.push_back(std::move(g));
}

void BudgetReport::BUDGETClear(int nGroupLev, bool lIsPre) {
    if (lIsPre) return;
    // Levels outside the kept range are ignored, so a clear for a level without sums does no harm.
    if (nGroupLev >= firstLevel_ && nGroupLev <= 2) acc[static_cast<size_t>(nGroupLev)].clear();
}

void BudgetReport::BUDGETAdd(int, bool lIsPre) {
    if (lIsPre) return;
    const MonthSums line = lineAmounts();
    // The line goes straight into each level instead of being carried up from the inner one, so
    // clearing level 2 after a type leaves the cost centre's sum in level 1 intact.
    for (int n = 2; n >= firstLevel_; --n) acc[static_cast<size_t>(n)].add(line);
}

MonthSums BudgetReport::lineAmounts() const {
    MonthSums s;
    const bool revenue = FIELD("BUDGET", "BUD_TIPO").text() == "R";
    const MonthFields& f = monthFields();
    for (int m = 0; m < kMonths; ++m) {
        if (flags[m] != "X") continue;
        const Decimal con = number(FIELD("BUDGET", f.con[m]));
        const Decimal bud = number(FIELD("BUDGET", f.bud[m]));
        // With costs negative, plain addition gives the margin: revenue 100 and cost 80 leave 20.
        // The difference column works too: cost 80 against a budget of 100 gives -80 + 100 = 20, a
        // gain.
        s.con[m] = revenue ? con : -con;
        s.bud[m] = revenue ? bud : -bud;
    }
    return s;
}

std::string BudgetReport::typeText() {
    // Uses the same test as the sign in lineAmounts, so every type but R is both subtracted and
    // labelled as a cost.
    return FIELD("BUDGET", "BUD_TIPO").text() == "R" ? " Ricavi" : " Costi diretti";
}

std::string BudgetReport::fromYear() { return TBGETVAR(*BUDQryAct(), "CGET1").text(); }

void BudgetReport::headingRows() {
    for (int k = 0; k <= kMonths; ++k) box(4, groupColumn(k), 1, 33, 2);
    for (int k = 0; k <= kMonths; ++k) {
        const std::string name = kGroupName[k];
        // Centres the name in the 33 columns, rounding down: GENNAIO has 7 letters, (33 - 7 + 1) /
        // 2 = 13, so January's name starts at column 54.
        DFPRINT(5, groupColumn(k) + (33 - static_cast<int>(name.size()) + 1) / 2, name, {}, 0);
    }
    for (int j = 0; j < kCells; ++j) box(6, cellColumn(j), 1, 11, 2);
    for (int k = 0; k <= kMonths; ++k) {
        DFPRINT(7, groupColumn(k) + 1, "CONSUNTIVO", {}, 0);
        DFPRINT(7, groupColumn(k) + 14, "BUDGET", {}, 0);
        DFPRINT(7, groupColumn(k) + 26, "UTILE", {}, 0);
    }
    for (int k = 0; k <= kMonths; ++k) DFPRINT(8, groupColumn(k) + 24, "(PERDITA)", {}, 0);
    // Drawn once from the heading, these tall boxes form the vertical rules beside the detail
    // lines, which draw none themselves.
    for (int j = 0; j < kCells; ++j) box(9, cellColumn(j), 0, 11, RIGA + 4);
}

void BudgetReport::cellBoxRow(int row) {
    for (int j = 0; j < kCells; ++j) box(row, cellColumn(j), 1, 11, 2);
}

void BudgetReport::amountRow(int row, const MonthSums& s) {
    for (int m = 0; m < kMonths; ++m) {
        DFPRINT(row, groupColumn(m), s.con[m], kAmountPicture, 0);
        DFPRINT(row, groupColumn(m) + 11, s.bud[m], kAmountPicture, 0);
        DFPRINT(row, groupColumn(m) + 22, s.con[m] - s.bud[m], kAmountPicture, 0);
    }
    // Sums are exact, so the difference of the two totals equals the sum of the monthly
    // differences above.
    const Decimal con = s.conTotal(), bud = s.budTotal();
    DFPRINT(row, groupColumn(kMonths), con, kAmountPicture, 0);
    DFPRINT(row, groupColumn(kMonths) + 11, bud, kAmountPicture, 0);
    DFPRINT(row, groupColumn(kMonths) + 22, con - bud, kAmountPicture, 0);
}

void BudgetReport::typeHeading() { DFPRINT(1, 1, typeText(), "@!", 0); }

void BudgetReport::typeTotal(int level) {
    // The boxes start one row above the text and are two high, so the amounts on row 2 fall within
    // them.
    cellBoxRow(1);
    DFPRINT(2, 1, "Totale", {}, 0);
    DFPRINT(2, 8, typeText(), "@X", 0);
    amountRow(2, acc[static_cast<size_t>(level)]);
}

void BudgetReport::marginLine(int level) {
    cellBoxRow(1);
    DFPRINT(2, 1, "MARGINE DI CONTRIBUZIONE", {}, 0);
    // No subtraction is needed, as costs were added with a minus sign. The level must be one the
    // report keeps; a slot below firstLevel_ stays at zero.
    amountRow(2, acc[static_cast<size_t>(level)]);
}

void BudgetReport::groupingLine(const MonthSums& s) {
    // The 40-character picture ends the description at column 40, just before the grid begins at
    // 41.
    DFPRINT(0, 1, DBTABGET("TAB_GRUP", FIELD("BUDGET", "BUD_GRUPPO"), "GRU_DESCR"),
            std::string(40, 'X'), 0);
    amountRow(0, s);
}

}  // namespace budget_report
}  // namespace corvenzia
