// The account ledger "PARTITARIO": the selected registration rows with their
// costs, revenues and a running balance (revenues minus costs) over the whole
// selection, the three totals carried from page to page and closed by
// "TOTALI". Restricted to one account by the selection, it is that account's
// ledger.
#include "core/shared_functions.h"
#include "registration-reports/report_family.h"

namespace corvenzia {
namespace {

using namespace regrep;

class Ledger final : public CarryingReport {
  public:
    Ledger() : CarryingReport(Report::Pr1G, {59, 58, 78, 95, 112}) {}

  private:
    void PageHeaderRows() override {
        registrationHeader(
            {{11, 68, "CONTO"}, {11, 88, "COSTI"}, {11, 104, "RICAVI"}, {11, 121, "SALDO"}});
    }

    void DETTAGLIBody() override {
        thread_local FieldColumns account = {
            {67, "DET_CONTO", "!!!!!!!!!!"},
        };
        registrationColumns();
        account.print(0);
        amount(0, 78, rowAmounts.dare);
        amount(0, 95, rowAmounts.avere);
        amount(0, 112, totals.balance(0));  // SALDO, this row included
    }
};

Ledger& module() {
    static Ledger m;
    return m;
}

}  // namespace

bool DETPr1GExe(const ReportArgs& args) { return module().Exe(args); }
bool DETPr1GDbf() { return module().Dbf(); }

}  // namespace corvenzia
