// DETBRW: the browse "Partitario Clienti/Fornitori". Five columns of the
// registration rows of one cost centre, the one of the budget line current
// around it, with the total of their amounts; it only shows rows (Esc closes
// it). Nothing in the program opens it yet.
//
// Its key reads the current row of BUDGET, which it does not open: a window
// or procedure around it must have a budget line current. When none has, the
// browse has no cost centre to show and says so instead of opening.
#include "platform/data/db.h"
#include "platform/data/table.h"
#include "platform/forms/browse.h"
#include "platform/forms/messages.h"
#include "registrations/registration_browses.h"

namespace corvenzia {

namespace {

using registration_browse::det;

const char* const kAmount = "@ZE 999,999,999.99";

// DETTAGLI order 2 leads with the cost centre, so the key below finds the
// rows of one cost centre together.
constexpr int kCostCentreOrder = 2;

bool budgetLineCurrent() {
    if (!hasWorkspace()) return false;
    Table* t = workspace().table("BUDGET");
    return t && !t->eof() && !t->deleted();
}

Value budgetCostCentre() { return FIELD("BUDGET", "BUD_CENCOS"); }

const ColumnRow kColumns[] = {
    // header, width, id, value, picture, total
    {"ANNO", 4, "REG_ANNO", [] { return det("REG_ANNO"); }, "!!!!"},
    {"N.", 5, "REG_NUMERO", [] { return det("REG_NUMERO"); }, "99999"},
    {"DATA REG.", 10, "REG_DATA", [] { return det("REG_DATA"); }, "99/99/9999"},
    {"DESCRIZIONE", 40, "DET_DESCR", [] { return det("DET_DESCR"); }, std::string(40, 'X')},
    {"IMPORTO", 14, "DET_IMPORT", [] { return det("DET_IMPORT"); }, kAmount,
     [] { return det("DET_IMPORT"); }},
};

struct DETBrw final : BrowseModule {
    DETBrw() : BrowseModule("DETBrw") {}

    // Set by the entry before an activation: the caller gave no key, so the
    // window's own key (the current budget line's cost centre) applies.
    bool ownKey = true;

    std::vector<std::string> tables() const override { return {"DETTAGLI"}; }
    std::string boundTable() const override { return "DETTAGLI"; }

    bool Dbf() override {
        if (!BrowseModule::Dbf()) return false;
        if (ownKey && !budgetLineCurrent()) {
            DBMSGERR(
                "Partitario Clienti/Fornitori//Nessuna riga di budget corrente: il partitario "
                "mostra le registrazioni del centro di costo di una riga di budget");
            return false;
        }
        return true;
    }

    WindowPtr create() override { return TBBRWNEW(-10, 0, 538, 632, 1, Value(), 1, "DETTAGLI"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Partitario Clienti/Fornitori", "");  // the default font
        w.W_KEY = &budgetCostCentre;
        addColumns(oWin, kColumns);
        addHiddenEntries(w, false);
    }

    // Without a key of the caller's, the window's own key, matched in the
    // cost-centre order unless the caller names another.
    void activate(const ExeArgs& args, const std::string& cClose) override {
        ExeArgs scope = args;
        if (!scope.bTbKey) {
            scope.bTbKey = &budgetCostCentre;
            if (!scope.nTbOrd.isNumber()) scope.nTbOrd = Value(kCostCentreOrder);
        }
        BrowseModule::activate(scope, cClose);
    }

    // No menu entry reaches them: the window only shows rows.
    bool editForm(const std::string&, const Array&) override { return false; }
    bool deleteRow() override { return false; }
};

DETBrw& module() {
    static DETBrw m;
    return m;
}

}  // namespace

bool DETBrwExe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt, LogicalBlock bTbBrk,
               std::optional<std::string> cClose) {
    DETBrw& m = module();
    if (m.nWin == 0) m.ownKey = !bTbKey;  // a nested call leaves the running one alone
    return m.Exe(nTbOrd, std::move(bTbKey), std::move(bTbFlt), std::move(bTbBrk),
                 std::move(cClose));
}

}  // namespace corvenzia
