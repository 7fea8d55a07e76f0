// The work that goes through the orders of DETTAGLI, at 100,000 and at
// 1,000,000 rows, beside a raw sequential read of DETTAGLI.DBF and beside
// SQLite doing the same work on the same rows and indexes, in the same run:
//   - the start-up index check with every index in step (and, for reference,
//     the walk key by key that a crash mark asks for);
//   - building all six orders;
//   - a walk of order 1 summing DET_IMPORT;
//   - 100,000 random seeks on order 1;
//   - 100,000 appends under one held file lock, every order kept.
// Each figure is measured in a process of its own (best of three), so its
// time and its memory are its own: the peak of its own (anonymous) memory,
// and beside it the peak of the file pages it had mapped (page cache). The
// ratio to the raw read is given twice: of the times on the wall, and of the
// processor times (the least of the runs; all threads of a build), the
// steadier of the two on a machine busy with other work.
// The rows lie in the file as registrations arrive, years and accounts
// interleaved; --key-order stores them sorted on order 1's key instead.
//
//     index_bench [ROWS] [--key-order]   (default 1000000; a tenth of it is run as well)
//
// /tmp/corvenzia-index-bench-ROWS[-key-order] keeps the table and its index between runs.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/data/cdx_store.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"
#include "platform/data/table.h"

using namespace corvenzia;
namespace fs = std::filesystem;

namespace {

constexpr long kOps = 100000;

const TableDef& dettagli() { return *findTable("DETTAGLI"); }

// Row i: registrations of three rows numbered per year, 200 accounts, 20 cost
// centres, 50 job orders, dates over one year.
struct Row {
    std::string anno, numero, riga, mese, conto, tipo, gruppo, cencos, comm, serv;
    Date data;
    Decimal import;
};

Row makeRow(long i) {
    std::minstd_rand g(static_cast<unsigned>(i) + 1);
    Row r;
    r.anno = std::to_string(2000 + i / 300000);
    r.numero = bench::zero((i / 3) % 100000, 5);
    r.riga = bench::zero(i % 3 + 1, 3);
    r.data = Date(2026, 1 + static_cast<int>(g() % 12), 1 + static_cast<int>(g() % 28));
    r.mese = bench::zero(r.data.month(), 2);
    r.conto = std::to_string(6000 + g() % 200);
    r.tipo = g() % 3 == 0 ? "R" : "S";
    r.gruppo = "G" + std::to_string(g() % 6);
    r.cencos = "CC" + std::to_string(g() % 20);
    r.comm = "C26-" + std::to_string(g() % 50);
    r.serv = "S" + std::to_string(g() % 10);
    r.import = Decimal::fromScaled(100 + static_cast<long long>(g() % 1000000), 2);
    return r;
}

template <class T>
void put(T& t, const Row& r) {
    t.put("REG_ANNO", Value(r.anno));
    t.put("REG_NUMERO", Value(r.numero));
    t.put("DET_RIGA", Value(r.riga));
    t.put("REG_DATA", Value(r.data));
    t.put("DET_MESE", Value(r.mese));
    t.put("DET_ANNO", Value("2026"));
    t.put("DET_CONTO", Value(r.conto));
    t.put("DET_TIPO", Value(r.tipo));
    t.put("DET_GRUPPO", Value(r.gruppo));
    t.put("DET_CENCOS", Value(r.cencos));
    t.put("DET_COMM", Value(r.comm));
    t.put("DET_SERV", Value(r.serv));
    t.put("DET_IMPORT", Value(r.import));
    t.put("DET_QUOTE", Value(1));
}

// How the rows lie in the file: as registrations arrive (the default: years,
// numbers and accounts interleaved, a registration's rows side by side), or
// sorted on order 1's key, the kindest case for a walk in that order.
bool keyOrder = false;

fs::path folderFor(long rows) {
    return fs::temp_directory_path() /
           ("corvenzia-index-bench-" + std::to_string(rows) + (keyOrder ? "-key-order" : ""));
}

void prepare(long rows) {
    const fs::path folder = folderFor(rows);
    fs::create_directories(folder);
    const fs::path dbf = folder / "DETTAGLI.DBF";
    if (fs::exists(dbf) && fs::exists(folder / "DETTAGLI.CDX") &&
        DbfFile::open(dbf, "DETTAGLI", DbfFile::Access::ReadOnly)->recCount() == rows)
        return;
    std::printf("generating %ld rows in %s ...\n", rows, folder.c_str());
    std::fflush(stdout);
    fs::remove(dbf);
    fs::remove(folder / "DETTAGLI.CDX");
    createTable(dettagli(), folder);
    {
        auto table = Table::open(dettagli(), folder, kNoOrders, true);
        DbfFile& t = table->dbf();
        if (!t.lockFile()) throw std::runtime_error("file lock refused");
        long written = 0;
        bench::forEachArrival(rows, keyOrder, [&](long i) {
            if (!t.appendBlank()) throw std::runtime_error("append refused");
            put(t, makeRow(i));
            if (++written % 4096 == 0) t.unlockRecords();
        });
        t.unlockRecords();
        t.unlockFile();
    }
    if (!checkIndexes(folder, IndexCheckMode::Rebuild).done)
        throw std::runtime_error("index build refused");
}

// --- the measurements, each in a process of its own -----------------------------

// Where a measurement starts: the clock on the wall and the processor time.
struct Start {
    bench::Clock::time_point wall = bench::Clock::now();
    double cpu = bench::cpuSeconds();
};

void report(const Start& t0, const std::string& notes = {}) {
    const double t = bench::seconds(t0.wall);
    const std::string cpu = bench::cpuNote(t0.cpu);
    std::printf("%.6f %ld %s%s%s\n", t, bench::peakKb(), notes.c_str(), cpu.c_str(),
                bench::fileNote().c_str());
}

std::vector<std::string> seekKeys(long rows) {
    std::mt19937 g(42);
    std::vector<std::string> keys;
    for (long i = 0; i < kOps; ++i) {
        const Row r = makeRow(static_cast<long>(g() % static_cast<unsigned long>(rows)));
        keys.push_back(r.anno + r.numero + r.riga);
    }
    return keys;
}

int childCheck(const fs::path& folder, IndexCheckMode mode) {
    const Start t0;
    const IndexCheck r = checkIndexes(folder, mode);
    report(t0, "rebuilt=" + std::to_string(r.rebuilt.size()) + (r.done ? "" : " NOT-DONE"));
    return 0;
}

int childWalk(const fs::path& folder) {
    auto t = Table::open(dettagli(), folder);
    t->setOrder(1);
    const Start t0;
    Decimal sum;
    long n = 0;
    for (t->goTop(); !t->eof(); t->skip(1), ++n) sum += t->get("DET_IMPORT").number();
    report(t0, "rows=" + std::to_string(n) + " sum=" + sum.toString(2));
    return 0;
}

int childSeek(const fs::path& folder, long rows) {
    auto t = Table::open(dettagli(), folder);
    t->setOrder(1);
    const auto keys = seekKeys(rows);
    const Start t0;
    long found = 0;
    for (const auto& k : keys) found += t->seek(k) ? 1 : 0;
    report(t0, "found=" + std::to_string(found));
    return 0;
}

// Appends to a copy of the folder, so the next run finds the rows it expects.
int childAppend(const fs::path& folder, long rows) {
    const fs::path copy = folder.string() + "-append";
    fs::remove_all(copy);
    fs::create_directories(copy);
    for (const char* f : {"DETTAGLI.DBF", "DETTAGLI.CDX"}) fs::copy_file(folder / f, copy / f);
    {
        auto t = Table::open(dettagli(), copy);
        const Start t0;
        if (!t->lockFile()) return 1;
        for (long i = 0; i < kOps; ++i) {
            t->appendBlank();
            put(*t, makeRow(rows + i));
        }
        t->unlockFile();
        report(t0, "orders=" + std::to_string(dettagli().orders.size()));
    }
    fs::remove_all(copy);
    return 0;
}

int childRaw(const fs::path& folder) {
    const Start t0;
    const bench::RawRead r = bench::rawRead(folder / "DETTAGLI.DBF");
    report(t0, "bytes=" + std::to_string(r.bytes));
    return 0;
}

// --- SQLite: the same rows, indexes and work ------------------------------------

const char* const kIndexes[] = {
    "CREATE UNIQUE INDEX o1 ON d(reg_anno, reg_numero, det_riga)",
    "CREATE INDEX o2 ON d(det_cencos, det_comm, det_conto, reg_data, reg_anno, reg_numero, "
    "det_riga)",
    "CREATE INDEX o3 ON d(det_comm, det_cencos, det_conto, reg_data, reg_anno, reg_numero, "
    "det_riga)",
    "CREATE INDEX o4 ON d(det_tipo, det_conto, det_cencos, det_comm, reg_data, reg_anno, "
    "reg_numero, det_riga)",
    "CREATE INDEX o6 ON d(det_tipo, det_gruppo, det_cencos, det_anno, det_mese, reg_anno, "
    "reg_numero, det_riga)",
    "CREATE INDEX o8 ON d(det_serv, det_conto, det_cencos, det_comm, reg_data, reg_anno, "
    "reg_numero, det_riga)",
};

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + m);
    }
}

const char* kInsert = "INSERT INTO d VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)";

void bindRow(sqlite3_stmt* s, const Row& r) {
    const std::string v[] = {r.anno,  r.numero, r.riga,   r.data.dtos(), r.mese, "2026",
                             r.conto, r.tipo,   r.gruppo, r.cencos,      r.comm, r.serv};
    for (int i = 0; i < 12; ++i)
        sqlite3_bind_text(s, i + 1, v[i].c_str(), static_cast<int>(v[i].size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 13, static_cast<sqlite3_int64>(r.import.raw() / (Decimal::kOne / 100)));
}

// The rows loaded (not timed); `indexed`: with the six indexes.
sqlite3* loadSqlite(const fs::path& folder, long rows, bool indexed) {
    const fs::path file = folder / "bench.sqlite";
    fs::remove(file);
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    exec(db, "PRAGMA synchronous=OFF");
    exec(db,
         "CREATE TABLE d(reg_anno TEXT, reg_numero TEXT, det_riga TEXT, reg_data TEXT, "
         "det_mese TEXT, det_anno TEXT, det_conto TEXT, det_tipo TEXT, det_gruppo TEXT, "
         "det_cencos TEXT, det_comm TEXT, det_serv TEXT, det_import INTEGER)");
    exec(db, "BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr);
    bench::forEachArrival(rows, keyOrder, [&](long i) {
        bindRow(s, makeRow(i));
        sqlite3_step(s);
        sqlite3_reset(s);
    });
    sqlite3_finalize(s);
    exec(db, "COMMIT");
    if (indexed)
        for (const char* sql : kIndexes) exec(db, sql);
    return db;
}

int childSqlite(const std::string& what, const fs::path& folder, long rows) {
    sqlite3* db = loadSqlite(folder, rows, what != "sqlite-build");
    const Start t0;
    std::string notes;
    if (what == "sqlite-build") {
        for (const char* sql : kIndexes) exec(db, sql);
    } else if (what == "sqlite-walk") {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT det_import FROM d ORDER BY reg_anno, reg_numero, det_riga",
                           -1, &q, nullptr);
        long long sum = 0;
        long n = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            sum += sqlite3_column_int64(q, 0);
            ++n;
        }
        sqlite3_finalize(q);
        notes = "rows=" + std::to_string(n) + " sum=" + std::to_string(sum);
    } else if (what == "sqlite-seek") {
        const auto keys = seekKeys(rows);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT rowid FROM d WHERE reg_anno=? AND reg_numero=? AND det_riga=?",
                           -1, &q, nullptr);
        long found = 0;
        for (const auto& k : keys) {
            sqlite3_bind_text(q, 1, k.c_str(), 4, SQLITE_STATIC);
            sqlite3_bind_text(q, 2, k.c_str() + 4, 5, SQLITE_STATIC);
            sqlite3_bind_text(q, 3, k.c_str() + 9, 3, SQLITE_STATIC);
            found += sqlite3_step(q) == SQLITE_ROW ? 1 : 0;
            sqlite3_reset(q);
        }
        sqlite3_finalize(q);
        notes = "found=" + std::to_string(found);
    } else if (what == "sqlite-append") {
        exec(db, "BEGIN");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr);
        for (long i = 0; i < kOps; ++i) {
            bindRow(s, makeRow(rows + i));
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        exec(db, "COMMIT");
    }
    const double t = bench::seconds(t0.wall);
    const std::string cpu = bench::cpuNote(t0.cpu);
    sqlite3_close(db);
    fs::remove(folder / "bench.sqlite");
    std::printf("%.6f %ld %s%s%s\n", t, bench::peakKb(), notes.c_str(), cpu.c_str(),
                bench::fileNote().c_str());
    return 0;
}

// --- the driver -------------------------------------------------------------------

using Result = bench::ChildResult;

// The best of `runs`: the figures of the run fastest on the wall, and the
// least processor time of any run.
Result best(const std::string& what, long rows, int runs = 3) {
    Result b = bench::runChild("index_bench", what.c_str(), folderFor(rows));
    double cpu = b.cpuSeconds;
    for (int i = 1; i < runs; ++i) {
        const Result r = bench::runChild("index_bench", what.c_str(), folderFor(rows));
        cpu = std::min(cpu, r.cpuSeconds);
        if (r.seconds < b.seconds) b = r;
    }
    b.cpuSeconds = cpu;
    return b;
}

int child(const std::string& what, const fs::path& folder) {
    setIndexFiles(cdxIndexFiles());
    const long rows = static_cast<long>(
        DbfFile::open(folder / "DETTAGLI.DBF", "DETTAGLI", DbfFile::Access::ReadOnly)->recCount());
    if (what == "raw") return childRaw(folder);
    if (what == "check") return childCheck(folder, IndexCheckMode::Quick);
    if (what == "check-walk") return childCheck(folder, IndexCheckMode::Walk);
    if (what == "build") return childCheck(folder, IndexCheckMode::Rebuild);
    if (what == "walk") return childWalk(folder);
    if (what == "seek") return childSeek(folder, rows);
    if (what == "append") return childAppend(folder, rows);
    if (what.rfind("sqlite-", 0) == 0) return childSqlite(what, folder, rows);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return child(argv[2], argv[3]);
        const bench::Arguments asked = bench::arguments(argc, argv);
        const long rows = asked.rows;
        keyOrder = asked.keyOrder;
        if (!bench::inOwnProcess("index_bench", [rows] {
                setIndexFiles(cdxIndexFiles());
                prepare(rows / 10);
                prepare(rows);
            }))
            return 1;

        const struct {
            const char* label;
            const char* ours;
            const char* sqlite;  // nullptr: no counterpart
            int runs;
        } works[] = {
            {"start-up check, every index in step", "check", nullptr, 3},
            {"start-up check walking every key", "check-walk", nullptr, 1},
            {"build all six orders", "build", "sqlite-build", 1},
            {"walk order 1 summing DET_IMPORT", "walk", "sqlite-walk", 3},
            {"100,000 random seeks on order 1", "seek", "sqlite-seek", 3},
            {"append 100,000 rows, six orders", "append", "sqlite-append", 1},
        };
        for (long n : {rows / 10, rows}) {
            const Result raw = best("raw", n);
            std::printf(
                "\nDETTAGLI with %ld rows stored %s (raw sequential read of the table: %.3f s, "
                "%.3f s of processor time)\n",
                n, keyOrder ? "in order 1's key order" : "as registrations arrive", raw.seconds,
                raw.cpuSeconds);
            std::printf("%-38s %8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "", "ours s", "own MB",
                        "file MB", "SQLite s", "own MB", "file MB", "/SQLite", "/raw", "cpu/raw");
            for (const auto& w : works) {
                const Result ours = best(w.ours, n, w.runs);
                std::printf("%-38s %8.3f %8.1f %8.1f", w.label, ours.seconds, ours.peakKb / 1024.0,
                            ours.fileKb / 1024.0);
                if (w.sqlite) {
                    const Result s = best(w.sqlite, n, w.runs);
                    std::printf(" %8.3f %8.1f %8.1f %8.2f", s.seconds, s.peakKb / 1024.0,
                                s.fileKb / 1024.0, ours.seconds / s.seconds);
                } else {
                    std::printf(" %8s %8s %8s %8s", "-", "-", "-", "-");
                }
                std::printf(" %8.1f %8.1f   %s\n", ours.seconds / raw.seconds,
                            ours.cpuSeconds / raw.cpuSeconds, ours.notes.c_str());
            }
        }
        std::printf(
            "\nPeak memory is each process's own (getrusage). Bounds: the index cache holds at\n"
            "most 16,384 decoded pages per open index (some 24 MB); appends under a file lock\n"
            "keep the new keys of orders with equal keys waiting, at most 32 MB of them, and\n"
            "at most 4,096 changed pages (some 6 MB) before writing them, which the cache\n"
            "then holds beside its 16,384; the build computes as many orders at once as\n"
            "192 MB of keys and record numbers allow (two at a time at a million rows). A seek\n"
            "that reads its leaf from the file reads the other leaves of its parent with it.\n"
            "The rows of DETTAGLI are copied from a mapping of the whole file; the pages\n"
            "read count in the file figure. A walk holds up to 16 leaves of its order ahead of\n"
            "it in the index cache.\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "index_bench: %s\n", e.what());
        return 1;
    }
}
