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
        headings({{11, 0, "ANNO"},
                  {11, 7, "N."},
                  {11, 13, "DATA"},
                  {11, 25, "DESCRIZIONE"},
                  {11, 68, "CONTO"},
                  {11, 88, "COSTI"},
                  {11, 104, "RICAVI"},
                  {11, 121, "SALDO"},
                  {12, 13, "REG.NE"}});
        rule(13);
        carriedRow();
    }

    void DETTAGLIBody() override {
        DFPRINT(0, 0, det("REG_ANNO"), "!!!!");
        DFPRINT(0, 6, det("REG_NUMERO"), "99999");
        DFPRINT(0, 13, det("REG_DATA"), "99/99/9999");
        DFPRINT(0, 25, det("DET_DESCR"), "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
        DFPRINT(0, 67, det("DET_CONTO"), "!!!!!!!!!!");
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
