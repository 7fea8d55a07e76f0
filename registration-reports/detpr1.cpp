// The journal "PRIMA-NOTA": every registration row of the selection on one
// line, with the running costs and revenues carried from page to page
// ("TOTALE DA RIPORTARE" at the foot, "RIPORTO" at the head of the next) and
// the totals of the print at the end ("TOTALI").
#include "core/shared_functions.h"
#include "registration-reports/report_family.h"

namespace corvenzia {
namespace {

using namespace regrep;

class Journal final : public CarryingReport {
  public:
    Journal() : CarryingReport(Report::Pr1, {70, 70, 110, 127, 0}) {}

  private:
    void PageHeaderRows() override {
        registrationHeader({{11, 66, "R/C"},
                            {11, 70, "CONTO"},
                            {11, 82, "CENTRO"},
                            {11, 99, "COMMESSA"},
                            {11, 120, "COSTI"},
                            {11, 136, "RICAVI"}},
                           {{12, 82, "COSTO"}});
    }

    void DETTAGLIBody() override {
        thread_local FieldColumns columns = {
            {70, "DET_CONTO", "!!!!!!!!!!"},
            {82, "DET_CENCOS", "!!!!!!!!!!!!!!!"},
            {99, "DET_COMM", "!!!!!!!!!!"},
        };
        registrationColumns();
        thread_local RowField tipo("DET_TIPO");
        static const Value revenue("R"), cost("C");
        static const PrintPicture upper("!");
        DFPRINT(0, 67, tipo.text() == "R" ? revenue : cost, upper);
        columns.print(0);
        amount(0, 110, rowAmounts.dare);
        amount(0, 127, rowAmounts.avere);
    }
};

Journal& module() {
    static Journal m;
    return m;
}

}  // namespace

bool DETPr1Exe(const ReportArgs& args) { return module().Exe(args); }
bool DETPr1Dbf() { return module().Dbf(); }

}  // namespace corvenzia
