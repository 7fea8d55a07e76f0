// Scenario steps for the registration browses (ext_regbrowse).
//
// The browses are reached through the application (start application, then
// the main menu's entry 11), so rows put while the main menu waits are in the
// browse when it opens.
//
// Steps:
//   put TABLE "KEY" FIELD "value" ...   another workstation appends a row
//                                       (first making the dictionary's tables
//                                       that the folder lacks, empty)
//                                       whose order-1 key fields take KEY, the
//                                       other fields as given (numbers and
//                                       dates as their field's type wants)
//   expect totals "HEADER=total ..."    the totals line of the grid on top,
//                                       one HEADER=total per totalled column,
//                                       trimmed, a negative total's
//                                       parentheses closed up: "SALDO=(8.00)"
//   expect stored TABLE "KEY" FIELD "value"  the row of TABLE found by KEY
//                                       (order 1) holds the value; numbers
//                                       compare as numbers
#include <memory>

#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/runtime/functions.h"
#include "tests/scenarios/runner/runner_tables.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

// Runs `f` with TABLE open in a workstation of its own, then gives the
// program its workstation back.
template <class F>
void asOther(RunContext& rc, const std::string& table, F&& f) {
    createMissingTables(rc.setup.folder);
    Workspace ws(rc.setup.folder);
    ws.setLockWaitMs(50);
    UsingWorkspace using_(&ws);
    OpenTableList list;
    if (!ws.use(table, Value(), list))
        throw StepFailure("cannot open " + table + ": " + ws.lastError());
    f(*ws.table(table));
    ws.close(list);
}

Value typed(Table& t, const std::string& field, const std::string& text) {
    switch (t.dbf().field(field).type) {
        case FieldType::Numeric: {
            auto d = Decimal::parse(text);
            if (!d) throw StepFailure(field + ": \"" + text + "\" is not a number");
            return Value(*d);
        }
        case FieldType::Date:
            return Value(CTOD(text));
        default:
            return Value(text);
    }
}

void put(const Step& st, RunContext& rc) {
    if (st.args.size() < 2 || st.args.size() % 2 != 0)
        throw StepFailure("put TABLE \"KEY\" FIELD \"value\" ...");
    asOther(rc, st.args[0], [&](Table& t) {
        if (!t.appendBlank()) throw StepFailure("the append was refused");
        std::size_t at = 0;
        const std::string& key = st.args[1];
        for (const auto& part : t.def().order(1)->key.parts) {
            const int width = t.dbf().field(part.field).length;
            t.put(part.field, Value(key.size() > at ? key.substr(at, width) : std::string()));
            at += width;
        }
        for (std::size_t i = 2; i + 1 < st.args.size(); i += 2)
            t.put(st.args[i], typed(t, st.args[i], st.args[i + 1]));
        t.commit();
        t.unlockRecords();
    });
}

std::string compact(const std::string& shown) {
    std::string s = ALLTRIM(shown);
    if (!s.empty() && s[0] == '(') s = "(" + ALLTRIM(s.substr(1));
    return s;
}

void expectTotals(const Step& st, RunContext& rc) {
    if (st.args.size() != 1) throw StepFailure("expect totals \"HEADER=total ...\"");
    const WindowView* w = rc.screen.top();
    if (!w || !w->grid) throw StepFailure("the window on top has no grid");
    std::string got;
    for (const auto& c : w->grid->columns)
        if (c.totalled) got += (got.empty() ? "" : " ") + c.header + "=" + compact(c.total);
    if (got != st.args[0]) throw StepFailure("the totals read \"" + got + "\"");
}

void expectStored(const Step& st, RunContext& rc) {
    if (st.args.size() != 4) throw StepFailure("expect stored TABLE \"KEY\" FIELD \"value\"");
    asOther(rc, st.args[0], [&](Table& t) {
        t.setOrder(1);
        if (!t.seekValue(Value(st.args[1])))
            throw StepFailure(st.args[0] + " has no row with the key \"" + st.args[1] + "\"");
        const Value v = t.get(st.args[2]);
        const bool same =
            v.isNumber() ? Decimal::parse(st.args[3]) == v.number() : RTRIM(v.text()) == st.args[3];
        if (!same)
            throw StepFailure(st.args[2] + " holds \"" +
                              (v.isNumber() ? v.number().toString(2) : RTRIM(v.text())) + "\"");
    });
}

Registrar registrationBrowses([](Registry& reg) {
    reg.step("put", &put);
    reg.step("expect totals", &expectTotals);
    reg.step("expect stored", &expectStored);
});

}  // namespace
}  // namespace corvenzia::scenario
