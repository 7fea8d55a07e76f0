// The column totals of the browse "Registrazioni" (debit, credit, balance and
// amount over every row of DETTAGLI), at 100,000 and 1,000,000 rows:
//   - a raw sequential read of DETTAGLI.DBF, the floor of any pass;
//   - the browse opened through its entry point, its totals added up, as the
//     menu opens it and in the order of the registration key;
//   - the totals added up again when the grid is next drawn after another
//     workstation changed a row;
//   - SQLite summing the same three columns over the same rows, on disk with
//     its default cache and with a large one.
// Each figure is the median of three runs; each run of the browse is a process
// of its own, whose peak memory is printed. Prints its figures; never fails.
//
//   browse_totals_bench [--rows=N,M,...]   (default 100000,1000000)
//   browse_totals_bench --folder=DIR       the browse alone on a folder kept
//                                          from an earlier run (--keep)
//                       [--order=N]        opened in order N
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/registrations_folder.h"
#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/browse.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/functions.h"
#include "platform/scripted/scripted_screen.h"
#include "registrations/registration_browses.h"

using namespace corvenzia;
using namespace corvenzia::bench;
namespace fs = std::filesystem;

namespace {

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double rawRead(const fs::path& file) {
    const auto t0 = Clock::now();
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<char> buf(1 << 20);
    unsigned long long sum = 0;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
        for (ssize_t i = 0; i < n; i += 64)
            sum += static_cast<unsigned char>(buf[static_cast<size_t>(i)]);
    ::close(fd);
    if (sum == 1) std::printf(" ");
    return ms(t0);
}

// One run of the browse (in `order`, none: as the menu opens it) in a process
// of its own: the time to open it, the time to draw it again after another
// workstation changed a row, and the process's peak memory. Written to `out`
// as three numbers.
void browseRun(const fs::path& dir, const Value& order, int out) {
    setIndexFiles(cdxIndexFiles());
    installDataServices();
    Workspace ws(dir);
    setWorkspace(&ws);
    ScriptedScreen screen;
    setScreen(&screen);
    setUserLevelSource([] { return 1; });
    double opened = 0, redrawn = 0;
    std::string before, after;
    auto totals = [&] {
        const WindowView* w = screen.top();
        std::string s;
        if (w && w->grid)
            for (const auto& c : w->grid->columns)
                if (c.totalled) s += ALLTRIM(c.total) + " ";
        return s;
    };
    Clock::time_point at = Clock::now();
    screen
        .then([&] {
            opened = ms(at);
            before = totals();
            // Another workstation changes one row's amount.
            Workspace other(dir);
            setWorkspace(&other);
            OpenTableList l;
            DFUSE("DETTAGLI", Value(), l);
            DBGOTO(5);
            DFNET("rec");
            FIELDPUT("DET_IMPORT", Value(FIELDGET("DET_IMPORT").number() + Decimal(1000)));
            DBCOMMIT();
            DFNET("unl");
            DFCLOSE(l);
            setWorkspace(&ws);
            at = Clock::now();
        })
        .moveTo(1)
        .then([&] {
            redrawn = ms(at);
            after = totals();
        })
        .action("esc");
    at = Clock::now();
    DETBrwsExe(order);
    const std::string figures = std::to_string(opened) + " " + std::to_string(redrawn) + " " +
                                std::to_string(peakKb()) + " " + (before != after ? "1" : "0") +
                                "\n";
    (void)!::write(out, figures.data(), figures.size());
    setScreen(nullptr);
    setWorkspace(nullptr);
}

struct BrowseFigures {
    double opened, redrawn;
    long peakKb;
    bool changed;
};

BrowseFigures browseInChild(const fs::path& dir, const Value& order = Value()) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        try {
            browseRun(dir, order, pipeFds[1]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "browse run: %s\n", e.what());
        }
        _exit(0);
    }
    ::close(pipeFds[1]);
    char buf[256] = {};
    const ssize_t n = ::read(pipeFds[0], buf, sizeof buf - 1);
    ::close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    BrowseFigures f{};
    int changed = 0;
    if (n <= 0 ||
        std::sscanf(buf, "%lf %lf %ld %d", &f.opened, &f.redrawn, &f.peakKb, &changed) != 4)
        throw std::runtime_error("browse run failed");
    f.changed = changed != 0;
    return f;
}

// DETTAGLI's type and amount (in cents) in an SQLite table on disk.
void loadSqlite(const fs::path& dir, const fs::path& dbFile) {
    fs::remove(dbFile);
    sqlite3* db = nullptr;
    sqlite3_open(dbFile.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE det(tipo TEXT, import INTEGER); BEGIN", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO det VALUES (?, ?)", -1, &ins, nullptr);
    auto t = DbfFile::open(dir / "DETTAGLI.DBF", "DETTAGLI", DbfFile::Access::ReadOnly);
    const size_t tipo = static_cast<size_t>(t->fieldIndex("DET_TIPO"));
    const size_t imp = static_cast<size_t>(t->fieldIndex("DET_IMPORT"));
    for (t->goTop(); !t->eof(); t->skip(1)) {
        const std::string ty(t->raw(tipo));
        sqlite3_bind_text(ins, 1, ty.data(), static_cast<int>(ty.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(ins, 2, (t->get(imp).number() * Decimal(100)).toInteger());
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

double sqliteSums(const fs::path& dbFile, bool largeCache) {
    sqlite3* db = nullptr;
    sqlite3_open(dbFile.c_str(), &db);
    if (largeCache) sqlite3_exec(db, "PRAGMA cache_size=-2000000", nullptr, nullptr, nullptr);
    const auto t0 = Clock::now();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT SUM(CASE WHEN tipo IN ('S','X') THEN import ELSE 0 END),"
                       " SUM(CASE WHEN tipo = 'R' THEN import ELSE 0 END), SUM(import) FROM det",
                       -1, &q, nullptr);
    sqlite3_step(q);
    sqlite3_finalize(q);
    const double t = ms(t0);
    sqlite3_close(db);
    return t;
}

bool keep = false;

void measure(long rows) {
    std::printf("== %ld rows\n", rows);
    std::fflush(stdout);
    auto t0 = Clock::now();
    // Made in a process of its own, so that the browse processes (forked
    // from this one) start small and their peak memory is their own.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    const pid_t maker = fork();
    if (maker == 0) {
        ::close(pipeFds[0]);
        const fs::path made = makeRegistrations(rows, "browse-totals-bench");
        loadSqlite(made, made / "bench.sqlite");
        (void)!::write(pipeFds[1], made.c_str(), made.string().size());
        _exit(0);
    }
    ::close(pipeFds[1]);
    char made[4096] = {};
    const ssize_t got = ::read(pipeFds[0], made, sizeof made - 1);
    ::close(pipeFds[0]);
    waitpid(maker, nullptr, 0);
    if (got <= 0) throw std::runtime_error("the folder was not made");
    const fs::path dir = made;
    std::printf("   generated with its index and SQLite copy in %.1f s\n", seconds(t0));
    const fs::path dbFile = dir / "bench.sqlite";
    sleep(1);  // the file's last change well behind: its stamp is sure

    std::vector<double> raw, opened, redrawn, keyOrder, sqlDefault, sqlLarge;
    long peak = 0;
    bool changed = true;
    for (int run = 0; run < 3; ++run) {
        raw.push_back(rawRead(dir / "DETTAGLI.DBF"));
        const BrowseFigures f = browseInChild(dir);
        opened.push_back(f.opened);
        redrawn.push_back(f.redrawn);
        peak = std::max(peak, f.peakKb);
        changed = changed && f.changed;
        keyOrder.push_back(browseInChild(dir, Value(1)).opened);
        sqlDefault.push_back(sqliteSums(dbFile, false));
        sqlLarge.push_back(sqliteSums(dbFile, true));
        sleep(1);
    }
    const double r = median(raw), o = median(opened), d = median(redrawn), k = median(keyOrder),
                 s = median(sqlDefault), l = median(sqlLarge);
    std::printf("   raw sequential read of DETTAGLI.DBF   %8.1f ms\n", r);
    std::printf(
        "   browse opened with its totals          %8.1f ms  (%.1fx raw, %.2fx SQLite, %.2fx "
        "SQLite large cache)\n",
        o, o / r, o / s, o / l);
    std::printf("   totals again after another workstation %8.1f ms  (%.1fx raw, %.2fx SQLite)%s\n",
                d, d / r, d / s, changed ? "" : "  TOTALS DID NOT CHANGE");
    std::printf("   browse opened in order 1 (reg. key)    %8.1f ms  (%.1fx raw, %.2fx SQLite)\n",
                k, k / r, k / s);
    std::printf("   SQLite SUM, default cache / large cache %7.1f / %.1f ms\n", s, l);
    std::printf("   peak memory of the browse process      %8ld KiB\n", peak);
    std::fflush(stdout);
    if (keep)
        std::printf("   kept in %s\n", dir.c_str());
    else
        fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> sizes = {100000, 1000000};
    std::string folder;
    Value order;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        if (std::strncmp(argv[i], "--folder=", 9) == 0) folder = argv[i] + 9;
        if (std::strncmp(argv[i], "--order=", 8) == 0) order = Value(std::atoi(argv[i] + 8));
    }
    if (!folder.empty()) {
        setIndexFiles(cdxIndexFiles());
        installDataServices();
        for (int run = 0; run < 3; ++run) {
            const BrowseFigures f = browseInChild(folder, order);
            std::printf("opened %.1f ms, again %.1f ms, peak %ld KiB\n", f.opened, f.redrawn,
                        f.peakKb);
        }
        return 0;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0) {
            sizes.clear();
            for (const char* p = argv[i] + 7; *p;) {
                sizes.push_back(std::atol(p));
                p = std::strchr(p, ',');
                if (!p) break;
                ++p;
            }
        }
    try {
        setIndexFiles(cdxIndexFiles());
        installDataServices();
        for (long rows : sizes) measure(rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "browse_totals_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
