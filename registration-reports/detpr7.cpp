// The trial balance by service, account and cost centre "BILANCINO SERVIZI /
// CONTI / CENTRI DI COSTO": per service a heading with its description, a
// total line per cost centre of each account, the account's total, the
// service's total, and the grand total. No registration line prints.
#include "platform/data/code_tables.h"
#include "platform/runtime/functions.h"
#include "registration-reports/report_family.h"

namespace corvenzia {
namespace {

using namespace regrep;

// One total line: its label at column 0, the group's code, dots that end at
// column 61, then costs, revenues and balance at 63, 80 and 97.
struct TotalLine {
    int level;
    int row;     // the line's row in its band
    bool rules;  // a rule on the row below (and above, for the grand total)
    const char* label;
    const char* codeField;  // none: the grand total
    int codeColumn;
    const char* codePicture;
    int dotsFrom, dots;
    int amountFlag;  // costs and revenues; the balance is always emphasised
};

// clang-format off
const TotalLine kCentre  = {3, 0, false, "TOTALE CDC:",      "DET_CENCOS", 12, "!!!!!!!!!!!!!!!", 29, 33, 0};
const TotalLine kAccount = {2, 1, true,  "TOTALE CONTO:",    "DET_CONTO",  14, "!!!!!!!!!!",      29, 33, 1};
const TotalLine kService = {1, 1, true,  "TOTALE SERVIZIO:", "DET_SERV",   17, "!!!!!",           29, 33, 1};
const TotalLine kGrand   = {0, 1, true,  "TOTALE GENERALE",  nullptr,       0, "",                16, 46, 1};
// clang-format on

class ServiceAccountCentreBalance final : public RegistrationReport {
  public:
    ServiceAccountCentreBalance() : RegistrationReport(Report::Pr7, 3) {}

  private:
    // No level here is the cost-centre condition's own: every service and
    // every account prints its heading and its total, and each cost centre
    // its line, so the grand total is the sum of the printed service totals.
    void dfCreateGVr(BandTree& aVirRec) override {
        createTree(aVirRec, 1, When::Never,
                   {
                       {"DET_SERV", [this] { DETTAGLI1H(); }, 3, When::Always,
                        [this] { totalLine(kService); }, 4, When::Always, false, false},
                       {"DET_CONTO",
                        {},
                        3,
                        When::Never,
                        [this] { totalLine(kAccount); },
                        4,
                        When::Always,
                        false,
                        false},
                       {"DET_CENCOS",
                        {},
                        3,
                        When::Never,
                        [this] { totalLine(kCentre); },
                        1,
                        When::Always,
                        true,
                        false},
                   });
    }

    void PageHeaderRows() override { listingHeadings(27, 72, 87, 107); }

    void DETTAGLI1H() {
        DFPRINT(1, 0, "SERVIZIO:");
        DFPRINT(1, 15, det("DET_SERV"), "!!!!!", 1);
        DFPRINT(1, 21, "(");
        DFPRINT(1, 22, DBTABGET("TAB_SERV", det("DET_SERV"), "SERV_DES"), REPLICATE("X", 50), 1);
        DFPRINT(1, 72, ")");
    }

    void totalLine(const TotalLine& t) {
        if (t.rules && !t.codeField) rule(t.row - 1);
        DFPRINT(t.row, 0, t.label, "", 1);
        if (t.codeField) DFPRINT(t.row, t.codeColumn, det(t.codeField), t.codePicture, 1);
        DFPRINT(t.row, t.dotsFrom, REPLICATE(".", t.dots));
        amount(t.row, 63, totals.dare(t.level), t.amountFlag);
        amount(t.row, 80, totals.avere(t.level), t.amountFlag);
        amount(t.row, 97, totals.balance(t.level), 1);
        if (t.rules) rule(t.row + 1);
    }

    void DETTAGLIFooter() override { totalLine(kGrand); }
};

ServiceAccountCentreBalance& module() {
    static ServiceAccountCentreBalance m;
    return m;
}

}  // namespace

bool DETPr7Exe(const ReportArgs& args) { return module().Exe(args); }
bool DETPr7Dbf() { return module().Dbf(); }

}  // namespace corvenzia
