// A working folder whose DETTAGLI holds `rows` generated registration rows
// (types R, S, X and blank in turn, 40 groupings, 300 cost centres, amounts
// .25 to 999.25) with its index built, every other table empty; for the
// benchmarks of the registration browses.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "bench/bench_util.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/tables.h"

namespace corvenzia::bench {

inline std::filesystem::path makeRegistrations(long rows, const char* name = "regbrowse-bench") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path dir = pattern;
    for (const auto& d : dataDictionary())
        if (d.name != "DETTAGLI") createTable(d, dir);
    {
        auto t = DbfFile::create(dir / "DETTAGLI.DBF", "DETTAGLI", dettagliFields(), true);
        if (!t->lockFile()) throw std::runtime_error("file lock refused");
        const char* types[] = {"R", "S", "X", " "};
        for (long i = 0; i < rows; ++i) {
            if (!t->appendBlank()) throw std::runtime_error("append refused");
            t->put(t->fieldIndex("REG_ANNO"), "2026");
            t->put(t->fieldIndex("REG_NUMERO"), zero(i / 10 % 100000, 5));
            t->put(t->fieldIndex("DET_RIGA"), zero(i % 10 + 1 + i / 1000000 * 10, 3));
            t->put(t->fieldIndex("DET_MESE"), zero(i % 12 + 1, 2));
            t->put(t->fieldIndex("DET_ANNO"), "2026");
            t->put(t->fieldIndex("DET_TIPO"), types[i % 4]);
            t->put(t->fieldIndex("DET_GRUPPO"), "G" + zero(i % 40, 2));
            t->put(t->fieldIndex("DET_CENCOS"), "C" + zero(i % 300, 3));
            t->put(t->fieldIndex("DET_IMPORT"),
                   Value(*Decimal::parse(std::to_string(i % 1000) + ".25")));
            t->put(t->fieldIndex("DET_DESCR"), "Riga " + std::to_string(i));
            t->unlockRecords();
        }
        t->unlockFile();
    }
    checkIndexes(dir, true);
    return dir;
}

}  // namespace corvenzia::bench
