// Scenario steps for the budget windows.
//
// Folder:
//   folder budgets        every table of the dictionary, with
//                         TAB_CENC  CC1 "Amministrazione", CC2 "Magazzino"
//                         TAB_GRUP  G1 "Spese generali", G2 "Ricavi di vendita"
//                         TAB_SERV  SV1 "Pulizie"
//                         PIANO     A100 "Cancelleria" (S, G1, cost centre SI,
//                                   job order NO)
//                         BUDGET    CC1 R G2 2024: budget January 1000,
//                                   February 2500, BUD_TOT 999 (stale),
//                                   actual January 1234.50, CON_TOT 0 (stale);
//                                   CC2 S G1 2024: budget January 500,
//                                   actual January 100.25, totals right
// Programs:
//   start budget-form     the earlier budget form (BUDFormExe), opened by name
//                         with the header's `args` as its mode (none: "i")
//   start budget-edb      the budget form without entry fields (BUDEdbExe),
//                         likewise
// Both work on the scenario's folder with every table of the dictionary
// created; rows are put with `put` (another workstation) before the program
// starts: a `put` step before the first wait.
//
// Steps:
//   expect footer COLUMN "text"   the footer of the grid on top under COLUMN
//                                 (its id, case ignored, or its number from 1)
//                                 reads that text, blanks around it cut: a
//                                 total as its picture shows it, or the
//                                 column's fixed footer text
//   expect lock TABLE "KEY" free|held
//   expect lock TABLE free|held   another workstation tries the row lock of
//                                 the row with that key (index order 1), or
//                                 the table's lock, and lets it go at once:
//                                 free when it got it, held when refused
#include <memory>

#include "budgets/budgets.h"
#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/window.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "tests/scenarios/runner/runner_tables.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

std::unique_ptr<Workspace>& programWorkspace() {
    static std::unique_ptr<Workspace> w;
    return w;
}

Value amount(const char* text) { return Value(*Decimal::parse(text)); }

void prepareFolder(const std::filesystem::path& folder, const std::vector<std::string>& args) {
    if (!args.empty()) throw std::runtime_error("folder budgets takes no arguments");
    installDataServices();
    createMissingTables(folder);
    Workspace ws(folder);
    UsingWorkspace using_(&ws);
    putCodeEntry("TAB_CENC", "CC1", {{"CEN_DESCR", Value("Amministrazione")}});
    putCodeEntry("TAB_CENC", "CC2", {{"CEN_DESCR", Value("Magazzino")}});
    putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Spese generali")}});
    putCodeEntry("TAB_GRUP", "G2", {{"GRU_DESCR", Value("Ricavi di vendita")}});
    putCodeEntry("TAB_SERV", "SV1", {{"SERV_DES", Value("Pulizie")}});
    appendRow("PIANO", {{"CONTO", Value("A100")},
                        {"PIA_DESCR", Value("Cancelleria")},
                        {"PIA_CENCOS", Value("SI")},
                        {"PIA_COMM", Value("NO")},
                        {"PIA_TIPO", Value("S")},
                        {"PIA_GRUPPO", Value("G1")}});
    appendRow("BUDGET", {{"BUD_CENCOS", Value("CC1")},
                         {"BUD_TIPO", Value("R")},
                         {"BUD_GRUPPO", Value("G2")},
                         {"BUD_ANNO", Value("2024")},
                         {"BUD_GEN", amount("1000")},
                         {"BUD_FEB", amount("2500")},
                         {"BUD_TOT", amount("999")},
                         {"CON_GEN", amount("1234.50")},
                         {"CON_TOT", amount("0")}});
    appendRow("BUDGET", {{"BUD_CENCOS", Value("CC2")},
                         {"BUD_TIPO", Value("S")},
                         {"BUD_GRUPPO", Value("G1")},
                         {"BUD_ANNO", Value("2024")},
                         {"BUD_GEN", amount("500")},
                         {"BUD_TOT", amount("500")},
                         {"CON_GEN", amount("100.25")},
                         {"CON_TOT", amount("100.25")}});
    DBCLOSEALL();
}

// The program's workstation over the scenario's folder, tables created.
void startWorkstation(RunContext& rc) {
    setWorkspace(nullptr);
    auto& ws = programWorkspace();
    ws.reset();
    createMissingTables(rc.setup.folder);
    ws = std::make_unique<Workspace>(rc.setup.folder);
    ws->setLockWaitMs(50);
    setWorkspace(ws.get());
    installDataServices();
    setDisplayFormatter([](const Value& v, const std::string& picture) {
        return picture.empty() ? v.text() : TRANSFORM(v, picture);
    });
}

ExeArgs modeFromArgs(const RunContext& rc) {
    ExeArgs a;
    if (!rc.setup.args.empty() && rc.setup.args[0] != "-") a.cMode = rc.setup.args[0];
    return a;
}

bool sameId(const std::string& a, const std::string& b) { return UPPER(a) == UPPER(b); }

void expectFooter(const Step& st, RunContext& rc) {
    if (st.args.size() != 2) throw StepFailure("expect footer COLUMN \"text\"");
    const WindowView* w = rc.screen.top();
    if (!w || !w->grid) throw StepFailure("the window on top has no grid");
    const auto& columns = w->grid->columns;
    const BrowseColumnView* col = nullptr;
    for (const auto& c : columns)
        if (sameId(c.id, st.args[0])) col = &c;
    if (!col && !st.args[0].empty() &&
        st.args[0].find_first_not_of("0123456789") == std::string::npos) {
        const std::size_t n = std::stoul(st.args[0]);
        if (n >= 1 && n <= columns.size()) col = &columns[n - 1];
    }
    if (!col) throw StepFailure("the grid has no column " + st.args[0]);
    const std::string got = ALLTRIM(col->totalled ? col->total : col->footer);
    if (got != st.args[1]) throw StepFailure("the footer reads \"" + got + "\"");
}

void expectLock(const Step& st, RunContext& rc) {
    const bool keyed = st.args.size() == 3;
    if ((st.args.size() != 2 && !keyed) || (st.args.back() != "free" && st.args.back() != "held"))
        throw StepFailure("expect lock TABLE [\"KEY\"] free|held");
    const std::string& table = st.args[0];
    Workspace ws(rc.setup.folder);
    ws.setLockWaitMs(50);
    UsingWorkspace using_(&ws);
    OpenTableList list;
    if (!ws.use(table, Value(), list))
        throw StepFailure("cannot open " + table + ": " + ws.lastError());
    bool got = false;
    if (keyed) {
        Table& t = *ws.table(table);
        t.setOrder(1);
        const std::string key = KeyExpression::fromValue(Value(st.args[1]));
        if (!t.seekValue(Value(st.args[1])) || t.keyOf(1).compare(0, key.size(), key) != 0) {
            ws.close(list);
            throw StepFailure(table + " has no row with the key \"" + st.args[1] + "\"");
        }
        got = t.lockRecord();
        t.unlockRecords();
    } else {
        got = ws.lockFile(table);
        if (got) ws.unlockFile(table);
    }
    ws.close(list);
    if (got != (st.args.back() == "free"))
        throw StepFailure(std::string("the lock is ") + (got ? "free" : "held"));
}

Registrar budgets([](Registry& reg) {
    reg.folderKind("budgets", &prepareFolder);
    reg.program("budget-form", [](RunContext& rc) {
        startWorkstation(rc);
        BUDFormExe(modeFromArgs(rc));
    });
    reg.program("budget-edb", [](RunContext& rc) {
        startWorkstation(rc);
        BUDEdbExe(modeFromArgs(rc));
    });
    reg.step("expect footer", &expectFooter);
    reg.step("expect lock", &expectLock);
});

}  // namespace
}  // namespace corvenzia::scenario
