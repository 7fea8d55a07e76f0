// Index orders of a 1,000,000-row DETTAGLI: bulk build of order 4, random seeks,
// appends with the orders maintained. Each figure is printed per operation
// ("per_op"), beside the whole run.
//
// Keys (built as the table's writer builds them, fixed widths, blank padded):
//   order 1  REG_ANNO+REG_NUMERO+DET_RIGA                                   12 bytes, unique
//   order 4  DET_TIPO+DET_CONTO+DET_CENCOS+DET_COMM+DTOS(REG_DATA)
//            +REG_ANNO+REG_NUMERO+DET_RIGA                                  56 bytes
//
// The same work in SQLite (in-memory and on-disk database, same rows, same
// indexes) belongs in the section marked "SQLite" at the end of this file, so
// that one run prints both side by side.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/data/cdx_index.h"
#include "platform/data/index_key.h"
#include "platform/runtime/date.h"

using namespace corvenzia;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint32_t kOps = 100000;

struct Row {
    std::string order1;
    std::string order4;
};

std::string part(const std::string& s, std::size_t width) { return charKeyPartRaw(s, width); }

// A deterministic DETTAGLI: 300 accounts, 40 cost centres, 100 job orders, dates
// over six years, registrations of one to four rows numbered per year.
Row makeRow(std::mt19937_64& rng, uint32_t i) {
    const int year = 2020 + static_cast<int>(i / (kRows / 6 + 1));
    const uint32_t reg = i / 3 + 1;
    const uint32_t line = i % 3 + 1;
    char num[16], riga[8], conto[16], cencos[24], comm[16];
    std::snprintf(num, sizeof num, "%05u", reg % 100000);
    std::snprintf(riga, sizeof riga, "%03u", line);
    std::snprintf(conto, sizeof conto, "%02u.%03u", static_cast<unsigned>(rng() % 30),
                  static_cast<unsigned>(rng() % 10 * 100));
    std::snprintf(cencos, sizeof cencos, "CC%u", static_cast<unsigned>(rng() % 40));
    std::snprintf(comm, sizeof comm, "C%04u", static_cast<unsigned>(rng() % 100));
    const std::string anno = std::to_string(year);
    const Date date = Date(year, 1, 1).addDays(static_cast<long>(rng() % 365));
    Row r;
    r.order1 = part(anno, 4) + part(num, 5) + part(riga, 3);
    r.order4 = std::string(1, "RS"[rng() % 2]) + part(conto, 10) + part(cencos, 15) +
               part(comm, 10) + date.dtos() + r.order1;
    return r;
}

struct Table {
    fs::path dir;
    std::vector<Row> rows;
    ~Table() {
        // The index files run to hundreds of megabytes: leave nothing behind.
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

Table& table() {
    static Table t = [] {
        Table made;
        std::string tmpl = (fs::temp_directory_path() / "cdxbenchXXXXXX").string();
        made.dir = ::mkdtemp(tmpl.data());
        std::mt19937_64 rng(42);
        made.rows.reserve(kRows + kOps);
        for (uint32_t i = 0; i < kRows + kOps; ++i) made.rows.push_back(makeRow(rng, i));
        return made;
    }();
    return t;
}

std::vector<CdxEntry> entries(bool order4) {
    std::vector<CdxEntry> out;
    out.reserve(kRows);
    const auto& rows = table().rows;
    for (uint32_t i = 0; i < kRows; ++i)
        out.push_back({order4 ? rows[i].order4 : rows[i].order1, i + 1});
    // The rows come from the table in record order; shuffle so the sort has real work.
    std::shuffle(out.begin(), out.end(), std::mt19937(7));
    return out;
}

// DETTAGLI.CDX with both orders over the first kRows rows, built once.
fs::path builtIndex() {
    static fs::path file = [] {
        fs::path f = table().dir / "DETTAGLI.CDX";
        auto index = CdxIndex::create(f);
        index->addTag({"ORD1", "REG_ANNO+REG_NUMERO+DET_RIGA", 12, true});
        index->addTag(
            {"ORD4",
             "DET_TIPO+DET_CONTO+DET_CENCOS+DET_COMM+DTOS(REG_DATA)+REG_ANNO+REG_NUMERO+DET_RIGA",
             56});
        index->bulkBuild("ORD1", entries(false));
        index->bulkBuild("ORD4", entries(true));
        return f;
    }();
    return file;
}

void perOp(benchmark::State& state, uint32_t ops) {
    state.counters["per_op"] = benchmark::Counter(
        double(ops), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Cdx_BulkBuildOrder4(benchmark::State& state) {
    const fs::path f = table().dir / "BUILD.CDX";
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CdxEntry> e = entries(true);
        auto index = CdxIndex::create(f);
        index->addTag(
            {"ORD4",
             "DET_TIPO+DET_CONTO+DET_CENCOS+DET_COMM+DTOS(REG_DATA)+REG_ANNO+REG_NUMERO+DET_RIGA",
             56});
        state.ResumeTiming();
        index->bulkBuild("ORD4", std::move(e));
    }
    state.counters["file_MB"] = double(fs::file_size(f)) / 1e6;
    perOp(state, kRows);
}

void seeks(benchmark::State& state, const char* tag, bool order4) {
    auto index = CdxIndex::open(builtIndex());
    const auto& rows = table().rows;
    std::mt19937 rng(11);
    std::vector<uint32_t> pick(kOps);
    for (uint32_t& p : pick) p = rng() % kRows;
    std::size_t found = 0;
    for (auto _ : state) {
        CdxCursor c = index->cursor(tag);
        for (uint32_t p : pick) found += c.seek(order4 ? rows[p].order4 : rows[p].order1);
    }
    if (found != std::size_t(kOps) * static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("a seek missed its key");
    perOp(state, kOps);
}

void BM_Cdx_RandomSeekOrder1(benchmark::State& state) { seeks(state, "ORD1", false); }
void BM_Cdx_RandomSeekOrder4(benchmark::State& state) { seeks(state, "ORD4", true); }

// Appends of new rows: each puts its key in both orders, written through.
void BM_Cdx_AppendBothOrders(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path f = table().dir / "APPEND.CDX";
        fs::copy_file(builtIndex(), f, fs::copy_options::overwrite_existing);
        auto index = CdxIndex::open(f);
        const auto& rows = table().rows;
        state.ResumeTiming();
        for (uint32_t i = kRows; i < kRows + kOps; ++i) {
            index->insert("ORD1", rows[i].order1, i + 1);
            index->insert("ORD4", rows[i].order4, i + 1);
        }
        state.PauseTiming();
        if (index->verify() != std::vector<std::size_t>{kRows + kOps, kRows + kOps})
            state.SkipWithError("the orders lost entries");
        state.ResumeTiming();
    }
    perOp(state, kOps);
}

}  // namespace

BENCHMARK(BM_Cdx_BulkBuildOrder4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cdx_RandomSeekOrder1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cdx_RandomSeekOrder4)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cdx_AppendBothOrders)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// SQLite: the same rows and the same two indexes, in an in-memory and an on-disk
// database, with the same three measurements (BM_Sqlite_BulkBuildOrder4,
// BM_Sqlite_RandomSeekOrder1/4, BM_Sqlite_AppendBothOrders), reusing table() and
// perOp() above so the figures line up with the ones of the CDX orders.

BENCHMARK_MAIN();
