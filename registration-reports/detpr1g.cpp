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

class Ledger final : public RegistrationReport {
  public:
    Ledger() : RegistrationReport(Report::Pr1G, 0) {}

  private:
    void dfCreateGVr(BandTree& aVirRec) override { createTree(aVirRec, 1, When::Always, {}); }

    struct Heading {
        int row, column;
        const char* text;
    };
    void PageHeaderRows() override {
        static const Heading kHeadings[] = {
            {11, 0, "ANNO"},   {11, 7, "N."},      {11, 13, "DATA"},   {11, 25, "DESCRIZIONE"},
            {11, 68, "CONTO"}, {11, 88, "COSTI"},  {11, 104, "RICAVI"}, {11, 121, "SALDO"},
            {12, 13, "REG.NE"},
        };
        for (const Heading& h : kHeadings) DFPRINT(h.row, h.column, h.text);
        rule(13);
        if (DFPRNPAGE() > 1) totalsLine(14, 59, "RIPORTO", "@!");
    }

    void DETTAGLIBody() override {
        DFPRINT(0, 0, det("REG_ANNO"), "!!!!");
        DFPRINT(0, 6, det("REG_NUMERO"), "99999");
        DFPRINT(0, 13, det("REG_DATA"), "99/99/9999");
        DFPRINT(0, 25, det("DET_DESCR"), "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
        DFPRINT(0, 67, det("DET_CONTO"), "!!!!!!!!!!");
        amount(0, 78, FLAG_DARE());
        amount(0, 95, FLAG_AVERE());
        amount(0, 112, totals.balance(0));  // SALDO, this row included
    }

    void totalsLine(int row, int labelColumn, const char* label, const char* picture) {
        DFPRINT(row, labelColumn, label, picture);
        amount(row, 78, totals.dare(0));
        amount(row, 95, totals.avere(0));
        amount(row, 112, totals.balance(0));
    }
    // "TOTALI" and "TOTALE DA RIPORTARE" share one layout.
    void closingBlock(const char* label) {
        rule(0);
        totalsLine(1, 58, label, "");
        rule(2);
    }
    void DETTAGLIFooter() override { closingBlock("TOTALI"); }
    void PageFooter() override { closingBlock("TOTALE DA RIPORTARE"); }
    void ReportFooter() override { FINE = true; }
};

Ledger& module() {
    static Ledger m;
    return m;
}

}  // namespace

bool DETPr1GExe(const ReportArgs& args) { return module().Exe(args); }
bool DETPr1GDbf() { return module().Dbf(); }

}  // namespace corvenzia
