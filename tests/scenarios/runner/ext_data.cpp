// Tables in scenarios: the demo working folder, and what a table holds.
//
//   folder demo [YEAR]                     the demo generator's working folder,
//                                          its registrations in YEAR (default:
//                                          the current year)
//   expect rows TABLE N                    TABLE has N rows not marked deleted
//   expect field TABLE "KEY" FIELD "value" the row of TABLE found by KEY in index
//                                          order 1 holds that value in FIELD
//
// The tables are read through a workstation of their own, as another
// workstation would read them: while the program runs and after it ended.
#include <memory>

#include "platform/data/demo.h"
#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/functions.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

// Opens TABLE in a workspace of its own; StepFailure when it does not open.
struct Reader {
    Workspace ws;
    OpenTableList list;
    Table* table = nullptr;
    Reader(const std::filesystem::path& folder, const std::string& name) : ws(folder) {
        installDataServices();
        if (!ws.use(name, Value(), list)) throw StepFailure(ws.lastError());
        table = ws.table(name);
    }
    ~Reader() { ws.close(list); }
};

std::string shown(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Text:
            return RTRIM(v.text());
        case Value::Kind::Number:
            return v.number().toString();
        case Value::Kind::Date:
            return DTOC(v.date());
        case Value::Kind::Logical:
            return v.logical() ? "T" : "F";
        default:
            return v.describe();
    }
}

bool sameValue(const Value& v, const std::string& want) {
    if (v.isNumber()) {
        auto d = Decimal::parse(want);
        return d && *d == v.number();
    }
    return shown(v) == want;
}

Registrar data([](Registry& reg) {
    reg.folderKind("demo", [](const std::filesystem::path& folder,
                              const std::vector<std::string>& args) {
        DemoOptions options;
        if (args.size() > 1 ||
            (args.size() == 1 &&
             (args[0].size() != 4 || args[0].find_first_not_of("0123456789") != std::string::npos)))
            throw std::runtime_error("folder demo [YEAR]");
        if (!args.empty()) options.year = std::stoi(args[0]);
        installDataServices();
        std::string error;
        if (!makeDemoFolder(folder, options, error)) throw std::runtime_error(error);
    });

    reg.step("expect rows", [](const Step& s, RunContext& rc) {
        if (s.args.size() != 2) throw StepFailure("expect rows TABLE N");
        Reader r(rc.setup.folder, s.args[0]);
        long n = 0;
        r.table->setOrder(0);
        for (r.table->goTop(); !r.table->eof(); r.table->skip(1)) ++n;
        if (std::to_string(n) != s.args[1])
            throw StepFailure(s.args[0] + " has " + std::to_string(n) + " rows");
    });

    reg.step("expect field", [](const Step& s, RunContext& rc) {
        if (s.args.size() != 4) throw StepFailure("expect field TABLE \"KEY\" FIELD \"value\"");
        Reader r(rc.setup.folder, s.args[0]);
        r.table->setOrder(1);
        if (!r.table->seekValue(Value(s.args[1])))
            throw StepFailure(s.args[0] + " has no row with the key \"" + s.args[1] + "\"");
        Value v = r.table->get(s.args[2]);
        if (!sameValue(v, s.args[3])) throw StepFailure(s.args[2] + " holds \"" + shown(v) + "\"");
    });
});

}  // namespace
}  // namespace corvenzia::scenario
