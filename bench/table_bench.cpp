// Whole-table work on a 1,000,000-row DETTAGLI, through the table layer
// (DBF rows, CDX orders, keys from the dictionary's expressions), beside the
// same rows, indexes and work in SQLite, in memory and on disk:
//   - build order 4 (type, account, cost centre, job order, date, registration key);
//   - 100,000 random seeks on order 1, the registration key;
//   - 100,000 appends with all six orders kept up to date.
// Each benchmark prints its figure per operation ("per_op", in seconds).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/data/cdx_store.h"
#include "platform/data/dd.h"
#include "platform/data/table.h"
#include "platform/runtime/functions.h"

using namespace corvenzia;
namespace fs = std::filesystem;

namespace {

// CORVENZIA_BENCH_ROWS and CORVENZIA_BENCH_OPS make a smaller run (profiling).
long fromEnv(const char* name, long fallback) {
    // Text that is not a number makes atol return 0, so an unset, zero, negative or unreadable
    // variable all give the fallback; a smaller run needs a positive number.
    const char* v = getenv(name);
    return v && atol(v) > 0 ? atol(v) : fallback;
}
const long kRows = fromEnv("CORVENZIA_BENCH_ROWS", 1000000);
const long kOps = fromEnv("CORVENZIA_BENCH_OPS", 100000);

struct Row {
    std::string anno, numero, riga, mese, danno, conto, tipo, gruppo, cencos, comm, serv, descr;
    Date data;
    Decimal import;
};

// Row i of the bench table; registration keys are unique for i < 1,200,000.
Row makeRow(long i) {
    // The generator is seeded from i alone, so a row can be made again later without storing it:
    // the seek benchmarks rebuild their keys that way. Every field below takes its draws from this
    // one sequence, so adding or moving a g() call changes the values after it. The + 1 keeps the
    // seeds of rows 0 and 1 apart, since this generator turns a seed of 0 into 1.
    std::minstd_rand g(static_cast<unsigned>(i) + 1);
    Row r;
    r.anno = std::to_string(2000 + i / 300000);
    r.numero = STRZERO(Decimal((i / 3) % 100000), 5);
    r.riga = STRZERO(Decimal(i % 3 + 1), 3);
    r.data = Date(2026, 1 + g() % 12, 1 + g() % 28);
    // DTOS gives yyyymmdd and SUBSTR counts from 1, so positions 5 and 6 are the month: "20260714"
    // gives "07".
    r.mese = SUBSTR(DTOS(r.data), 5, 2);
    r.danno = "2026";
    r.conto = std::to_string(6000 + g() % 200);
    r.tipo = g() % 3 == 0 ? "R" : "S";
    r.gruppo = "G" + std::to_string(g() % 6);
    r.cencos = "CC" + std::to_string(g() % 20);
    r.comm = "C26-" + std::to_string(g() % 50);
    r.serv = "S" + std::to_string(g() % 10);
    r.descr = "Fattura n. " + std::to_string(i) + " Ferramenta Bianchi";
    // The scaled integer is in cents: 100 to 1,000,099, that is 1.00 to 10,000.99, never zero or
    // negative.
    r.import = Decimal::fromScaled(100 + static_cast<long long>(g() % 1000000), 2);
    return r;
}

// Fills the current record, so callers append a blank one first. The fields and values match those
// bindRow gives SQLite; a change to one side belongs in the other too, or the two no longer do the
// same work.
void put(Table& t, const Row& r) {
    t.put("REG_ANNO", Value(r.anno));
    t.put("REG_NUMERO", Value(r.numero));
    t.put("DET_RIGA", Value(r.riga));
    t.put("REG_DATA", Value(r.data));
    t.put("DET_MESE", Value(r.mese));
    t.put("DET_ANNO", Value(r.danno));
    t.put("DET_CONTO", Value(r.conto));
    t.put("DET_TIPO", Value(r.tipo));
    t.put("DET_GRUPPO", Value(r.gruppo));
    t.put("DET_CENCOS", Value(r.cencos));
    t.put("DET_COMM", Value(r.comm));
    t.put("DET_SERV", Value(r.serv));
    t.put("DET_IMPORT", Value(r.import));
    t.put("DET_DESCR", Value(r.descr));
    t.put("DET_QUOTE", Value(1));
    t.put("DET_DAT_Q", Value(r.data));
}

// Gives a null order store, so a table opened with it starts without orders. The first load uses
// it because the indexes are built afterwards, and BM_Table_BuildOrder4 because it attaches its
// own.
const OrderStoreFactory kNoOrders = [](const TableDef&, DbfFile&, const fs::path&) {
    return std::unique_ptr<OrderStore>();
};

// The lookup result is dereferenced unchecked: DETTAGLI has to be in the dictionary.
const TableDef& dettagli() { return *findTable("DETTAGLI"); }

// The working folder with the 1,000,000 rows, written once per run.
struct Folder {
    fs::path dir;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "corvenzia-bench-XXXXXX").string();
        // mkdtemp replaces the six X in the buffer itself, hence the named, writable string
        // instead of a temporary.
        dir = mkdtemp(pattern.data());
        // Set before the table is created; BM_Table_BuildOrder4 later opens its orders through
        // indexFiles().
        setIndexFiles(cdxIndexFiles());
        createTable(dettagli(), dir);
        auto t = Table::open(dettagli(), dir, kNoOrders, true);
        for (long i = 0; i < kRows; ++i) {
            t->appendBlank();
            put(*t, makeRow(i));
            t->unlockRecords();
        }
        // The rows are complete and the table closed before checkIndexes works on the same folder.
        t->close();
        checkIndexes(dir, true);  // every order, for the seeks and appends
    }
    ~Folder() {
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Built on first use, which each benchmark makes before its timed loop. The on-disk SQLite calls
// this inside its constructor, so this static is finished first and destroyed last: the database
// is closed before its folder is removed.
Folder& folder() {
    static Folder f;
    return f;
}

void perOp(benchmark::State& state, long ops) {
    // The rate flag divides the count by the elapsed seconds and the invert flag turns the result
    // over: 100,000 operations in 0.5 s are 200,000 per second, printed as 0.000005 s each. Call
    // it after the loop, when the iteration count is final.
    state.counters["per_op"] =
        benchmark::Counter(static_cast<double>(ops) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Table_BuildOrder4(benchmark::State& state) {
    Folder& f = folder();
    auto t = Table::open(dettagli(), f.dir, kNoOrders, true);
    const std::string tag = dettagli().order(4)->tag;
    // expectedEntries takes a position in the orders list, not an order number, so the position of
    // number 4 is searched for. The search has no end test and relies on the dictionary having
    // that order.
    size_t index = 0;
    while (dettagli().orders[index].number != 4) ++index;
    for (auto _ : state) {
        // Opening the index files and making the entries from the rows count in the time, not only
        // the build. The entries are ready before the exclusive lock is taken, so the lock covers
        // the build alone.
        t->attachOrders(indexFiles().open(dettagli(), t->dbf(), f.dir));
        auto entries = t->expectedEntries(index);
        t->orders()->lockExclusive();
        t->orders()->build(tag, std::move(entries));
        t->orders()->unlock();
    }
    perOp(state, kRows);
}

void BM_Table_SeekOrder1(benchmark::State& state) {
    Folder& f = folder();
    auto t = Table::open(dettagli(), f.dir);
    t->setOrder(1);
    // The same generator and seed as in BM_Sqlite_SeekOrder1, so both sides look for the same rows
    // in the same order; a row may come up more than once.
    std::mt19937 g(42);
    std::vector<std::string> keys;
    for (long i = 0; i < kOps; ++i) {
        const Row r = makeRow(static_cast<long>(g() % kRows));
        // The parts have fixed widths of 4, 5 and 3, so they join without separators: row 7 gives
        // "2000" + "00002" + "002". Keys are made before the timed loop.
        keys.push_back(r.anno + r.numero + r.riga);
    }
    long found = 0;
    for (auto _ : state)
        for (const auto& k : keys) found += t->seek(k) ? 1 : 0;
    // Each key comes from a loaded row, so a single miss makes the figure meaningless and marks
    // the run as failed.
    if (found != kOps * static_cast<long>(state.iterations()))
        state.SkipWithError("a key was not found");
    perOp(state, kOps);
}

void BM_Table_AppendAllOrders(benchmark::State& state) {
    Folder& f = folder();
    auto t = Table::open(dettagli(), f.dir);
    // Numbering goes on after the loaded rows, so the registration keys are new. Making the row is
    // inside the timed loop here and in the SQLite counterpart alike.
    long next = kRows;
    for (auto _ : state)
        for (long i = 0; i < kOps; ++i) {
            t->appendBlank();
            put(*t, makeRow(next++));
            t->unlockRecords();
        }
    perOp(state, kOps);
}

// --- SQLite: the same rows, indexes and work ------------------------------------

const char* const kIndexes[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS o1 ON d(reg_anno, reg_numero, det_riga)",
    "CREATE INDEX IF NOT EXISTS o2 ON d(det_cencos, det_comm, det_conto, reg_data, reg_anno, "
    "reg_numero, det_riga)",
    "CREATE INDEX IF NOT EXISTS o3 ON d(det_comm, det_cencos, det_conto, reg_data, reg_anno, "
    "reg_numero, det_riga)",
    "CREATE INDEX IF NOT EXISTS o4 ON d(det_tipo, det_conto, det_cencos, det_comm, reg_data, "
    "reg_anno, reg_numero, "
    "det_riga)",
    "CREATE INDEX IF NOT EXISTS o6 ON d(det_tipo, det_gruppo, det_cencos, det_anno, det_mese, "
    "reg_anno, reg_numero, "
    "det_riga)",
    "CREATE INDEX IF NOT EXISTS o8 ON d(det_serv, det_conto, det_cencos, det_comm, reg_data, "
    "reg_anno, reg_numero, "
    "det_riga)",
};

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before being freed; it can be null, which
        // gives "?".
        std::string m = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(m);
    }
}

void bindRow(sqlite3_stmt* s, const Row& r) {
    // The order is that of the columns in CREATE TABLE, because kInsert names none. Dates go in as
    // yyyymmdd text, which sorts by date.
    const std::string values[] = {r.anno,
                                  r.numero,
                                  r.riga,
                                  DTOS(r.data),
                                  r.mese,
                                  r.danno,
                                  r.conto,
                                  r.tipo,
                                  r.gruppo,
                                  r.cencos,
                                  r.comm,
                                  r.serv,
                                  r.import.toString(2),
                                  r.descr,
                                  "1",
                                  DTOS(r.data)};
    // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it copy each text, needed because
    // the array is gone when the function returns and the statement is stepped later.
    for (int i = 0; i < 16; ++i)
        sqlite3_bind_text(s, i + 1, values[i].c_str(), static_cast<int>(values[i].size()),
                          SQLITE_TRANSIENT);
}

const char* kInsert = "INSERT INTO d VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

struct Sqlite {
    sqlite3* db = nullptr;
    fs::path file;
    explicit Sqlite(bool onDisk) {
        if (onDisk) {
            file = folder().dir / "bench.sqlite";
            fs::remove(file);
        }
        sqlite3_open(onDisk ? file.c_str() : ":memory:", &db);
        // Neither side waits for the disk: our writes reach the file, not the platter.
        exec(db, "PRAGMA synchronous=OFF");
        exec(db,
             "CREATE TABLE d(reg_anno TEXT, reg_numero TEXT, det_riga TEXT, reg_data TEXT, "
             "det_mese TEXT, "
             "det_anno TEXT, det_conto TEXT, det_tipo TEXT, det_gruppo TEXT, det_cencos TEXT, "
             "det_comm TEXT, "
             "det_serv TEXT, det_import NUMERIC, det_descr TEXT, det_quote NUMERIC, det_dat_q "
             "TEXT)");
        // One transaction for the whole load; otherwise every insert would commit by itself.
        exec(db, "BEGIN");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, kInsert, -1, &s, nullptr);
        for (long i = 0; i < kRows; ++i) {
            bindRow(s, makeRow(i));
            sqlite3_step(s);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        exec(db, "COMMIT");
    }
    // sqlite3_close refuses while a statement is still open, so every function that prepares one
    // finalizes it.
    ~Sqlite() { sqlite3_close(db); }
};

// Both databases are loaded by the first call, whichever is asked for, so that call must stay
// outside a timed loop.
Sqlite& sqlite(bool onDisk) {
    static Sqlite mem(false);
    static Sqlite disk(true);
    return onDisk ? disk : mem;
}

void BM_Sqlite_BuildOrder4(benchmark::State& state) {
    Sqlite& s = sqlite(state.range(0) != 0);
    for (auto _ : state) {
        // The create statement says IF NOT EXISTS and would do nothing if o4 were still there.
        exec(s.db, "DROP INDEX IF EXISTS o4");
        exec(s.db, kIndexes[3]);
    }
    perOp(state, kRows);
}

void BM_Sqlite_SeekOrder1(benchmark::State& state) {
    Sqlite& s = sqlite(state.range(0) != 0);
    // Made before timing; entry 0 is the unique index on the three key columns.
    exec(s.db, kIndexes[0]);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(s.db, "SELECT rowid FROM d WHERE reg_anno=? AND reg_numero=? AND det_riga=?",
                       -1, &q, nullptr);
    std::mt19937 g(42);
    std::vector<Row> keys;
    for (long i = 0; i < kOps; ++i) keys.push_back(makeRow(static_cast<long>(g() % kRows)));
    long found = 0;
    for (auto _ : state)
        for (const auto& r : keys) {
            // SQLITE_STATIC makes no copy: the strings live in keys, which outlasts every step.
            sqlite3_bind_text(q, 1, r.anno.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(q, 2, r.numero.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(q, 3, r.riga.c_str(), -1, SQLITE_STATIC);
            found += sqlite3_step(q) == SQLITE_ROW ? 1 : 0;
            sqlite3_reset(q);
        }
    sqlite3_finalize(q);
    if (found != kOps * static_cast<long>(state.iterations()))
        state.SkipWithError("a key was not found");
    perOp(state, kOps);
}

void BM_Sqlite_AppendAllOrders(benchmark::State& state) {
    Sqlite& s = sqlite(state.range(0) != 0);
    // IF NOT EXISTS keeps the indexes earlier benchmarks left, so all six are present whichever
    // ran before.
    for (const char* sql : kIndexes) exec(s.db, sql);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(s.db, kInsert, -1, &ins, nullptr);
    long next = kRows;
    // One transaction per row, as every append of ours is written through on its own.
    for (auto _ : state)
        for (long i = 0; i < kOps; ++i) {
            bindRow(ins, makeRow(next++));
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
    sqlite3_finalize(ins);
    perOp(state, kOps);
}

}  // namespace

// Benchmarks run in the order registered. The appends come last because they enlarge the shared
// tables, while the builds divide their time by kRows.
BENCHMARK(BM_Table_BuildOrder4)->Iterations(1)->Unit(benchmark::kMillisecond);
// Argument 0 is the in-memory database, 1 the one on disk.
BENCHMARK(BM_Sqlite_BuildOrder4)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Table_SeekOrder1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SeekOrder1)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
// A fixed iteration count makes the library call the function once. Calls to find a count would
// each start again at kRows and append the same keys.
BENCHMARK(BM_Table_AppendAllOrders)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_AppendAllOrders)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
