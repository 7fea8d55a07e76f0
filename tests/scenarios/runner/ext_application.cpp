// The application in scenarios: program "application" runs the whole program
// start (start-up hooks, Main, MenuExe and the main loop) in the scenario's
// working folder, and three expectations look at how it ended:
//
//   expect ended                  the program ended through QUIT
//   expect open none | T1 T2 ..   the tables open now; once the program has
//                                 ended, those still open when the last exit
//                                 procedure had run
//   expect file NAME present|absent   a file of the working folder (case ignored)
#include <algorithm>
#include <filesystem>

#include "app/menu_entries.h"
#include "core/startup.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/users.h"
#include "platform/data/workspace.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

struct RunRecord {
    bool running = false;
    bool ended = false;
    std::vector<std::string> openAtEnd;
};

RunRecord& record() {
    static RunRecord r;
    return r;
}

std::vector<std::string> openTables() {
    std::vector<std::string> out;
    if (!hasWorkspace()) return out;
    for (const auto& d : {"DETTAGLI", "BUDGET", "PIANO", "RECOVER", "TAB_GRUP", "TAB_CENC",
                          "TAB_COMM", "TAB_SERV", "TAB_GEN"})
        if (workspace().area(d)) out.push_back(d);
    return out;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& t : v) s += (s.empty() ? "" : " ") + t;
    return s.empty() ? "none" : s;
}

Registrar application([](Registry& reg) {
    reg.program("application", [](RunContext& rc) {
        Settings::instance().reset();
        ExitProcedures::instance().reset();
        record() = RunRecord{};
        record().running = true;
        // Registered first, so it runs after every other exit procedure.
        addExitProcedure("scenario", [] {
            record().ended = true;
            record().openAtEnd = openTables();
        });
        // The scenario's user is in the users table at its level; the login
        // dialog is answered by the scenario's login steps.
        {
            installDataServices();
            Workspace ws(rc.setup.folder);
            setWorkspace(&ws);
            if (const TableDef* users = findTable("DBUSERS")) createTable(*users, rc.setup.folder);
            std::string password = rc.setup.password, error;
            const bool added = addUser(rc.setup.user, password, rc.setup.level, error);
            setWorkspace(nullptr);
            if (!added) throw std::runtime_error("user " + rc.setup.user + ": " + error);
        }
        CommandParams params;
        std::vector<std::string> line;
        for (std::size_t i = 0; i < rc.setup.args.size(); ++i) {
            if (rc.setup.args[i] == "-") continue;
            line.push_back(rc.setup.args[i]);
            if (i < params.size()) params[i] = rc.setup.args[i];
        }
        try {
            runApplicationWith(params, line, mainMenuEntries());
        } catch (...) {
            record().running = false;
            throw;
        }
        record().running = false;
    });

    reg.step("expect ended", [](const Step&, RunContext&) {
        if (!record().ended) throw StepFailure("the program has not ended");
    });

    reg.step("expect open", [](const Step& s, RunContext&) {
        std::vector<std::string> want;
        if (!(s.args.size() == 1 && !s.quoted[0] && s.args[0] == "none"))
            for (const auto& a : s.args) want.push_back(a);
        std::vector<std::string> got = record().ended ? record().openAtEnd : openTables();
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        if (got != want) throw StepFailure("tables open: " + joined(got));
    });

    reg.step("expect file", [](const Step& s, RunContext& rc) {
        if (s.args.size() != 2 || (s.args[1] != "present" && s.args[1] != "absent"))
            throw StepFailure("expect file NAME present|absent");
        bool present = findFileNoCase(rc.setup.folder, s.args[0]).has_value();
        if (present != (s.args[1] == "present"))
            throw StepFailure(s.args[0] + (present ? " is present" : " is absent"));
    });
});

}  // namespace
}  // namespace corvenzia::scenario
