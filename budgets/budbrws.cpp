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
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"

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

const char* const kBudgetPicture = "@ZE 99,999,999";
const char* const kActualPicture = "@ZE 99,999,999.99";

struct Column {
    const char* header;
    ValueBlock value;
    int width;
    const char* id;
    const char* picture;
    bool totalled;
    const char* footer;  // a fixed footer text, or nullptr
};

Column month(const char* header, const char* field, int width, const char* picture) {
    return {header, StoredField(field), width, field, picture, true, nullptr};
}

std::vector<Column> columns() {
    std::vector<Column> c = {
        {"TIPO", &typeText, 6, "exp00010033", "!!!!!!", false, nullptr},
        {"C.DI COSTO", [] { return budget("BUD_CENCOS"); }, 15, "BUD_CENCOS", "!!!!!!!!!!!!!!!",
         false, nullptr},
        {"GRUPPO", [] { return budget("BUD_GRUPPO"); }, 6, "BUD_GRUPPO", "!!!!!", false, nullptr},
        {"ANNO", [] { return budget("BUD_ANNO"); }, 4, "BUD_ANNO", "!!!!", false, "Budget"},
    };
    for (std::size_t m = 0; m < 12; ++m)
        c.push_back(month(kMonthNames[m], kBudgetMonths[m], 10, kBudgetPicture));
    c.push_back({"TOTALE", storedSum(kBudgetMonths), 10, "exp00010016",
                 kBudgetPicture, true, nullptr});
    c.push_back({"Consuntivo ->", [] { return Value(" ---> "); }, 13, "exp00010032", "!!!!!!",
                 false, "<- Budget"});
    for (std::size_t m = 0; m < 12; ++m)
        c.push_back(month(kMonthNames[m], kActualMonths[m], 13, kActualPicture));
    c.push_back({"TOT.CONSUNTIVO", storedSum(kActualMonths), 14, "exp00010031",
                 "@ZE 999,999,999.99", true, nullptr});
    return c;
}

struct BUDBrws final : BrowseModule {
    BUDBrws() : BrowseModule("BUDBrws") {}

    std::vector<std::string> tables() const override { return {"BUDGET"}; }
    std::string boundTable() const override { return "BUDGET"; }

    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "BUDGET"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Budget", "1");
        for (const Column& c : columns()) {
            const std::string footer = c.footer ? c.footer : "";
            TBADDCOLUMN(oWin, c.value, c.width, c.id, c.header, c.totalled ? c.value : ValueBlock(),
                        c.picture, c.totalled ? c.picture : "", Value(),
                        c.footer ? ValueBlock([footer] { return Value(footer); }) : ValueBlock(),
                        Value(), "", {"B+/W*", "BG/W*", "W+/BG"});
        }
        addStandardMenu(w, {"^File",
                            {"Azioni sul file della browse", "Inserimento nuova riga",
                             "Modifica riga", "Cancella la riga", ""},
                            {"0038000133", "0038000134", "0038000135", "0038000136",
                             "0038000143"}});
        // Insert and delete keep the level-1 rule inside the operation too,
        // whatever reaches them past the menu.
        for (MenuEntry& e : w.W_MENUARRAY)
            if (e.id == "11" || e.id == "13")
                e.action = [guarded = e.action] {
                    if (requireLevel(1)) guarded();
                };
    }

    bool editForm(const std::string& cMode, const Array& aInh) override {
        ExeArgs a;
        a.cMode = cMode;
        if (cMode == "a") a.arrInh = aInh;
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
    return module().Exe({.nTbOrd = nTbOrd,
                         .bTbKey = std::move(bTbKey),
                         .bTbFlt = std::move(bTbFlt),
                         .bTbBrk = std::move(bTbBrk),
                         .cClose = std::move(cClose)});
}

}  // namespace corvenzia
