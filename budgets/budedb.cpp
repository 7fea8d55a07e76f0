// BUDEDB: the budget form without entry fields. It shows nothing of a line:
// its save rewrites the line's three keys and recomputes both totals from the
// stored months, never writing the year or a month; an insert needs valid
// keys (from the opener's inherited values).
#include "budgets/budget_form.h"
#include "budgets/budgets.h"
#include "platform/data/db.h"

namespace corvenzia {

namespace {

const ButtonRow kButtons[] = {
    // id, caption, row, column, height, width, action, usable in, message
    {"but0001", "O^K", 44, 8, 22, 24, "wri", "am", "Registra e chiude", "", 2, false,
     &BudgetForm::level1},
    {"but0002", "^Abbandona", 44, 56, 22, 80, "esc", "am", "Abbandona senza salvare"},
};

const std::vector<std::string> kHelpIds = {"0039000137", "0039000138", "0039000139",
                                           "0039000140", "0039000141", "0039000142"};

struct BUDEdb final : BudgetForm {
    BUDEdb() : BudgetForm("BUDEdb", Rules{.wholeLine = false, .pages = false}) {}

    WindowPtr create() override { return TBBRWNEW(254, 0, 296, 632, 2, Value(), 1, "BUDGET"); }

    void build(WindowObject& w) override {
        addCommonParts(w, true, kHelpIds);
        add(w, kButtons);
    }
};

BUDEdb& module() {
    static BUDEdb m;
    return m;
}

}  // namespace

bool BUDEdbExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
