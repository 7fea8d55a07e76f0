// BUDBRWS: the budget browse. Every line of BUDGET in the order of its scope
// (index order 1 from the main menu): type, keys, the twelve budget months
// and their sum, a separator, the twelve actual months and their sum, with
// every amount column totalled in the footer. Inserts and modifies through
// the budget form; deletes a line with its registrations through BUDGETDid.
#include "budgets/budget_fields.h"
#include "budgets/budgets.h"
#include "core/access.h"
#include "core/deletes.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/browse.h"

namespace corvenzia {

namespace {

Value budget(const char* field) { return FIELD("BUDGET", field); }

// A field of the open BUDGET read by its position, found by name the first
// time: the opening adds up 26 columns over every line, so each read counts.
class StoredField {
  public:
    explicit StoredField(const char* name) : name_(name) {}
    Value operator()() const {
        const Table* t = workspace().table("BUDGET");
        if (!t) return budget(name_);  // reports the table not open
        const DbfFile& f = t->dbf();
        if (at_ < 0 || static_cast<std::size_t>(at_) >= f.fields().size() ||
            f.fields()[static_cast<std::size_t>(at_)].name != name_)
            at_ = f.fieldIndex(name_);
        return at_ < 0 ? budget(name_) : f.get(static_cast<std::size_t>(at_));
    }

  private:
    const char* name_;
    mutable int at_ = -1;
};

// "R" is revenue; every other type, blank included, counts as cost.
Value typeText() { return Value(textEq(budget("BUD_TIPO").text(), "R") ? "Ricavi" : "Costi"); }

// The sums add the stored months; the stored totals are not read.
ValueBlock storedSum(const std::array<const char*, 12>& names) {
    std::vector<StoredField> months(names.begin(), names.end());
    return [months] {
        Decimal sum;
        for (const StoredField& m : months) sum = sum + m().number();
        return Value(sum);
    };
}

// A month column: its amount is its total.
ColumnRow month(const char* header, const char* field, int width, const char* picture) {
    return {header, width, field, StoredField(field), picture, StoredField(field)};
}

const char* const kBudget = "@ZE 99,999,999";
const char* const kActual = "@ZE 99,999,999.99";
const ValueBlock kBudgetSum = storedSum(kBudgetMonths);
const ValueBlock kActualSum = storedSum(kActualMonths);

const ColumnRow kColumns[] = {
    // header, width, id, value, picture, total, e11, footer
    {"TIPO", 6, "exp00010033", &typeText, "!!!!!!"},
    {"C.DI COSTO", 15, "BUD_CENCOS", StoredField("BUD_CENCOS"), "!!!!!!!!!!!!!!!"},
    {"GRUPPO", 6, "BUD_GRUPPO", StoredField("BUD_GRUPPO"), "!!!!!"},
    {"ANNO", 4, "BUD_ANNO", StoredField("BUD_ANNO"), "!!!!", {}, "", "Budget"},
    month("GENNAIO", "BUD_GEN", 10, kBudget),
    month("FEBBRAIO", "BUD_FEB", 10, kBudget),
    month("MARZO", "BUD_MAR", 10, kBudget),
    month("APRILE", "BUD_APR", 10, kBudget),
    month("MAGGIO", "BUD_MAG", 10, kBudget),
    month("GIUGNO", "BUD_GIU", 10, kBudget),
    month("LUGLIO", "BUD_LUG", 10, kBudget),
    month("AGOSTO", "BUD_AGO", 10, kBudget),
    month("SETTEMBRE", "BUD_SET", 10, kBudget),
    month("OTTOBRE", "BUD_OTT", 10, kBudget),
    month("NOVEMBRE", "BUD_NOV", 10, kBudget),
    month("DICEMBRE", "BUD_DIC", 10, kBudget),
    {"TOTALE", 10, "exp00010016", kBudgetSum, kBudget, kBudgetSum},
    {"Consuntivo ->",
     13,
     "exp00010032",
     [] { return Value(" ---> "); },
     "!!!!!!",
     {},
     "",
     "<- Budget"},
    month("GENNAIO", "CON_GEN", 13, kActual),
    month("FEBBRAIO", "CON_FEB", 13, kActual),
    month("MARZO", "CON_MAR", 13, kActual),
    month("APRILE", "CON_APR", 13, kActual),
    month("MAGGIO", "CON_MAG", 13, kActual),
    month("GIUGNO", "CON_GIU", 13, kActual),
    month("LUGLIO", "CON_LUG", 13, kActual),
    month("AGOSTO", "CON_AGO", 13, kActual),
    month("SETTEMBRE", "CON_SET", 13, kActual),
    month("OTTOBRE", "CON_OTT", 13, kActual),
    month("NOVEMBRE", "CON_NOV", 13, kActual),
    month("DICEMBRE", "CON_DIC", 13, kActual),
    {"TOT.CONSUNTIVO", 14, "exp00010031", kActualSum, "@ZE 999,999,999.99", kActualSum},
};

struct BUDBrws final : BrowseModule {
    BUDBrws() : BrowseModule("BUDBrws") {}

    std::vector<std::string> tables() const override { return {"BUDGET"}; }
    std::string boundTable() const override { return "BUDGET"; }

    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "BUDGET"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Budget", "1");
        addColumns(oWin, kColumns);
        addStandardMenu(w,
                        {"^File",
                         {"Azioni sul file della browse", "Inserimento nuova riga", "Modifica riga",
                          "Cancella la riga", ""},
                         {"0038000133", "0038000134", "0038000135", "0038000136", "0038000143"}});
    }

    // Insert and delete keep the level-1 rule inside the operation too,
    // whatever reaches them past the menu.
    ActionBlock standardAction(Does does) override {
        ActionBlock action = BrowseModule::standardAction(does);
        if (does != Does::Insert && does != Does::Delete) return action;
        return [action] {
            if (requireLevel(1)) action();
        };
    }

    bool editForm(const std::string& cMode, const Array& inherited) override {
        ExeArgs a;
        a.cMode = cMode;
        if (cMode == "a") a.arrInh = inherited;
        return BUDFrmExe(std::move(a));
    }
    bool deleteRow() override { return BUDGETDid(); }
};

BUDBrws& module() {
    static BUDBrws m;
    return m;
}

}  // namespace

bool BUDBrwsExe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt, LogicalBlock bTbBrk,
                std::optional<std::string> cClose) {
    return module().Exe(nTbOrd, std::move(bTbKey), std::move(bTbFlt), std::move(bTbBrk),
                        std::move(cClose));
}

}  // namespace corvenzia
