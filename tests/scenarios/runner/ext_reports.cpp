// Printed reports in scenarios.
//
// Header:
//   date DD-MM-YYYY          the run's date: what the program takes for today
//                            (reports print it on every page)
// Folders:
//   folder budget-sample     every table of the dictionary, with groupings G1
//                            "Vendite" and G2 "Personale", cost centres C1
//                            "Sede" and C2 "Filiale", the company name, and
//                            four budget lines of 2024 (see below)
//   folder budget-sample without-budget
//                            the same without the file of BUDGET
// Expectations, on the last print job:
//   expect line "text"       one printed line, on any page, reads exactly so
//                            (blanks at its end ignored); a text ending in
//                            "..." asks only for the line's beginning
//   expect lines             the "|" lines that follow are printed on one page
//                            in that order, other lines between them allowed;
//                            each line as in `expect line`
#include <sstream>

#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/date.h"
#include "platform/runtime/functions.h"
#include "tests/scenarios/runner/runner_tables.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

std::vector<std::vector<std::string>> printedPages(RunContext& rc) {
    if (rc.screen.printedJobs().empty()) throw StepFailure("nothing was printed");
    std::vector<std::vector<std::string>> pages;
    for (const auto& text : rc.screen.lastPrintedPages()) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) lines.push_back(RTRIM(l));
        pages.push_back(std::move(lines));
    }
    return pages;
}

// A printed line as an expectation names it: exactly, or by its beginning.
bool matches(const std::string& printed, const std::string& want) {
    const std::string w = RTRIM(want);
    if (w.size() >= 3 && w.compare(w.size() - 3, 3, "...") == 0)
        return printed.compare(0, w.size() - 3, w, 0, w.size() - 3) == 0;
    return printed == w;
}

// The four budget lines of 2024, as "centre type grouping" and their
// January and February budget and actual.
struct SampleLine {
    const char *cencos, *tipo, *gruppo, *budGen, *conGen, *budFeb, *conFeb;
};
const SampleLine kSample[] = {
    {"C1", "R", "G1", "80", "100", "90", "85.50"},
    {"C1", "S", "G2", "50", "30", "50", "60.25"},
    {"C2", "R", "G1", "200", "250", "0", "10"},
    {"C2", "S", "G2", "120", "100.50", "100", "99.49"},
};

void budgetSample(const std::filesystem::path& folder, const std::vector<std::string>& args) {
    if (!args.empty() && !(args.size() == 1 && args[0] == "without-budget"))
        throw std::runtime_error("folder budget-sample [without-budget]");
    fillNewFolder(folder, [&](Workspace& ws) {
        putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Vendite")}});
        putCodeEntry("TAB_GRUP", "G2", {{"GRU_DESCR", Value("Personale")}});
        putCodeEntry("TAB_CENC", "C1", {{"CEN_DESCR", Value("Sede")}});
        putCodeEntry("TAB_CENC", "C2", {{"CEN_DESCR", Value("Filiale")}});
        putCodeEntry("TAB_GEN", "0001", {{"GEN_RAGION", Value("Corvenzia S.r.l.")}});
        OpenTableList list;
        if (!ws.use("BUDGET", Value(), list)) throw std::runtime_error(ws.lastError());
        Table& t = *ws.table("BUDGET");
        for (const SampleLine& s : kSample) {
            if (!t.appendBlank()) throw std::runtime_error("BUDGET: append refused");
            t.put("BUD_ANNO", Value("2024"));
            t.put("BUD_CENCOS", Value(s.cencos));
            t.put("BUD_TIPO", Value(s.tipo));
            t.put("BUD_GRUPPO", Value(s.gruppo));
            t.put("BUD_GEN", Value(*Decimal::parse(s.budGen)));
            t.put("CON_GEN", Value(*Decimal::parse(s.conGen)));
            t.put("BUD_FEB", Value(*Decimal::parse(s.budFeb)));
            t.put("CON_FEB", Value(*Decimal::parse(s.conFeb)));
            t.commit();
            t.unlockRecords();
        }
        ws.close(list);
        if (!args.empty()) std::filesystem::remove(folder / "BUDGET.DBF");
    });
}

Registrar reports([](Registry& reg) {
    reg.header("date", [](const std::vector<std::string>* args) {
        if (!args) {
            Date::fixToday(std::nullopt);
            return;
        }
        const std::string text = args->size() == 1 ? (*args)[0] : std::string();
        std::optional<Date> d;
        if (text.size() == 10 && text[2] == '-' && text[5] == '-')
            d = Date::fromDtos(text.substr(6, 4) + text.substr(3, 2) + text.substr(0, 2));
        if (!d || d->empty()) throw std::runtime_error("date DD-MM-YYYY, not '" + text + "'");
        Date::fixToday(d);
    });

    reg.folderKind("budget-sample", &budgetSample);

    reg.step("expect line", [](const Step& s, RunContext& rc) {
        if (s.args.size() != 1) throw StepFailure("expect line \"text\"");
        for (const auto& page : printedPages(rc))
            for (const auto& l : page)
                if (matches(l, s.args[0])) return;
        throw StepFailure("no printed line reads \"" + s.args[0] + "\"");
    });

    reg.step("expect lines", [](const Step& s, RunContext& rc) {
        const auto pages = printedPages(rc);
        std::size_t best = 0, bestPage = 0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            std::size_t next = 0;
            for (const auto& l : pages[p])
                if (next < s.block.size() && matches(l, s.block[next])) ++next;
            if (next == s.block.size()) return;
            if (next >= best) best = next, bestPage = p;
        }
        std::string msg = "line " + std::to_string(best + 1) + " of the block is not printed";
        msg += best ? " after the lines before it" : "";
        msg += ":\n    expected |" + s.block[best] + "\n  page " + std::to_string(bestPage + 1) +
               " of the last print job:\n";
        for (const auto& l : pages[bestPage]) msg += "    |" + l + "\n";
        throw StepFailure(msg);
    });
});

}  // namespace
}  // namespace corvenzia::scenario
