// Scenario steps for the chart of accounts and the tables beneath it (the
// stored rows are checked with the data steps of ext_data.cpp).
//
// Programs:
//   start accounts        the chart-of-accounts browse (PIABrwExe), as the
//                          main menu opens it, on the working folder
//   start accounts-form   the account record form (PIAFrmExe)
// The working folder gets every table of the dictionary that it lacks.
//
// Steps (the table steps follow the format's description):
//   station N lock TABLE "KEY"        workstation N locks the row with that key
//   station N unlock TABLE "KEY"      ... and releases it
//   station N lockfile TABLE          workstation N takes the table's lock
//   station N unlockfile TABLE        ... and releases it
//   station N write TABLE "KEY" FIELD "value" ...
//                                     workstation N writes fields of the row
//                                     with that key, appending it when missing
//   station N delete TABLE "KEY"      workstation N marks the row with that
//                                     key deleted, as a table tool would: under
//                                     its row lock, nothing else touched (no
//                                     actuals taken out, no cascade)
//   expect grid ROW "c1|c2|..."       row ROW (0 first) of the grid on top
//                                     shows those cells (trailing blanks cut)
//   expect grid count N               the grid on top shows N rows
//   expect grid empty                 the grid on top shows no row
// Workstation numbers name other workstations than the program's own; the
// keys are keys of index order 1.
#include <map>
#include <memory>

#include "accounts/accounts.h"
#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/functions.h"
#include "tests/scenarios/runner/runner_tables.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

struct Stations {
    std::filesystem::path folder;
    std::unique_ptr<Workspace> program;
    std::map<std::string, std::unique_ptr<Workspace>> others;
    std::map<std::string, OpenTableList> lists;
};

Stations& stations() {
    static Stations s;
    return s;
}

// The program's workstation over the scenario's folder, tables created.
void startWorkstation(RunContext& rc) {
    Stations& s = stations();
    s.others.clear();
    s.lists.clear();
    if (s.program) {
        setWorkspace(nullptr);
        s.program.reset();
    }
    s.folder = rc.setup.folder;
    createMissingTables(s.folder);
    s.program = std::make_unique<Workspace>(s.folder);
    s.program->setLockWaitMs(50);
    setWorkspace(s.program.get());
    installDataServices();
}

// Runs `f` as workstation `n`, with TABLE open there and positioned on the
// row of `key` (order 1) when a key is given. Any program that has opened
// the scenario's folder will do (`start application` too); the workstations
// live until the scenario ends.
template <class F>
void asStation(RunContext& rc, const std::string& n, const std::string& table, F&& f) {
    Stations& s = stations();
    if (!hasWorkspace()) throw StepFailure("no program has opened the working folder");
    if (s.folder != rc.setup.folder) {
        s.others.clear();
        s.lists.clear();
        s.folder = rc.setup.folder;
    }
    auto& ws = s.others[n];
    if (!ws) {
        ws = std::make_unique<Workspace>(s.folder);
        ws->setLockWaitMs(50);
    }
    UsingWorkspace using_(ws.get());
    if (!ws->use(table, Value(), s.lists[n + "/" + table]))
        throw StepFailure("workstation " + n + " cannot open " + table + ": " + ws->lastError());
    f(*ws->table(table));
}

bool seekKey(Table& t, const std::string& key) {
    t.setOrder(1);
    return t.seekValue(Value(key)) && RTRIM(t.keyOf(1)) == RTRIM(KeyExpression::fromValue(key));
}

void station(const Step& st, RunContext& rc) {
    if (st.args.size() < 3)
        throw StepFailure("station N lock|unlock|lockfile|unlockfile|write|delete TABLE ...");
    const std::string& n = st.args[0];
    const std::string& what = st.args[1];
    const std::string table = st.args[2];
    asStation(rc, n, table, [&](Table& t) {
        if (what == "lockfile") {
            if (!workspace().lockFile(table)) throw StepFailure("the table lock was refused");
            return;
        }
        if (what == "unlockfile") {
            workspace().unlockFile(table);
            return;
        }
        if (st.args.size() < 4) throw StepFailure("the step needs the row's key");
        const std::string key = st.args[3];
        const bool found = seekKey(t, key);
        if (what == "lock") {
            if (!found) throw StepFailure("no row with the key \"" + key + "\"");
            if (!t.lockRecord()) throw StepFailure("the row lock was refused");
        } else if (what == "unlock") {
            t.unlockRecords();
        } else if (what == "delete") {
            if (!found) throw StepFailure("no row with the key \"" + key + "\"");
            if (!t.lockRecord()) throw StepFailure("the row lock was refused");
            t.deleteRow();
            t.commit();
            t.unlockRecords();
        } else if (what == "write") {
            if (st.args.size() % 2 != 0) throw StepFailure("FIELD \"value\" pairs expected");
            if (found) {
                if (!t.lockRecord()) throw StepFailure("the row lock was refused");
            } else {
                if (!t.appendBlank()) throw StepFailure("the append was refused");
                // The key's fields take their part of the key.
                std::size_t at = 0;
                for (const auto& part : t.def().order(1)->key.parts) {
                    const int width = t.dbf().field(part.field).length;
                    t.put(part.field,
                          Value(key.size() > at ? key.substr(at, width) : std::string()));
                    at += width;
                }
            }
            for (std::size_t i = 4; i + 1 < st.args.size(); i += 2)
                t.put(st.args[i], Value(st.args[i + 1]));
            t.commit();
            t.unlockRecords();
        } else {
            throw StepFailure("unknown station step '" + what + "'");
        }
    });
}

void expectGrid(const Step& st, RunContext& rc) {
    const WindowView* w = rc.screen.top();
    if (!w || !w->grid) throw StepFailure("the window on top has no grid");
    const auto& rows = w->grid->rows;
    auto joined = [](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "|" : "") + RTRIM(cells[i]);
        return line;
    };
    if (st.args.size() == 1 && st.args[0] == "empty") {
        if (!rows.empty())
            throw StepFailure("the grid shows " + std::to_string(rows.size()) +
                              " row(s), the first \"" + joined(rows[0]) + "\"");
        return;
    }
    if (st.args.size() == 2 && st.args[0] == "count") {
        if (std::to_string(rows.size()) != st.args[1])
            throw StepFailure("the grid shows " + std::to_string(rows.size()) + " row(s)");
        return;
    }
    if (st.args.size() != 2)
        throw StepFailure("expect grid ROW \"cells\", expect grid count N or expect grid empty");
    std::size_t r = 0;
    try {
        r = static_cast<std::size_t>(std::stoi(st.args[0]));
    } catch (const std::exception&) {
        throw StepFailure("row '" + st.args[0] + "' is not a number");
    }
    if (r >= rows.size())
        throw StepFailure("the grid shows " + std::to_string(rows.size()) + " row(s)");
    if (joined(rows[r]) != st.args[1])
        throw StepFailure("row " + st.args[0] + " shows \"" + joined(rows[r]) + "\"");
}

Registrar accounts([](Registry& reg) {
    reg.program("accounts", [](RunContext& rc) {
        startWorkstation(rc);
        PIABrwExe();
    });
    reg.program("accounts-form", [](RunContext& rc) {
        startWorkstation(rc);
        PIAFrmExe();
    });
    reg.step("station", &station);
    reg.step("expect grid", &expectGrid);
});

}  // namespace
}  // namespace corvenzia::scenario
