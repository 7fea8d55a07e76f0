// DBF engine throughput: appends a large DETTAGLI table, walks it in natural
// order summing DET_IMPORT, and compares the walk with a plain sequential read
// of the same file. Prints its figures; never fails a build.
//
//   dbf_bench [--rows=N]      (default 1,000,000 rows)
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "platform/data/dbf_file.h"
#include "platform/data/tables.h"

using namespace corvenzia;
using namespace corvenzia::bench;

// Fills a table in a fresh temporary folder while keeping the exact total of the amounts written,
// then reads the file back through DbfFile and through plain read calls. That total, the row count
// and the file size taken after closing are what both kinds of pass are checked against, so the
// figures are printed only once every round has agreed. A failed step throws to the one handler at
// the end, which sets the exit code, and the folder is removed on either path.
int main(int argc, char** argv) {
    long rows = 1000000;
    // The last --rows= wins and other arguments are ignored. A negative count appends nothing and
    // then fails the row count check.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--rows=", 7) == 0) rows = std::atol(argv[i] + 7);

    std::string pattern = (std::filesystem::temp_directory_path() / "dbf-bench-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and the folder's
    // real name can be taken from pattern only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    const std::filesystem::path path = dir / "DETTAGLI.DBF";
    int rc = 0;
    try {
        // --- append ------------------------------------------------------------
        Decimal expected;
        auto start = Clock::now();
        {
            auto t = DbfFile::create(path, "DETTAGLI", dettagliFields());
            // Positions are looked up once, so the loop does not search for names on each row.
            const size_t anno = t->fieldIndex("REG_ANNO"), numero = t->fieldIndex("REG_NUMERO"),
                         riga = t->fieldIndex("DET_RIGA"), data = t->fieldIndex("REG_DATA"),
                         mese = t->fieldIndex("DET_MESE"), conto = t->fieldIndex("DET_CONTO"),
                         tipo = t->fieldIndex("DET_TIPO"), cencos = t->fieldIndex("DET_CENCOS"),
                         import = t->fieldIndex("DET_IMPORT"), descr = t->fieldIndex("DET_DESCR");
            // One import-like run: the file lock held throughout, each row appended
            // under the append lock and its own row lock, written before its release.
            if (!t->lockFile()) throw std::runtime_error("file lock refused");
            for (long i = 0; i < rows; ++i) {
                if (!t->appendBlank()) throw std::runtime_error("append refused");
                // Amounts run from -20000.00 to 79999.99, so the sum meets both signs: row 0 gives
                // -20000.00 and row 1 gives -19920.81.
                Decimal amount = Decimal::fromScaled((i * 7919) % 10000000 - 2000000, 2);
                expected += amount;
                t->put(anno, "2026");
                t->put(numero, zero(i / 10 % 100000, 5));
                t->put(riga, zero(i % 10 + 1, 3));
                // Days stop at 28, so every month and day pair is a valid date; row 30 falls on 3
                // July.
                t->put(data, Date(2026, static_cast<unsigned>(i % 12 + 1),
                                  static_cast<unsigned>(i % 28 + 1)));
                t->put(mese, zero(i % 12 + 1, 2));
                t->put(conto, "C" + zero(i % 500, 4));
                t->put(tipo, i % 3 ? "S" : "R");
                t->put(cencos, "CC" + zero(i % 40, 2));
                t->put(import, amount);
                t->put(descr, "Registrazione di prova è €");
                t->unlockRecords();
            }
            t->unlockFile();
            t->close();
        }
        double appendS = seconds(start);
        // Taken after the close, so the size covers all that was written.
        const auto bytes = std::filesystem::file_size(path);

        // --- walk and raw read, each twice; the better run counts ---------------
        double walkS = 1e9, rawS = 1e9;
        for (int round = 0; round < 2; ++round) {
            start = Clock::now();
            // Opening is inside the timed span, as it is for the raw read below.
            auto t = DbfFile::open(path, "DETTAGLI", DbfFile::Access::ReadOnly);
            const size_t import = t->fieldIndex("DET_IMPORT");
            Decimal sum;
            long seen = 0;
            for (t->goTop(); !t->eof(); t->skip()) {
                sum += t->get(import).number();
                ++seen;
            }
            // The clock is read before the check. Decimal sums are compared exactly, with no
            // tolerance.
            walkS = std::min(walkS, seconds(start));
            if (sum != expected || seen != rows)
                throw std::runtime_error("walk sum or row count wrong");

            start = Clock::now();
            int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) throw std::runtime_error("open for raw read failed");
            std::vector<char> block(256 * 1024);
            unsigned long long total = 0, check = 0;
            for (;;) {
                ssize_t n = ::read(fd, block.data(), block.size());
                // End of file and a read error both stop the loop; an error then shows as a total
                // short of the file size.
                if (n <= 0) break;
                total += static_cast<unsigned long long>(n);
                check += static_cast<unsigned char>(block[static_cast<size_t>(n) - 1]);
            }
            ::close(fd);
            rawS = std::min(rawS, seconds(start));
            if (total != bytes || check == 0) throw std::runtime_error("raw read incomplete");
        }

        // The quotient includes the file header, which disappears in the integer division once
        // rows outnumber its bytes. The max avoids dividing by zero.
        std::printf("rows: %ld, record length %zu bytes, file %.1f MB\n", rows,
                    static_cast<size_t>(bytes / std::max(1L, rows)), bytes / 1e6);
        std::printf("append (locked, written through): %8.2f s  %12.0f rows/s\n", appendS,
                    rows / appendS);
        std::printf("walk summing DET_IMPORT:           %8.3f s  %12.0f rows/s\n", walkS,
                    rows / walkS);
        std::printf("raw sequential read:               %8.3f s  %12.0f rows/s\n", rawS,
                    rows / rawS);
        std::printf("walk / raw read time:              %8.2f\n", walkS / rawS);
        std::printf("sum of DET_IMPORT: %s\n", expected.toString(2).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dbf_bench: %s\n", e.what());
        rc = 1;
    }
    std::error_code ec;
    // With an error_code, remove_all reports failure without throwing, so a failed cleanup leaves
    // rc as it was.
    std::filesystem::remove_all(dir, ec);
    return rc;
}
