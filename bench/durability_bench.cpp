// What making writes durable costs: a save reaches the disk (the rows, the
// index and the save mark synced) before it is reported, and an import under
// the file lock is synced once, at its end. Each figure is taken twice: in a
// folder on a disk (the temporary directory, or --dir=) and in one on a
// memory file system (/dev/shm), where a sync has nothing to write, so the
// difference is what the syncs cost.
//
//   durability_bench [--saves=N] [--rows=N] [--dir=PATH]
//                    (defaults 200 saves, 100,000 imported rows)
#include <stdlib.h>
#include <sys/vfs.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "platform/data/cdx_store.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"

using namespace corvenzia;
using namespace corvenzia::bench;
namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const fs::path& under) {
    std::string pattern = (under / "durability-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const fs::path dir = pattern;
    for (const char* name : {"DETTAGLI", "BUDGET"}) createTable(*findTable(name), dir);
    return dir;
}

void fillRow(Table& t, long i) {
    t.put("REG_ANNO", Value(std::string("2026")));
    t.put("REG_NUMERO", Value(zero(i / 4 % 100000, 5)));
    t.put("DET_RIGA", Value(zero(i % 4 + 1, 3)));
    t.put("REG_DATA", Value(Date(2026, static_cast<unsigned>(i % 12 + 1), 15)));
    t.put("DET_MESE", Value(zero(i % 12 + 1, 2)));
    t.put("DET_ANNO", Value(std::string("2026")));
    t.put("DET_CONTO", Value(std::string("6010")));
    t.put("DET_TIPO", Value(std::string("S")));
    t.put("DET_GRUPPO", Value(std::string("PERS")));
    t.put("DET_CENCOS", Value(std::string("AMM")));
    t.put("DET_IMPORT", Value(Decimal::fromScaled(i * 7919 % 1000000, 2)));
    t.put("DET_DESCR", Value(std::string("Registrazione di prova")));
}

struct Figures {
    double perSaveMs = 0;
    double importS = 0;
};

// A save as the registration form makes one: its mark, the registrations'
// file lock, a new row with its keys, and an actual written on a locked
// budget line; then the import: `rows` rows appended under one file lock.
Figures measure(const fs::path& under, long saves, long rows) {
    Figures out;
    const fs::path dir = freshFolder(under);
    {
        auto det = Table::open(*findTable("DETTAGLI"), dir);
        auto bud = Table::open(*findTable("BUDGET"), dir);
        if (!bud->lockFile() || !bud->appendBlank()) throw std::runtime_error("BUDGET refused");
        bud->put("BUD_TIPO", Value(std::string("S")));
        bud->put("BUD_GRUPPO", Value(std::string("PERS")));
        bud->put("BUD_CENCOS", Value(std::string("AMM")));
        bud->put("BUD_ANNO", Value(std::string("2026")));
        bud->unlockFile();
        bud->goTop();
        auto start = Clock::now();
        for (long i = 0; i < saves; ++i) {
            SaveMark mark(dir);
            if (!det->lockFile() || !det->appendBlank()) throw std::runtime_error("append refused");
            fillRow(*det, i);
            det->commit();
            if (!bud->lockRecord()) throw std::runtime_error("line refused");
            bud->put("CON_GEN", Value(Decimal::fromScaled(i, 2)));
            bud->unlockRecords();
            det->unlockFile();
        }
        out.perSaveMs = ms(start) / static_cast<double>(saves);
    }
    {
        auto det = Table::open(*findTable("DETTAGLI"), dir);
        auto start = Clock::now();
        if (!det->lockFile()) throw std::runtime_error("file lock refused");
        for (long i = 0; i < rows; ++i) {
            if (!det->appendBlank()) throw std::runtime_error("append refused");
            fillRow(*det, saves + i);
            det->commit();
        }
        det->unlockFile();
        out.importS = seconds(start);
    }
    fs::remove_all(dir);
    return out;
}

bool memoryFileSystem(const fs::path& p) {
    struct statfs s {};
    return ::statfs(p.c_str(), &s) == 0 && s.f_type == 0x01021994;  // TMPFS_MAGIC
}

}  // namespace

int main(int argc, char** argv) {
    long saves = 200, rows = 100000;
    fs::path disk = fs::temp_directory_path();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--saves=", 8) == 0) saves = std::atol(argv[i] + 8);
        if (std::strncmp(argv[i], "--rows=", 7) == 0) rows = std::atol(argv[i] + 7);
        if (std::strncmp(argv[i], "--dir=", 6) == 0) disk = argv[i] + 6;
    }
    try {
        setIndexFiles(cdxIndexFiles());
        const Figures d = measure(disk, saves, rows);
        std::printf("disk   %-28s save %7.3f ms   import of %ld rows %6.2f s%s\n",
                    disk.string().c_str(), d.perSaveMs, rows, d.importS,
                    memoryFileSystem(disk) ? "   (a memory file system)" : "");
        if (fs::is_directory("/dev/shm")) {
            const Figures m = measure("/dev/shm", saves, rows);
            std::printf("memory %-28s save %7.3f ms   import of %ld rows %6.2f s\n", "/dev/shm",
                        m.perSaveMs, rows, m.importS);
            std::printf("syncs: %+.3f ms per save, %+.3f s per import\n", d.perSaveMs - m.perSaveMs,
                        d.importS - m.importS);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "durability_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
