// The two budget income statements printed to a text file through their
// entry points on the scripted screen (every month flagged, nothing else
// selected): the summary over 5,000 and 50,000 budget lines, the statement
// per cost centre over 50 and 500 cost centres (eight lines each, one page
// per centre). Each size runs in a child process of its own, so its peak
// memory is its own. Prints rows per second and peak memory; never fails.
//
//   budget_reports_bench [--lines=N] [--centres=N] [--keep=DIR]
//
// --lines and --centres give the larger sizes; --keep copies each printed
// text into DIR (for comparing the output of two builds).
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "budget-reports/budget_reports.h"
#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/tables.h"
#include "platform/data/workspace.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/print/print.h"
#include "platform/runtime/picture.h"
#include "platform/scripted/scripted_screen.h"

using namespace corvenzia;
using namespace corvenzia::bench;

namespace {

constexpr int kGroupings = 30;
std::string keepDir;  // --keep
const char* const kMonths[] = {"GEN", "FEB", "MAR", "APR", "MAG", "GIU",
                               "LUG", "AGO", "SET", "OTT", "NOV", "DIC"};

// `lines` budget lines over `centres` cost centres, types R and S, 30 groupings.
std::filesystem::path makeBudget(long lines, long centres) {
    const auto dir = generatedFolder(
        "budget-reports-bench", "BUDGET", budgetFields(), lines, [centres](DbfFile& t, long i) {
            t.put(t.fieldIndex("BUD_ANNO"),
                  std::to_string(2020 + i / (centres * 2 * kGroupings) % 5));
            t.put(t.fieldIndex("BUD_CENCOS"), "C" + zero(i % centres, 4));
            t.put(t.fieldIndex("BUD_TIPO"), i / centres % 2 ? "S" : "R");
            t.put(t.fieldIndex("BUD_GRUPPO"), "G" + zero(i / centres / 2 % kGroupings, 2));
            for (int m = 0; m < 12; ++m) {
                t.put(t.fieldIndex(std::string("BUD_") + kMonths[m]),
                      Value(Decimal(1000 + (i * 7 + m) % 500)));
                t.put(t.fieldIndex(std::string("CON_") + kMonths[m]),
                      Value(*Decimal::parse(std::to_string((i * 13 + m) % 1700) + ".45")));
            }
        });
    Workspace ws(dir);
    setWorkspace(&ws);
    for (int g = 0; g < kGroupings; ++g)
        putCodeEntry("TAB_GRUP", "G" + zero(g, 2),
                     {{"GRU_DESCR", Value("Raggruppamento " + zero(g, 2))}});
    for (long c = 0; c < centres; ++c)
        putCodeEntry("TAB_CENC", "C" + zero(c, 4), {{"CEN_DESCR", Value("Centro " + zero(c, 4))}});
    putCodeEntry("TAB_GEN", "0001", {{"GEN_RAGION", Value("Corvenzia S.r.l.")}});
    setWorkspace(nullptr);
    return dir;
}

// Prints one report over the folder; returns the seconds of the print and
// the size of the text written.
double printOnce(const std::filesystem::path& dir, bool summary, std::uintmax_t& bytes) {
    Workspace ws(dir);
    setWorkspace(&ws);
    installDataServices();
    setPictureFormatter(runtimePictureFormat);
    ScriptedScreen screen;
    setScreen(&screen);
    TextPrintPort port;
    port.outputPath = (dir / "stampa.txt").string();
    setPrintDialogPort(&port);
    setUserLevelSource([] { return 1; });
    for (int n = 9; n <= 20; ++n) screen.type("cGet" + std::to_string(n), "x");
    screen.action("wri").action("esc");
    const auto start = Clock::now();
    summary ? BUDPr2BExe() : BUDPr1BExe();
    const double s = seconds(start);
    bytes = std::filesystem::file_size(port.outputPath);
    setPrintDialogPort(nullptr);
    setScreen(nullptr);
    setWorkspace(nullptr);
    return s;
}

// One measurement in a child process: its figures and its peak memory.
void measure(const char* what, bool summary, long lines, long centres) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const auto dir = makeBudget(lines, centres);
        std::uintmax_t bytes = 0;
        const double s = printOnce(dir, summary, bytes);
        std::printf("%-34s %8ld lines %5ld centres: %7.2f s, %9.0f lines/s, %6.1f MB of text", what,
                    lines, centres, s, lines / s, bytes / 1e6);
        std::fflush(stdout);
        if (!keepDir.empty())
            std::filesystem::copy_file(
                dir / "stampa.txt",
                std::filesystem::path(keepDir) /
                    ((summary ? "summary-" : "centres-") + std::to_string(lines) + ".txt"),
                std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(dir);
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::printf(", peak %6.1f MB\n", usage.ru_maxrss / 1024.0);
}

long argument(int argc, char** argv, const char* name, long fallback) {
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return std::atol(argv[i] + n + 1);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argument(argc, argv, "--lines", 50000);
    const long centres = argument(argc, argv, "--centres", 500);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--keep=", 7) == 0) keepDir = argv[i] + 7;
    setIndexFiles(cdxIndexFiles());
    measure("summary (Riepilogo)", true, lines / 10, 100);
    measure("summary (Riepilogo)", true, lines, 100);
    measure("per cost centre (Conto Economico)", false, centres / 10 * 8, centres / 10);
    measure("per cost centre (Conto Economico)", false, centres * 8, centres);
    return 0;
}
