// The trial balance "BILANCINO CONTI": per type a heading, one line per
// account with its costs and revenues and its description from the chart of
// accounts, the type's total; then the income statement's totals and the
// result of the year (loss or profit) on the side that balances the columns.
#include "core/shared_functions.h"
#include "platform/runtime/functions.h"
#include "registration-reports/report_family.h"

namespace corvenzia {
namespace {

using namespace regrep;

const char* const kBold = "12.ARIAL BOLD";

class TrialBalance final : public RegistrationReport {
  public:
    TrialBalance() : RegistrationReport(Report::Pr2, 2) {}

  private:
    void dfCreateGVr(BandTree& aVirRec) override {
        createTree(aVirRec, 0, When::Always,
                   {
                       {"DET_TIPO", [this] { DETTAGLI1H(); }, 3, When::Always,
                        [this] { DETTAGLI1F(); }, 3, When::Always, true, false},
                       {"DET_CONTO",
                        {},
                        0,
                        When::Always,
                        [this] { DETTAGLI2F(); },
                        1,
                        When::Always,
                        true,
                        false},
                   });
    }

    static bool revenue() { return det("DET_TIPO").text() == "R"; }
    static std::string typeWord() { return revenue() ? "RICAVI" : "COSTI"; }

    // Costs net of revenues on the cost side, revenues net of costs on the
    // revenue side, by the row's type.
    void DETTAGLIAdd(int, bool lIsPre) override {
        if (lIsPre) return;
        const Decimal dare = FLAG_DARE(), avere = FLAG_AVERE();
        if (revenue())
            totals.add(Decimal(), avere - dare);
        else
            totals.add(dare - avere, Decimal());
    }

    void PageHeaderRows() override {
        DFPRINT(11, 0, "CONTO");
        DFPRINT(11, 12, "DESCRIZIONE");
        DFPRINT(11, 60, "COSTI");
        DFPRINT(11, 75, "RICAVI");
        rule(12);
    }

    void DETTAGLI1H() { DFPRINT(1, 0, typeWord(), "!!!!!!", 0, kBold); }

    void DETTAGLI2F() {
        DFPRINT(0, 0, det("DET_CONTO"), "!!!!!!!!!!");
        DFPRINT(0, 12, pianoDescription(), "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
        amount(0, 54, totals.dare(2));
        amount(0, 70, totals.avere(2));
    }

    void totalBlock(const std::string& label, int level) {
        rule(0);
        DFPRINT(1, 0, label, "@!", 0, kBold);
        amount(1, 54, totals.dare(level));
        amount(1, 70, totals.avere(level));
        rule(2);
    }
    void DETTAGLI1F() { totalBlock("TOTALE " + typeWord(), 1); }
    void DETTAGLIFooter() override { totalBlock("CONTO ECONOMICO", 0); }

    // The result of the year on the side that balances the two columns; equal
    // totals are a profit of zero.
    void ReportFooter() override {
        const Decimal dare = totals.dare(0), avere = totals.avere(0);
        const bool loss = dare > avere;
        const Decimal resultDare = loss ? Decimal() : avere - dare;
        const Decimal resultAvere = loss ? dare - avere : Decimal();
        rule(0);
        DFPRINT(1, 0, "TOTALI DI SEZIONE", "", 1);
        amount(1, 54, dare);
        amount(1, 70, avere);
        DFPRINT(2, 0, loss ? "PERDITA DI ESERCIZIO" : "UTILE DI ESERCIZIO", "@!", 1);
        amount(2, 54, resultDare);
        amount(2, 70, resultAvere);
        rule(3);
        DFPRINT(4, 0, "TOTALE A PAREGGIO", "", 1);
        amount(4, 54, dare + resultDare);
        amount(4, 70, avere + resultAvere);
        rule(5);
    }
};

TrialBalance& module() {
    static TrialBalance m;
    return m;
}

}  // namespace

bool DETPr2Exe(const ReportArgs& args) { return module().Exe(args); }
bool DETPr2Dbf() { return module().Dbf(); }

}  // namespace corvenzia
