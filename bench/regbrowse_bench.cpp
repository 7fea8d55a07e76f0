// The browse "Registrazioni" on 10 rows and on 1,000,000 rows of DETTAGLI
// (index built once), run through its entry point on the scripted screen:
// the time to open it (its four column totals are added up over the whole
// table once, at the opening), then to move to the last row, to the first
// row, one row past the page and one page down. The moves read only the rows
// the grid shows, so they should not grow with the table; the opening grows
// with it by the one pass of the totals. Prints its figures; never fails.
//
//   regbrowse_bench [--rows=N]      (default 1,000,000 rows for the large table)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "bench/registrations_folder.h"
#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/tables.h"
#include "platform/data/workspace.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/scripted/scripted_screen.h"
#include "registrations/registration_browses.h"

using namespace corvenzia;
using namespace corvenzia::bench;

namespace {

void measure(long rows) {
    auto start = Clock::now();
    const auto dir = makeRegistrations(rows);
    const double built = ms(start);
    {
        ScriptedRun run(dir);
        ScriptedScreen& screen = run.screen;
        double opened = 0, bottom = 0, top = 0, below = 0, page = 0;
        Clock::time_point at;
        auto lap = [&](double& into) {
            return [&] {
                into = ms(at);
                at = Clock::now();
            };
        };
        screen.then(lap(opened))
            .moveTo(kGridBottom)
            .then(lap(bottom))
            .moveTo(kGridTop)
            .then(lap(top))
            .moveTo(40)  // past the page
            .then(lap(below))
            .moveTo(80)
            .then(lap(page))
            .action("esc");
        at = start = Clock::now();
        DETBrwsExe();
        std::printf(
            "%9ld rows: built in %8.0f ms; opened in %8.2f ms; last row %6.2f ms, "
            "first row %6.2f ms, past the page %6.2f ms, a page down %6.2f ms\n",
            rows, built, opened, bottom, top, below, page);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    long rows = 1000000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0) rows = std::atol(argv[i] + 7);
    try {
        setIndexFiles(cdxIndexFiles());
        installDataServices();
        measure(10);
        measure(rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "regbrowse_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
