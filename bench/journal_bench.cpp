// The journal ("PRIMA-NOTA") over a working folder of a million registration
// rows, printed to a text file, beside the same walk of DETTAGLI in index
// order 4 without printing; and the same at a tenth of the rows, to show how
// time and peak memory grow. The file takes the pages as they are completed,
// so the print's memory does not grow with the report.
//
// Each measurement runs in a fresh process of this program, so its time and
// its memory (own, and mapped file pages beside it) are its own. The rows lie
// in the table as registrations arrive; --key-order stores them in
// registration-key order instead. --reports adds every registration report
// printed to a text file over the tenth of the rows, each best of three, so a
// change to the print path can be measured on all of them.
//
//     journal_bench [ROWS] [--key-order] [--reports]      (default 1000000)
//
// The folder /tmp/corvenzia-journal-bench-ROWS[-key-order] keeps its tables between runs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/bench_util.h"
#include "core/shared_functions.h"
#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"
#include "platform/data/order_store.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/wiring.h"
#include "platform/print/print.h"
#include "platform/runtime/picture.h"
#include "platform/scripted/scripted_screen.h"
#include "registration-reports/registration_reports.h"

using namespace corvenzia;
namespace fs = std::filesystem;

namespace {

// Rows stored as registrations arrive, unless --key-order.
bool keyOrder = false;

fs::path folderFor(long rows) {
    return fs::temp_directory_path() /
           ("corvenzia-journal-bench-" + std::to_string(rows) + (keyOrder ? "-key-order" : ""));
}

long rowsIn(const fs::path& file) {
    if (!fs::exists(file)) return -1;
    return static_cast<long>(
        DbfFile::open(file, "DETTAGLI", DbfFile::Access::ReadOnly)->recCount());
}

// DETTAGLI with `rows` rows over 40 accounts, both types, 20 cost centres and
// 10 job orders; the index is built once, afterwards.
void writeDettagli(const fs::path& folder, long rows) {
    const TableDef& def = *findTable("DETTAGLI");
    fs::remove(folder / "DETTAGLI.DBF");
    fs::remove(folder / "DETTAGLI.CDX");
    createTable(def, folder);
    const OrderStoreFactory noOrders = [](const TableDef&, DbfFile&, const fs::path&) {
        return std::unique_ptr<OrderStore>();
    };
    auto table = Table::open(def, folder, noOrders, true);
    DbfFile* t = &table->dbf();
    if (!t->lockFile()) throw std::runtime_error("DETTAGLI: file lock refused");
    std::mt19937 rng(20261218);
    const Date day = *Date::fromDtos("20260115");
    long written = 0;
    bench::forEachArrival(rows, keyOrder, [&](long i) {
        if (!t->appendBlank()) throw std::runtime_error("DETTAGLI: append refused");
        const long reg = i / 3 + 1;
        const unsigned r = rng();
        const bool revenue = r % 3 == 0;
        t->put("REG_ANNO", Value(std::to_string(2000 + reg / 90000)));
        t->put("REG_NUMERO", Value(bench::zero(1 + reg % 90000, 5)));
        t->put("DET_RIGA", Value(bench::zero(1 + i % 3, 3)));
        t->put("REG_DATA", Value(day));
        t->put("DET_MESE", Value(bench::zero(1 + (r >> 4) % 12, 2)));
        t->put("DET_ANNO", Value("2026"));
        t->put("DET_CONTO", Value((revenue ? "7" : "6") + bench::zero((r >> 8) % 20, 3)));
        t->put("DET_TIPO", Value(revenue ? "R" : "S"));
        t->put("DET_GRUPPO", Value("G" + bench::zero((r >> 12) % 10, 2)));
        t->put("DET_CENCOS", Value("CC" + bench::zero((r >> 16) % 20, 2)));
        t->put("DET_COMM", Value((r >> 20) % 2 ? "J" + bench::zero((r >> 21) % 10, 2) : ""));
        t->put("DET_SERV", Value("S" + bench::zero((r >> 24) % 5, 2)));
        t->put("DET_IMPORT",
               Value(Decimal::fromScaled(static_cast<long long>(rng() % 2000000) - 100000, 2)));
        t->put("DET_DESCR", Value("Registrazione " + std::to_string(reg)));
        t->put("DET_QUOTE", Value(1));
        if (++written % 4096 == 0) t->unlockRecords();
    });
    t->unlockRecords();
    t->unlockFile();
    table->close();
}

void prepare(long rows) {
    setIndexFiles(cdxIndexFiles());
    const fs::path folder = folderFor(rows);
    fs::create_directories(folder);
    if (rowsIn(folder / "DETTAGLI.DBF") == rows && fs::exists(folder / "DETTAGLI.CDX")) return;
    std::printf("generating %ld registration rows in %s ...\n", rows, folder.c_str());
    std::fflush(stdout);
    const auto t0 = bench::Clock::now();
    for (const auto& d : dataDictionary())
        if (d.name != "DETTAGLI") createTable(d, folder);
    writeDettagli(folder, rows);
    if (!checkIndexes(folder, true).done) throw std::runtime_error("index rebuild refused");
    std::printf("  done in %.1f s (index included)\n", bench::seconds(t0));
}

// --- the measurements (each in a process of its own) ----------------------------

// The registration reports by the name of their print job's file.
struct NamedReport {
    const char* name;
    bool (*exe)(const ReportArgs&);
};
const NamedReport kReports[] = {
    {"PRIMA-NOTA", DETPr1Exe},         {"PARTITARIO", DETPr1GExe},
    {"BILANCINO-CONTI", DETPr2Exe},    {"BILANCINO-CDC", DETPr5Exe},
    {"BILANCINO-COMMESSE", DETPr3Exe}, {"BILANCINO-CONTI-CDC", DETPr6Exe},
    {"BILANCINO-SERVIZI", DETPr7Exe},  {"ELENCO", DETPr4Exe},
    {"ELENCO-SERVIZI", DETPr4BExe},
};

// A registration report to a text file NAME.TXT in the folder, as the print
// dialog's text destination writes it.
int childReport(const fs::path& folder, const NamedReport& report) {
    setIndexFiles(cdxIndexFiles());
    Workspace ws(folder);
    setWorkspace(&ws);
    installDataServices();
    setPictureFormatter(runtimePictureFormat);
    ScriptedScreen screen;  // the page header reads the selection window's values
    setScreen(&screen);
    TextPrintPort port;
    port.keep = false;
    port.outputPath = (folder / (std::string(report.name) + ".TXT")).string();
    setPrintDialogPort(&port);
    const auto t0 = bench::Clock::now();
    report.exe(ReportArgs{.lQry = false});
    const double t = bench::seconds(t0);
    const auto size = fs::exists(port.outputPath) ? fs::file_size(port.outputPath) : 0;
    std::printf("%.6f %ld file=%.1fMB%s%s\n", t, bench::peakKb(), size / 1e6,
                lastPrintError().empty() ? "" : (" ERROR " + lastPrintError()).c_str(),
                bench::fileNote().c_str());
    setScreen(nullptr);
    setWorkspace(nullptr);
    return 0;
}

// The same walk and the same totals without printing a line.
int childWalk(const fs::path& folder) {
    setIndexFiles(cdxIndexFiles());
    Workspace ws(folder);
    setWorkspace(&ws);
    const auto t0 = bench::Clock::now();
    OpenTableList list;
    if (!DFUSE("DETTAGLI", Value(4), list)) return 1;
    Decimal dare, avere;
    long rows = 0;
    WITH_AREA("DETTAGLI", [&] {
        for (DBGOTOP(); !DBEOF(); DBSKIP()) {
            dare += FLAG_DARE();
            avere += FLAG_AVERE();
            ++rows;
        }
    });
    DFCLOSE(list);
    const double t = bench::seconds(t0);
    std::printf("%.6f %ld rows=%ld%s\n", t, bench::peakKb(), rows, bench::fileNote().c_str());
    setWorkspace(nullptr);
    return 0;
}

using Result = bench::ChildResult;

Result best(const char* what, const fs::path& folder) {
    Result b = bench::runChild("journal_bench", what, folder);
    for (int i = 0; i < 2; ++i) {
        const Result r = bench::runChild("journal_bench", what, folder);
        if (r.seconds < b.seconds) b = r;
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
            const std::string what = argv[2];
            if (what == "journal") return childReport(argv[3], kReports[0]);
            for (const NamedReport& r : kReports)
                if (what == std::string("report:") + r.name) return childReport(argv[3], r);
            if (what == "walk") return childWalk(argv[3]);
            return 2;
        }
        const bench::Arguments asked = bench::arguments(argc, argv);
        const long rows = asked.rows;
        keyOrder = asked.keyOrder;
        bool reports = false;
        for (int i = 1; i < argc; ++i) reports = reports || std::strcmp(argv[i], "--reports") == 0;
        if (!bench::inOwnProcess("journal_bench", [rows] {
                prepare(rows);
                prepare(rows / 10);
            }))
            return 1;

        std::printf("\njournal (PRIMA-NOTA) to a text file, best of three runs; rows stored %s\n",
                    keyOrder ? "in registration-key order" : "as registrations arrive");
        std::printf("%-26s %10s %12s %12s %14s\n", "", "time", "own memory", "file pages",
                    "rows/s");
        Result journal[2], walk[2];
        const long sizes[2] = {rows / 10, rows};
        for (int i = 0; i < 2; ++i) {
            const fs::path folder = folderFor(sizes[i]);
            walk[i] = best("walk", folder);
            journal[i] = best("journal", folder);
            for (const auto& [label, r] :
                 {std::pair{"walk, no print", walk[i]}, std::pair{"journal", journal[i]}}) {
                const std::string what = std::string(label) + " " + std::to_string(sizes[i]);
                std::printf("%-26s %8.3f s %9.1f MB %9.1f MB %14.0f   %s\n", what.c_str(),
                            r.seconds, r.peakKb / 1024.0, r.fileKb / 1024.0, sizes[i] / r.seconds,
                            r.notes.c_str());
            }
        }
        std::printf("\njournal peak memory at %ld rows / at %ld rows: %.2f (walk alone: %.2f)\n",
                    sizes[1], sizes[0], static_cast<double>(journal[1].peakKb) / journal[0].peakKb,
                    static_cast<double>(walk[1].peakKb) / walk[0].peakKb);
        std::printf("journal memory above the walk's: %.1f MB at %ld rows, %.1f MB at %ld rows\n",
                    (journal[0].peakKb - walk[0].peakKb) / 1024.0, sizes[0],
                    (journal[1].peakKb - walk[1].peakKb) / 1024.0, sizes[1]);
        if (reports) {
            std::printf("\nregistration reports to a text file over %ld rows, best of three\n",
                        sizes[0]);
            for (const NamedReport& r : kReports) {
                const std::string what = std::string("report:") + r.name;
                const Result res = best(what.c_str(), folderFor(sizes[0]));
                std::printf("%-26s %8.3f s %9.1f MB %9.1f MB %14.0f   %s\n", r.name, res.seconds,
                            res.peakKb / 1024.0, res.fileKb / 1024.0, sizes[0] / res.seconds,
                            res.notes.c_str());
            }
        }
        std::printf(
            "bound: the index page cache keeps the leaves a walk steps off while it holds up to "
            "an eighth of its pages, then only the last 4;\n       the pages go to the file "
            "as completed; rows and index pages are copied from read-only mappings of the files\n"
            "       (page cache, reported beside the own memory, never added to it)\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "journal_bench: %s\n", e.what());
        return 1;
    }
}
