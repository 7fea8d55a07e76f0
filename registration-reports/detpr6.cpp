// The trial balance by account, cost centre and job order "BILANCINO CONTI /
// CENTRI DI COSTO / COMMESSE": per account a heading with its description, a
// line per job order and per cost centre, the account's total, and the grand
// total. No registration line and no heading of a cost centre or job order
// prints: their total lines name them.
#include "platform/data/code_tables.h"
#include "platform/runtime/functions.h"
#include "registration-reports/report_family.h"

namespace corvenzia {
namespace {

using namespace regrep;

const char* const kDescription = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

class AccountCentreJobBalance final : public RegistrationReport {
  public:
    AccountCentreJobBalance() : RegistrationReport(Report::Pr6, 3) {}

  private:
    // The cost-centre condition belongs to the cost-centre level alone: every
    // account prints its heading and its total.
    void dfCreateGVr(BandTree& aVirRec) override {
        createTree(aVirRec, 1, When::Never,
                   {
                       {"DET_CONTO", [this] { DETTAGLI1H(); }, 3, When::Always,
                        [this] { DETTAGLI1F(); }, 3, When::Always, false, false},
                       {"DET_CENCOS",
                        {},
                        3,
                        When::Never,
                        [this] { DETTAGLI2F(); },
                        3,
                        When::HasCostCentre,
                        false,
                        false},
                       {"DET_COMM",
                        {},
                        3,
                        When::Never,
                        [this] { DETTAGLI3F(); },
                        1,
                        When::Always,
                        true,
                        false},
                   });
    }

    void PageHeaderRows() override { listingHeadings(27, 72, 87, 107); }

    // Costs and revenues at 63 and 80, the balance at 97.
    void amounts(int row, int level, int flag, int balanceFlag = 1) {
        amount(row, 63, totals.dare(level), flag);
        amount(row, 80, totals.avere(level), flag);
        amount(row, 97, totals.balance(level), balanceFlag);
    }

    void DETTAGLI1H() {
        DFPRINT(1, 0, "CONTO:");
        DFPRINT(1, 10, det("DET_CONTO"), "!!!!!!!!!!", 1);
        DFPRINT(1, 21, "(");
        DFPRINT(1, 22, pianoDescription(), kDescription, 1);
        DFPRINT(1, 62, ")");
    }

    void DETTAGLI3F() {
        DFPRINT(0, 0, "COMMESSA:");
        DFPRINT(0, 10, det("DET_COMM"), "!!!!!!!!!!");
        DFPRINT(0, 21, "(");
        DFPRINT(0, 22, DBTABGET("TAB_COMM", det("DET_COMM"), "COM_DESCR"), kDescription);
        DFPRINT(0, 62, ")");
        amounts(0, 3, 0);
    }

    void DETTAGLI2F() {
        DFPRINT(0, 0, "CDC:", "", 1);
        DFPRINT(0, 5, det("DET_CENCOS"), "!!!!!!!!!!!!!!!", 1);
        DFPRINT(0, 21, "(");
        DFPRINT(0, 22, DBTABGET("TAB_CENC", det("DET_CENCOS"), "CEN_DESCR"), kDescription, 1);
        DFPRINT(0, 62, ")");
        amounts(0, 2, 1);
        rule(1);
    }

    void DETTAGLI1F() {
        DFPRINT(0, 0, "TOTALE CONTO:", "", 1);
        DFPRINT(0, 14, det("DET_CONTO"), "!!!!!!!!!!", 1);
        DFPRINT(0, 26, REPLICATE(".", 36));
        amounts(0, 1, 1);
        rule(1);
    }

    void DETTAGLIFooter() override {
        rule(0);
        DFPRINT(1, 0, "TOTALE GENERALE", "", 1);
        DFPRINT(1, 16, REPLICATE(".", 46));
        amounts(1, 0, 1);
        rule(2);
    }
};

AccountCentreJobBalance& module() {
    static AccountCentreJobBalance m;
    return m;
}

}  // namespace

bool DETPr6Exe(const ReportArgs& args) { return module().Exe(args); }
bool DETPr6Dbf() { return module().Dbf(); }

}  // namespace corvenzia
