// The start-up check of stored values (checkStoredValues) on a working folder
// whose DETTAGLI holds ROWS registration rows: every numeric and date value of
// every live row parsed, as each start does after the index check. Printed
// beside a plain sequential read of the same rows (scanRows), which is the
// floor any such check stands on. Three runs each; the last is the figure
// with the file in the page cache.
//
//     stored_values_bench [ROWS]     (default 1000000)
#include <cstdio>
#include <cstdlib>

#include "bench/registrations_folder.h"
#include "platform/data/dbf_file.h"
#include "platform/data/field_scan.h"

using namespace corvenzia;

int main(int argc, char** argv) {
    const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    const auto folder = bench::makeRegistrations(rows, "stored-values-bench");
    for (int run = 1; run <= 3; ++run) {
        auto t0 = bench::Clock::now();
        auto file = DbfFile::open(folder / "DETTAGLI.DBF", "DETTAGLI", DbfFile::Access::ReadOnly);
        long live = 0;
        scanRows(*file, [&](uint32_t, const char* r) { live += rowDeleted(r) ? 0 : 1; });
        const double read = bench::ms(t0);
        t0 = bench::Clock::now();
        const std::string said = checkStoredValues(folder);
        const double check = bench::ms(t0);
        std::printf("run %d: %ld rows, plain read %.1f ms, value check %.1f ms%s\n", run, live,
                    read, check, said.empty() ? "" : " (damage found)");
    }
    return 0;
}
