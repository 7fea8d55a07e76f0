// The two trial balances on cost centres and job orders, one band set for
// both: "BILANCINO CENTRI DI COSTO/COMMESSE" (per cost centre a heading, a
// line per job order booked on it and the centre's total) and its mirror
// "BILANCINO COMMESSE/CENTRI DI COSTO" (per job order a heading, a line per
// cost centre and the job order's total). No registration line prints; every
// total shows costs, revenues and their balance, and the grand total closes.
#include "platform/data/code_tables.h"
#include "platform/runtime/functions.h"
#include "registration-reports/report_family.h"

namespace corvenzia {
namespace {

using namespace regrep;

class CentreJobBalance final : public RegistrationReport {
  public:
    using Band = void (CentreJobBalance::*)();
    // What tells the two reports apart.
    struct Variant {
        Report report;
        const char* outerKey;  // level 1
        const char* innerKey;  // level 2
        // The cost-centre condition belongs to the cost-centre level alone, to
        // its header and its footer alike; the job-order level prints always,
        // so no job order's heading or total goes missing.
        When outerWhen;
        When innerFooterWhen;
        int ricaviHeading, saldoHeading;  // row-11 headings over revenues and balance
        int costs;                        // amount columns: costs, +17 revenues, +34 balance
        int grandDots;                    // dots after "TOTALE GENERALE"
        Band outerHeader, outerFooter, innerLine;
    };
    static const Variant kCentres, kJobs;

    explicit CentreJobBalance(const Variant& v) : RegistrationReport(v.report, 2), v_(v) {}

  private:
    void dfCreateGVr(BandTree& aVirRec) override {
        createTree(aVirRec, 1, When::Never,
                   {
                       {v_.outerKey, [this] { (this->*v_.outerHeader)(); }, 3, v_.outerWhen,
                        [this] { (this->*v_.outerFooter)(); }, 4, v_.outerWhen, false, false},
                       {v_.innerKey,
                        {},
                        3,
                        When::Never,
                        [this] { (this->*v_.innerLine)(); },
                        1,
                        v_.innerFooterWhen,
                        false,
                        false},
                   });
    }

    void PageHeaderRows() override { listingHeadings(26, 69, v_.ricaviHeading, v_.saldoHeading); }

    void amounts(int row, int level) {
        amount(row, v_.costs, totals.dare(level), 1);
        amount(row, v_.costs + 17, totals.avere(level), 1);
        amount(row, v_.costs + 34, totals.balance(level), 1);
    }
    static Value centreDescription() {
        return DBTABGET("TAB_CENC", det("DET_CENCOS"), "CEN_DESCR");
    }
    static Value jobDescription() { return DBTABGET("TAB_COMM", det("DET_COMM"), "COM_DESCR"); }

    // Level-1 headings.
    void centreHeading() {
        DFPRINT(1, 0, "CDC:", "", 1);
        DFPRINT(1, 5, det("DET_CENCOS"), "!!!!!!!!!!!!!!!", 1);
        DFPRINT(1, 22, "(", "", 1);
        DFPRINT(1, 23, centreDescription(), REPLICATE("!", 40), 1);
        DFPRINT(1, 63, ")", "", 1);
    }
    void jobHeading() {
        DFPRINT(1, 0, "COMMESSA:");
        DFPRINT(1, 10, det("DET_COMM"), "!!!!!!!!!!");
        DFPRINT(1, 22, "(");
        DFPRINT(1, 23, jobDescription(), REPLICATE("X", 40));
        DFPRINT(1, 63, ")");
    }

    // Level-1 totals.
    void centreTotal() {
        rule(0);
        DFPRINT(1, 0, "TOTALE CENTRO DI COSTO:", "", 1);
        DFPRINT(1, 24, det("DET_CENCOS"), "!!!!!!!!!!!!!!!", 1);
        DFPRINT(1, 39, REPLICATE(".", 21));
        amounts(1, 1);
        rule(2);
    }
    void jobTotal() {
        rule(0);
        DFPRINT(1, 0, "TOTALE COMMESSA:");
        DFPRINT(1, 17, det("DET_COMM"), "!!!!!!!!!!");
        DFPRINT(1, 28, REPLICATE(".", 34));
        amounts(1, 1);
        rule(2);
    }

    // Level-2 lines.
    void jobLine() {
        DFPRINT(0, 0, "COMMESSA:", "", 1);
        DFPRINT(0, 10, det("DET_COMM"), "!!!!!!!!!!");
        DFPRINT(0, 22, "(");
        DFPRINT(0, 23, jobDescription(), REPLICATE("X", 35));
        DFPRINT(0, 58, ")");
        amounts(0, 2);
    }
    void centreLine() {
        DFPRINT(0, 0, "CDC:", "", 1);
        DFPRINT(0, 5, det("DET_CENCOS"), "!!!!!!!!!!!!!!!", 1);
        DFPRINT(0, 22, "(");
        DFPRINT(0, 23, centreDescription(), REPLICATE("X", 35));
        DFPRINT(0, 58, ")");
        amounts(0, 2);
    }

    void DETTAGLIFooter() override {
        rule(0);
        DFPRINT(1, 0, "TOTALE GENERALE", "", 1);
        DFPRINT(1, 16, REPLICATE(".", v_.grandDots));
        amounts(1, 0);
        rule(2);
    }

    const Variant& v_;
};

// clang-format off
const CentreJobBalance::Variant CentreJobBalance::kCentres = {
    Report::Pr5, "DET_CENCOS", "DET_COMM", When::HasCostCentre, When::Always, 84, 101, 61, 45,
    &CentreJobBalance::centreHeading, &CentreJobBalance::centreTotal, &CentreJobBalance::jobLine};
const CentreJobBalance::Variant CentreJobBalance::kJobs = {
    Report::Pr3, "DET_COMM", "DET_CENCOS", When::Always, When::HasCostCentre, 85, 106, 62, 46,
    &CentreJobBalance::jobHeading, &CentreJobBalance::jobTotal, &CentreJobBalance::centreLine};
// clang-format on

CentreJobBalance& centres() {
    static CentreJobBalance m(CentreJobBalance::kCentres);
    return m;
}
CentreJobBalance& jobs() {
    static CentreJobBalance m(CentreJobBalance::kJobs);
    return m;
}

}  // namespace

bool DETPr5Exe(const ReportArgs& args) { return centres().Exe(args); }
bool DETPr5Dbf() { return centres().Dbf(); }
bool DETPr3Exe(const ReportArgs& args) { return jobs().Exe(args); }
bool DETPr3Dbf() { return jobs().Dbf(); }

}  // namespace corvenzia
