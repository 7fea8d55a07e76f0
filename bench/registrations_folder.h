// A working folder whose DETTAGLI holds `rows` generated registration rows
// (types R, S, X and blank in turn, 40 groupings, 300 cost centres, amounts
// .25 to 999.25) with its index built, every other table empty; for the
// benchmarks of the registration browses.
#pragma once

#include <filesystem>

#include "bench/bench_util.h"
#include "platform/data/tables.h"

namespace corvenzia::bench {

inline std::filesystem::path makeRegistrations(long rows, const char* name = "regbrowse-bench") {
    return generatedFolder(name, "DETTAGLI", dettagliFields(), rows, [](DbfFile& t, long i) {
        static const char* const types[] = {"R", "S", "X", " "};
        t.put(t.fieldIndex("REG_ANNO"), "2026");
        t.put(t.fieldIndex("REG_NUMERO"), zero(i / 10 % 100000, 5));
        t.put(t.fieldIndex("DET_RIGA"), zero(i % 10 + 1 + i / 1000000 * 10, 3));
        t.put(t.fieldIndex("DET_MESE"), zero(i % 12 + 1, 2));
        t.put(t.fieldIndex("DET_ANNO"), "2026");
        t.put(t.fieldIndex("DET_TIPO"), types[i % 4]);
        t.put(t.fieldIndex("DET_GRUPPO"), "G" + zero(i % 40, 2));
        t.put(t.fieldIndex("DET_CENCOS"), "C" + zero(i % 300, 3));
        t.put(t.fieldIndex("DET_IMPORT"), Value(*Decimal::parse(std::to_string(i % 1000) + ".25")));
        t.put(t.fieldIndex("DET_DESCR"), "Riga " + std::to_string(i));
    });
}

}  // namespace corvenzia::bench
