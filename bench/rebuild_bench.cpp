// The rebuild of the actuals ("Aggiorna consuntivo") on a working folder of a
// million registration rows and 5,000 budget lines, beside a raw sequential
// read of DETTAGLI.DBF and beside SQLite computing the same sums (GROUP BY
// into the budget table), in memory and on disk, in the same run.
//
// Each measurement runs in a fresh process of this program, so its time and
// its peak memory (getrusage) are its own. SQLite's tables are loaded from
// the same DBF files before its clock starts; its sums are checked against
// the rebuilt BUDGET to the cent.
//
//     rebuild_bench [ROWS]        (default 1000000; other arguments are ignored)
//
// The folder /tmp/corvenzia-rebuild-bench-ROWS keeps DETTAGLI and its index
// between runs; BUDGET is written afresh on every run. The rows are written
// here rather than by the demo generator, whose budget lines are fixed by its
// small chart of accounts: the bench needs 5,000 of them.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "core/rebuild.h"
#include "core/shared_functions.h"
#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"
#include "platform/data/order_store.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"

using namespace corvenzia;
namespace fs = std::filesystem;

namespace {

constexpr int kGroups = 50, kCentres = 50;  // 2 types x 50 x 50 = 5,000 lines

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string code(const char* prefix, int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%s%02d", prefix, n);
    return b;
}

// --- the working folder ---------------------------------------------------------

// DETTAGLI with `rows` rows spread over every budget line key; one row in a
// thousand has a competence year with no line (the rebuild appends it), one
// in fifty a month outside "01".."12".
void writeDettagli(const fs::path& folder, long rows) {
    const TableDef& def = *findTable("DETTAGLI");
    fs::remove(folder / "DETTAGLI.DBF");
    fs::remove(folder / "DETTAGLI.CDX");
    createTable(def, folder);
    auto table = Table::open(def, folder, kNoOrders, true);  // the index is built once, afterwards
    DbfFile* t = &table->dbf();
    if (!t->lockFile()) throw std::runtime_error("DETTAGLI: file lock refused");
    std::mt19937 rng(20261217);
    const Date day = *Date::fromDtos("20260115");
    for (long i = 0; i < rows; ++i) {
        if (!t->appendBlank()) throw std::runtime_error("DETTAGLI: append refused");
        const long reg = i / 3 + 1;
        t->put("REG_ANNO", Value("2026"));
        t->put("REG_NUMERO", Value(std::to_string(10000 + reg % 90000)));
        t->put("DET_RIGA", Value(std::to_string(100 + i % 3 + 3 * (reg / 90000))));
        t->put("REG_DATA", Value(day));
        const unsigned r = rng();
        const int month = (r % 50 == 0) ? 13 : 1 + static_cast<int>(r % 12);
        t->put("DET_MESE", Value(code("", month)));
        t->put("DET_ANNO", Value((r >> 8) % 1000 == 0 ? "2025" : "2026"));
        t->put("DET_CONTO", Value("6000"));
        t->put("DET_TIPO", Value((r >> 18) % 3 == 0 ? "R" : "S"));
        t->put("DET_GRUPPO", Value(code("G", static_cast<int>(rng() % kGroups))));
        t->put("DET_CENCOS", Value(code("CC", static_cast<int>(rng() % kCentres))));
        t->put("DET_IMPORT",
               Value(Decimal::fromScaled(static_cast<long long>(rng() % 2000000) - 100000, 2)));
        t->put("DET_QUOTE", Value(1));
        if (i % 4096 == 4095) t->unlockRecords();
    }
    t->unlockRecords();
    t->unlockFile();
    table->close();
}

// BUDGET with one line per type, grouping and cost centre of 2026, each with
// stale actuals the rebuild must replace.
void writeBudget(const fs::path& folder) {
    const TableDef& def = *findTable("BUDGET");
    fs::remove(folder / "BUDGET.DBF");
    fs::remove(folder / "BUDGET.CDX");
    createTable(def, folder);
    auto t = Table::open(def, folder);  // its index kept on every write
    if (!t->lockFile()) throw std::runtime_error("BUDGET: file lock refused");
    for (const char* tipo : {"S", "R"})
        for (int g = 0; g < kGroups; ++g)
            for (int c = 0; c < kCentres; ++c) {
                if (!t->appendBlank()) throw std::runtime_error("BUDGET: append refused");
                t->put("BUD_TIPO", Value(tipo));
                t->put("BUD_GRUPPO", Value(code("G", g)));
                t->put("BUD_CENCOS", Value(code("CC", c)));
                t->put("BUD_ANNO", Value("2026"));
                t->put("BUD_GEN", Value(1000));
                t->put("BUD_TOT", Value(1000));
                for (int m = 0; m < 12; ++m) t->put(actualColumn(m), Value(Decimal(7)));
                t->put("CON_TOT", Value(Decimal(84)));
                t->commit();
            }
    t->unlockRecords();
    t->unlockFile();
    t->close();
}

long rowsIn(const fs::path& file) {
    if (!fs::exists(file)) return -1;
    return static_cast<long>(
        DbfFile::open(file, "DETTAGLI", DbfFile::Access::ReadOnly)->recCount());
}

fs::path folderFor(long rows) {
    return fs::temp_directory_path() / ("corvenzia-rebuild-bench-" + std::to_string(rows));
}

fs::path prepare(long rows) {
    setIndexFiles(cdxIndexFiles());
    const fs::path folder = folderFor(rows);
    fs::create_directories(folder);
    if (rowsIn(folder / "DETTAGLI.DBF") != rows || !fs::exists(folder / "DETTAGLI.CDX")) {
        std::printf("generating %ld registration rows in %s ...\n", rows, folder.c_str());
        std::fflush(stdout);
        const double t0 = now();
        writeDettagli(folder, rows);
        const IndexCheck check = checkIndexes(folder, true);
        if (!check.done) throw std::runtime_error("index rebuild refused");
        std::printf("  done in %.1f s (index included)\n", now() - t0);
    }
    writeBudget(folder);
    for (const auto& d : dataDictionary()) createTable(d, folder);  // the tables not written above
    fs::remove(folder / "bench.sqlite");
    return folder;
}

// --- the measurements (each in a process of its own) ----------------------------

int childRebuild(const fs::path& folder) {
    setIndexFiles(cdxIndexFiles());
    Workspace ws(folder);
    setWorkspace(&ws);
    const double t0 = now();
    const RebuildReport r = rebuildActuals();
    const double t = now() - t0;
    std::printf("%.6f %ld rows=%ld lines=%ld appended=%ld%s\n", t, bench::peakKb(), r.rows, r.lines,
                r.appended, r.outcome == RebuildReport::Outcome::Done ? "" : " NOT-DONE");
    setWorkspace(nullptr);
    return 0;
}

int childRaw(const fs::path& folder) {
    const double t0 = now();
    const bench::RawRead r = bench::rawRead(folder / "DETTAGLI.DBF");
    const double t = now() - t0;
    std::printf("%.6f %ld bytes=%llu live=%llu\n", t, bench::peakKb(), r.bytes, r.live);
    return 0;
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string e = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + e);
    }
}

// Cents of an amount, exactly.
long long cents(Decimal d) { return static_cast<long long>(d.raw() / (Decimal::kOne / 100)); }

int childSqlite(const fs::path& folder, bool onDisk) {
    sqlite3* db = nullptr;
    const std::string name = onDisk ? (folder / "bench.sqlite").string() : ":memory:";
    if (onDisk) fs::remove(name);
    if (sqlite3_open(name.c_str(), &db) != SQLITE_OK) return 1;
    std::string cols, zero, sums, sets, insCols, insVals;
    for (int m = 1; m <= 12; ++m) {
        const std::string c = code("con", m);
        cols += ", " + c + " INTEGER";
        zero += c + " = 0, ";
        sums += ", SUM(CASE WHEN mese = '" + code("", m) + "' THEN importo ELSE 0 END) AS " + c;
        sets += c + " = s." + c + ", ";
        insCols += ", " + c;
        insVals += ", s." + c;
    }
    exec(db,
         "CREATE TABLE dettagli (tipo TEXT, gruppo TEXT, cencos TEXT, anno TEXT, mese TEXT, "
         "importo INTEGER)");
    exec(db, ("CREATE TABLE budget (tipo TEXT, gruppo TEXT, cencos TEXT, anno TEXT" + cols +
              ", contot INTEGER)")
                 .c_str());
    exec(db, "CREATE UNIQUE INDEX budget_linea ON budget (tipo, gruppo, cencos, anno)");

    // Load the same rows (the live ones) and the same lines from the DBF files.
    exec(db, "BEGIN");
    {
        auto det = DbfFile::open(folder / "DETTAGLI.DBF", "DETTAGLI", DbfFile::Access::ReadOnly);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO dettagli VALUES (?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
        const char* f[] = {"DET_TIPO", "DET_GRUPPO", "DET_CENCOS", "DET_ANNO", "DET_MESE"};
        size_t idx[5];
        for (int i = 0; i < 5; ++i) idx[i] = static_cast<size_t>(det->fieldIndex(f[i]));
        const size_t imp = static_cast<size_t>(det->fieldIndex("DET_IMPORT"));
        for (det->goTop(); !det->eof(); det->skip(1)) {
            if (det->deleted()) continue;
            for (int i = 0; i < 5; ++i) {
                const std::string_view v = det->raw(idx[i]);
                sqlite3_bind_text(ins, i + 1, v.data(), static_cast<int>(v.size()),
                                  SQLITE_TRANSIENT);
            }
            sqlite3_bind_int64(ins, 6, cents(det->get(imp).number()));
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
    }
    {
        auto bud = DbfFile::open(folder / "BUDGET.DBF", "BUDGET", DbfFile::Access::ReadOnly);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO budget (tipo, gruppo, cencos, anno) VALUES (?, ?, ?, ?)",
                           -1, &ins, nullptr);
        const char* f[] = {"BUD_TIPO", "BUD_GRUPPO", "BUD_CENCOS", "BUD_ANNO"};
        for (bud->goTop(); !bud->eof(); bud->skip(1)) {
            if (bud->deleted()) continue;
            for (int i = 0; i < 4; ++i) {
                const std::string_view v = bud->raw(static_cast<size_t>(bud->fieldIndex(f[i])));
                sqlite3_bind_text(ins, i + 1, v.data(), static_cast<int>(v.size()),
                                  SQLITE_TRANSIENT);
            }
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
    }
    exec(db, "COMMIT");

    // The measured part: zero every actual, sum by line, write into the lines,
    // append the missing ones.
    const double t0 = now();
    exec(db, "BEGIN");
    exec(db, ("UPDATE budget SET " + zero + "contot = 0").c_str());
    exec(db, ("CREATE TEMP TABLE s AS SELECT tipo, gruppo, cencos, anno" + sums +
              ", SUM(importo) AS contot FROM dettagli GROUP BY tipo, gruppo, cencos, anno")
                 .c_str());
    exec(db, ("UPDATE budget SET " + sets +
              "contot = s.contot FROM s WHERE budget.tipo = s.tipo AND budget.gruppo = s.gruppo "
              "AND budget.cencos = s.cencos AND budget.anno = s.anno")
                 .c_str());
    exec(db, ("INSERT INTO budget (tipo, gruppo, cencos, anno" + insCols +
              ", contot) SELECT s.tipo, s.gruppo, "
              "s.cencos, s.anno" +
              insVals +
              ", s.contot FROM s WHERE NOT EXISTS (SELECT 1 FROM budget b "
              "WHERE b.tipo = s.tipo AND b.gruppo = s.gruppo AND b.cencos = s.cencos AND b.anno = "
              "s.anno)")
                 .c_str());
    exec(db, "DROP TABLE s");
    exec(db, "COMMIT");
    const double t = now() - t0;

    // The same figures as the rebuilt BUDGET, to the cent?
    std::map<std::string, std::vector<long long>> fromSql;
    {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(
            db,
            ("SELECT tipo || gruppo || cencos || anno" + insCols + ", contot FROM budget").c_str(),
            -1, &q, nullptr);
        while (sqlite3_step(q) == SQLITE_ROW) {
            std::vector<long long> v;
            for (int c = 1; c <= 13; ++c) v.push_back(sqlite3_column_int64(q, c));
            fromSql[reinterpret_cast<const char*>(sqlite3_column_text(q, 0))] = v;
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    long mismatches = 0;
    auto bud = DbfFile::open(folder / "BUDGET.DBF", "BUDGET", DbfFile::Access::ReadOnly);
    long lines = 0;
    for (bud->goTop(); !bud->eof(); bud->skip(1)) {
        if (bud->deleted()) continue;
        ++lines;
        std::string key;
        for (const char* f : {"BUD_TIPO", "BUD_GRUPPO", "BUD_CENCOS", "BUD_ANNO"})
            key += bud->raw(static_cast<size_t>(bud->fieldIndex(f)));
        std::vector<long long> v;
        for (int m = 0; m < 12; ++m) v.push_back(cents(bud->get(actualColumn(m)).number()));
        v.push_back(cents(bud->get("CON_TOT").number()));
        auto it = fromSql.find(key);
        if (it == fromSql.end() || it->second != v) ++mismatches;
    }
    if (lines != static_cast<long>(fromSql.size())) ++mismatches;
    std::printf("%.6f %ld lines=%ld differing-from-rebuild=%ld\n", t, bench::peakKb(),
                static_cast<long>(fromSql.size()), mismatches);
    return 0;
}

// --- the driver -------------------------------------------------------------------

using Result = bench::ChildResult;

Result runChild(const char* what, const fs::path& folder) {
    return bench::runChild("rebuild_bench", what, folder);
}

void show(const char* label, const Result& r, const Result& raw) {
    std::printf("%-34s %9.3f s %8.1f MB  %5.2fx raw   %s\n", label, r.seconds, r.peakKb / 1024.0,
                r.seconds / raw.seconds, r.notes.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
            const std::string what = argv[2];
            const fs::path folder = argv[3];
            if (what == "rebuild") return childRebuild(folder);
            if (what == "raw") return childRaw(folder);
            if (what == "sqlite-memory") return childSqlite(folder, false);
            if (what == "sqlite-disk") return childSqlite(folder, true);
            return 2;
        }
        // Arguments meant for the other benchmarks (scripts/bench passes the
        // same to all) are left alone.
        long rows = 1'000'000;
        if (argc > 1 && std::strspn(argv[1], "0123456789") == std::strlen(argv[1]) &&
            argv[1][0] != '\0')
            rows = std::stol(argv[1]);
        if (!bench::inOwnProcess("rebuild_bench", [rows] {
                prepare(rows);
                prepare(rows / 10);
            }))
            return 1;
        const fs::path folder = folderFor(rows);
        const fs::path small = folderFor(rows / 10);
        std::printf(
            "\nrebuild of the actuals: %ld registration rows, %d budget lines (+ appended)\n", rows,
            2 * kGroups * kCentres);
        std::printf("%-34s %11s %11s %11s\n", "", "time", "peak RSS", "");
        // Each of the steady figures is the best of three runs: the machine
        // and its file cache are shared, the best run is the one least
        // disturbed. The first rebuild (every line rewritten, the missing
        // lines appended) happens once.
        auto best = [](const char* what, const fs::path& f) {
            Result b = runChild(what, f);
            for (int i = 0; i < 2; ++i) {
                const Result r = runChild(what, f);
                if (r.seconds < b.seconds) b = r;
            }
            return b;
        };
        Result raw = best("raw", folder);
        show("raw sequential read DETTAGLI.DBF", raw, raw);
        const Result first = runChild("rebuild", folder);
        show("rebuild (AGGIORNA), first run", first, raw);
        const Result memory = runChild("sqlite-memory", folder);
        show("SQLite in memory, GROUP BY", memory, raw);
        const Result disk = runChild("sqlite-disk", folder);
        show("SQLite on disk, GROUP BY", disk, raw);
        const Result again = best("rebuild", folder);
        show("rebuild (AGGIORNA), lines unchanged", again, raw);
        const Result smallRaw = best("raw", small);
        const Result tenth = best("rebuild", small);
        show("rebuild on a tenth of the rows", tenth, smallRaw);
        std::printf(
            "\nrebuild / raw read: first run %.2f, lines unchanged %.2f (target <= 3)\n"
            "rebuild / SQLite: in memory %.2f, on disk %.2f (target < 1)\n",
            first.seconds / raw.seconds, again.seconds / raw.seconds,
            first.seconds / memory.seconds, first.seconds / disk.seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rebuild_bench: %s\n", e.what());
        return 1;
    }
}
