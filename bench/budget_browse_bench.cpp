// The budget browse on 500, 5,000 and 50,000 budget lines (index built once),
// run through its entry point on the scripted screen: the time to open it and
// show its first screen with the footer (the 26 totalled columns are added up
// over every line once, at the opening), then the cost of a screen down,
// averaged over ten screens. The moves read only the rows the grid shows, so
// a screen down should cost the same whatever the number of lines. Prints its
// figures; never fails.
//
//   budget_browse_bench [--lines=N]      (default 50,000 for the largest table)
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "budgets/budgets.h"
#include "platform/data/cdx_store.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/tables.h"
#include "platform/data/workspace.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/scripted/scripted_screen.h"

using namespace corvenzia;
using namespace corvenzia::bench;

namespace {

const char* const kMonths[] = {"GEN", "FEB", "MAR", "APR", "MAG", "GIU",
                               "LUG", "AGO", "SET", "OTT", "NOV", "DIC"};

std::filesystem::path makeBudget(long lines) {
    return generatedFolder(
        "budbrws-bench", "BUDGET", budgetFields(), lines, [](DbfFile& t, long i) {
            t.put(t.fieldIndex("BUD_CENCOS"), "C" + zero(i / 20, 6));
            t.put(t.fieldIndex("BUD_TIPO"), i % 2 ? "R" : "S");
            t.put(t.fieldIndex("BUD_GRUPPO"), "G" + zero(i % 10, 2));
            t.put(t.fieldIndex("BUD_ANNO"), "2026");
            for (int m = 0; m < 12; ++m) {
                t.put(t.fieldIndex(std::string("BUD_") + kMonths[m]),
                      Value(Decimal(static_cast<long long>(i % 997 + m))));
                t.put(t.fieldIndex(std::string("CON_") + kMonths[m]),
                      Value(*Decimal::parse(std::to_string(i % 991 + m) + ".25")));
            }
        });
}

void measure(long lines) {
    const auto dir = makeBudget(lines);
    {
        ScriptedRun run(dir);
        ScriptedScreen& screen = run.screen;
        constexpr int kScreens = 10;
        constexpr int kRowsPerScreen = (600 - 120) / 18;  // the grid's page
        double opened = 0, down = 0;
        Clock::time_point at;
        screen.then([&] {
            opened = ms(at);
            at = Clock::now();
        });
        for (int i = 1; i <= kScreens; ++i) screen.moveTo(kRowsPerScreen + 1);
        screen.then([&] { down = ms(at) / kScreens; }).action("esc");
        at = Clock::now();
        BUDBrwsExe(
            Value(1), [] { return Value(); }, [] { return true; }, [] { return false; });
        std::printf("%7ld lines: opened with its footer in %7.2f ms; a screen down %6.3f ms\n",
                    lines, opened, down);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    long largest = 50000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--lines=", 8) == 0) largest = std::atol(argv[i] + 8);
    try {
        setIndexFiles(cdxIndexFiles());
        installDataServices();
        measure(500);
        measure(5000);
        measure(largest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "budget_browse_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
