// The registration listings "ELENCO REGISTRAZIONI": the selected rows grouped
// by account, cost centre and job order, and the same under an outer service
// level; one line per row that has a cost centre, a header before and a total
// after every group, and the grand total. Rows without a cost centre print no
// line but count in every total of their groups.
#include "core/shared_functions.h"
#include "platform/data/code_tables.h"
#include "platform/runtime/functions.h"
#include "registration-reports/report_family.h"

namespace corvenzia {
namespace {

using namespace regrep;

enum class Description { Service, Account, Centre, Job };

// The header and footer of one group level, as the listings print them.
struct GroupRow {
    const char* key;
    // header, row 1: label, code, "(" at 21, description from 22, ")"
    const char* headLabel;
    int headCodeColumn;
    const char* codePicture;
    int headCodeFlag;
    Description description;
    const char* descriptionPicture;
    int descriptionFlag;
    int closeColumn;
    // footer, row 1 between two rules: label, code, dots ending at 61, amounts
    const char* footLabel;
    int footLabelFlag;
    int footCodeColumn;
    int footCodeFlag;
    int dotsFrom, dots;
    int amountFlag;  // costs and revenues; -1: the balance alone
    When when;       // the cost-centre condition is the cost-centre level's own
    bool footerSetting;
    bool newPage;
};

const char* const k40Caps = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
const char* const k40 = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
const char* const k50 = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

// clang-format off
const GroupRow kByAccount[] = {
  {"DET_CONTO",  "CONTO:",    10, "!!!!!!!!!!",      1, Description::Account, k40Caps, 1, 62,
   "TOTALE CONTO:",           1, 14, 1, 25, 37, 1, When::Always,        false, false},
  {"DET_CENCOS", "CDC:",       5, "!!!!!!!!!!!!!!!", 1, Description::Centre,  k40Caps, 1, 62,
   "TOTALE CENTRO DI COSTO:", 1, 24, 1, 40, 22, 1, When::HasCostCentre, false, false},
  {"DET_COMM",   "COMMESSA:", 10, "!!!!!!!!!!",      0, Description::Job,     k40,     0, 62,
   "TOTALE COMMESSA:",        0, 17, 0, 28, 34, 0, When::Always,        true,  false},
};
const GroupRow kByService[] = {
  {"DET_SERV",   "SERVIZIO:", 10, "!!!!!",           1, Description::Service, k50,     1, 72,
   "TOTALE SERVIZIO:",        0, 17, 1, 25, 37, -1, When::Always,        true,  true},
  {"DET_CONTO",  "CONTO:",    10, "!!!!!!!!!!",      1, Description::Account, k40Caps, 1, 62,
   "TOTALE CONTO:",           0, 14, 1, 25, 37, -1, When::Always,        false, false},
  {"DET_CENCOS", "CDC:",       5, "!!!!!!!!!!!!!!!", 1, Description::Centre,  k40Caps, 1, 62,
   "TOTALE CENTRO DI COSTO:", 0, 24, 1, 40, 22, -1, When::HasCostCentre, false, false},
  {"DET_COMM",   "COMMESSA:", 10, "!!!!!!!!!!",      0, Description::Job,     k40,     0, 62,
   "TOTALE COMMESSA:",        0, 17, 1, 28, 34, -1, When::Always,        true,  false},
};
// clang-format on

class RegistrationList final : public RegistrationReport {
  public:
    template <size_t N>
    RegistrationList(Report r, const GroupRow (&rows)[N])
        : RegistrationReport(r, static_cast<int>(N)), rows_(rows, rows + N) {}

  private:
    void dfCreateGVr(BandTree& aVirRec) override {
        std::vector<Level> levels;
        int k = 0;
        for (const GroupRow& g : rows_) {
            ++k;
            levels.push_back({g.key, [this, &g] { header(g); }, 3, g.when,
                              [this, &g, k] { footer(g, k); }, 3, g.when, g.footerSetting,
                              g.newPage});
        }
        createTree(aVirRec, 1, When::HasCostCentre, levels);
    }

    void PageHeaderRows() override { listingHeadings(26, 69, 86, 106); }

    void DETTAGLIBody() override {
        thread_local FieldColumns columns = {
            {0, "REG_ANNO", "!!!!"},
            {6, "REG_NUMERO", "99999"},
            {13, "REG_DATA", "99/99/9999"},
            {25, "DET_DESCR", "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!"},
        };
        const Decimal dare = FLAG_DARE(), avere = FLAG_AVERE();
        columns.print(0);
        amount(0, 62, dare);
        amount(0, 79, avere);
        amount(0, 96, avere - dare);
    }

    static Value description(Description d) {
        switch (d) {
            case Description::Service:
                return DBTABGET("TAB_SERV", det("DET_SERV"), "SERV_DES");
            case Description::Account:
                return pianoDescription();
            case Description::Centre:
                return DBTABGET("TAB_CENC", det("DET_CENCOS"), "CEN_DESCR");
            case Description::Job:
                return DBTABGET("TAB_COMM", det("DET_COMM"), "COM_DESCR");
        }
        return Value();
    }

    void header(const GroupRow& g) {
        DFPRINT(1, 0, g.headLabel);
        DFPRINT(1, g.headCodeColumn, det(g.key), g.codePicture, g.headCodeFlag);
        DFPRINT(1, 21, "(");
        DFPRINT(1, 22, description(g.description), g.descriptionPicture, g.descriptionFlag);
        DFPRINT(1, g.closeColumn, ")");
    }

    void footer(const GroupRow& g, int level) {
        rule(0);
        DFPRINT(1, 0, g.footLabel, "", g.footLabelFlag);
        DFPRINT(1, g.footCodeColumn, det(g.key), g.codePicture, g.footCodeFlag);
        DFPRINT(1, g.dotsFrom, REPLICATE(".", g.dots));
        if (g.amountFlag >= 0) {
            amount(1, 62, totals.dare(level), g.amountFlag);
            amount(1, 79, totals.avere(level), g.amountFlag);
        }
        amount(1, 96, totals.balance(level), 1);
        rule(2);
    }

    void DETTAGLIFooter() override {
        rule(0);
        DFPRINT(1, 0, "TOTALE GENERALE", "", 1);
        DFPRINT(1, 16, REPLICATE(".", 46));
        amount(1, 62, totals.dare(0), 1);
        amount(1, 79, totals.avere(0), 1);
        amount(1, 96, totals.balance(0), 1);
        rule(2);
    }

    std::vector<GroupRow> rows_;
};

RegistrationList& byAccount() {
    static RegistrationList m(Report::Pr4, kByAccount);
    return m;
}
RegistrationList& byService() {
    static RegistrationList m(Report::Pr4B, kByService);
    return m;
}

}  // namespace

bool DETPr4Exe(const ReportArgs& args) { return byAccount().Exe(args); }
bool DETPr4Dbf() { return byAccount().Dbf(); }
bool DETPr4BExe(const ReportArgs& args) { return byService().Exe(args); }
bool DETPr4BDbf() { return byService().Dbf(); }

}  // namespace corvenzia
