// Browse opening time against table size: a chart of accounts of 10 rows and
// one of 1,000,000 rows (index built once), each opened as the browse opens it
// (record scope in order 1, reload, stabilise), then moved to its last row and
// back to its first. The grid reads only the rows it shows, so the figures
// should not grow with the table. Prints its figures; never fails a build.
//
//   browse_bench [--rows=N]      (default 1,000,000 rows for the large table)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/tables.h"
#include "platform/data/workspace.h"
#include "platform/forms/browse.h"

using namespace corvenzia;
using namespace corvenzia::bench;

namespace {

// A folder with PIANO of `rows` accounts, stored out of code order, and its index.
std::filesystem::path makeChart(long rows) {
    std::string pattern = (std::filesystem::temp_directory_path() / "browse-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path dir = pattern;
    {
        auto t = DbfFile::create(dir / "PIANO.DBF", "PIANO", pianoFields(), true);
        if (!t->lockFile()) throw std::runtime_error("file lock refused");
        for (long i = 0; i < rows; ++i) {
            if (!t->appendBlank()) throw std::runtime_error("append refused");
            const long code =
                (i * 7919) % rows;  // a permutation when rows is not a multiple of 7919
            t->put(t->fieldIndex("CONTO"), "A" + zero(code, 9));
            t->put(t->fieldIndex("PIA_DESCR"), "Conto numero " + std::to_string(code));
            t->put(t->fieldIndex("PIA_CENCOS"), "SI");
            t->put(t->fieldIndex("PIA_COMM"), "NO");
            t->put(t->fieldIndex("PIA_TIPO"), i % 2 ? "S" : "R");
            t->put(t->fieldIndex("PIA_GRUPPO"), "G" + zero(i % 40, 2));
            t->unlockRecords();
        }
        t->unlockFile();
    }
    checkIndexes(dir, true);
    return dir;
}

void measure(long rows) {
    auto start = Clock::now();
    const auto dir = makeChart(rows);
    const double built = ms(start);
    {
        Workspace ws(dir);
        setWorkspace(&ws);
        OpenTableList list;
        start = Clock::now();
        DFUSE("PIANO", Value(), list);
        WindowPtr w = TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "PIANO");
        for (const char* f : {"CONTO", "PIA_DESCR", "PIA_CENCOS", "PIA_COMM", "PIA_GRUPPO"}) {
            const std::string field = f;
            TBADDCOLUMN(w, [field] { return FIELD("PIANO", field); }, 10, field, field, {}, "", "",
                        Value(), {}, Value(), "", {});
        }
        TBSETKEY(w, Value(1));
        TBRESET(w);
        TBSTAB(w);
        const double opened = ms(start);
        start = Clock::now();
        w->rt.onRow(*w, kGridBottom);
        const double bottom = ms(start);
        start = Clock::now();
        w->rt.onRow(*w, kGridTop);
        const double top = ms(start);
        std::printf(
            "%9ld rows: built in %8.0f ms; browse opened in %6.2f ms (%zu rows shown), "
            "last row in %6.2f ms, first row in %6.2f ms\n",
            rows, built, opened, browseRowsShown(*w).size(), bottom, top);
        DFCLOSE(list);
        setWorkspace(nullptr);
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
        measure(10);
        measure(rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "browse_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
