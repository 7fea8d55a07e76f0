// Writes the disk refuses: a write cut short and a file that may not grow at
// all. The file-size limit of the process makes both happen for real: a
// write crossing the limit is cut short, the next one fails. Nothing that
// was stored before is lost, the failure is said, and once there is room the
// table takes the next row as if nothing had happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "data/data_folder.h"
#include "platform/data/cdx_index.h"
#include "platform/data/dbf_file.h"
#include "platform/data/dd.h"
#include "platform/data/table.h"
#include "platform/runtime/functions.h"
#include "support/print_value.h"
#include "support/temp_folder.h"
#include "tests/support/file_size_limit.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;
using corvenzia::testing::FileSizeLimit;
using corvenzia::testing::TempFolder;

namespace {

const std::vector<FieldDef> kFields = {FieldDef::character("CODE", 10),
                                       FieldDef::numeric("AMOUNT", 12, 2)};

void appendRow(DbfFile& t, const std::string& code, long cents) {
    ASSERT_TRUE(t.appendBlank());
    t.put("CODE", Value(code));
    t.put("AMOUNT", Value(Decimal::fromScaled(cents, 2)));
    t.unlockRecords();
}

std::vector<std::string> rows(DbfFile& t) {
    std::vector<std::string> out;
    for (t.goTop(); !t.eof(); t.skip())
        out.push_back(RTRIM(t.get("CODE").text()) + "=" + t.get("AMOUNT").number().toString());
    return out;
}

struct Cut {
    const char* name;
    uintmax_t room;  // bytes the file may still grow by
};
const Cut kCuts[] = {{"a write cut short", 10}, {"no room at all", 0}};

}  // namespace

// Without the file lock the append writes the row at once; under it the row
// reaches the file once it has its values (here at the unlock), and a
// refusal then gives it up whole.
TEST(WriteFailure, AnAppendTheDiskRefusesLosesNoRowAndTheNextOneIsWhole) {
    for (int c = 0; c < 4; ++c) {
        const Cut& cut = kCuts[c / 2];
        const bool fileLock = c % 2 == 1;
        SCOPED_TRACE(std::string(cut.name) + (fileLock ? ", under the file lock" : ""));
        TempFolder dir;
        const auto file = dir / "W.DBF";
        {
            auto t = DbfFile::create(file, "W", kFields);
            appendRow(*t, "A", 100);
            appendRow(*t, "B", 250);
        }
        auto t = DbfFile::open(file);
        {
            FileSizeLimit limit(std::filesystem::file_size(file) + cut.room);
            std::string message;
            try {
                if (fileLock) {
                    ASSERT_TRUE(t->lockFile());
                    ASSERT_TRUE(t->appendBlank());
                    t->put("CODE", Value("X"));
                    t->unlockFile();
                } else {
                    t->appendBlank();
                }
            } catch (const DataError& e) {
                message = e.what();
            }
            EXPECT_NE(message.find("scrittura non riuscita"), std::string::npos) << message;
        }
        EXPECT_EQ(t->recCount(), 2u);
        EXPECT_EQ(rows(*t), (std::vector<std::string>{"A=1", "B=2.5"}));
        appendRow(*t, "C", 375);
        t.reset();

        auto again = DbfFile::open(file);
        EXPECT_EQ(again->recCount(), 3u);
        EXPECT_EQ(rows(*again), (std::vector<std::string>{"A=1", "B=2.5", "C=3.75"}));
    }
}

// Through the table with its index: a row the disk refuses is not half
// stored. The rows before it keep their keys, the refusal is said, and the
// same row goes in whole once there is room.
TEST(WriteFailure, ARowTheDiskRefusesLeavesTheTableAndItsIndexAsTheyWere) {
    auto append = [](const char* code) {
        if (!DFNET("app")) return false;
        FIELDPUT("CONTO", Value(code));
        FIELDPUT("PIA_DESCR", Value(std::string("Conto ") + code));
        DBCOMMIT();
        DFNET("unl");
        return true;
    };
    // The live rows in an order (0: as the file holds them).
    auto found = [](int order = 1) {
        std::vector<std::string> out;
        ORDSETFOCUS(order);
        for (DBGOTOP(); !DBEOF(); DBSKIP())
            out.push_back(RTRIM(FIELDGET("CONTO").text()) + " " +
                          RTRIM(FIELDGET("PIA_DESCR").text()));
        return out;
    };
    // The table's file may not grow, or may take the row but not its index.
    const Cut cuts[] = {kCuts[0], kCuts[1], {"room for the row, not for its index", 300}};
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        DataFolder f;
        OpenTableList l;
        ASSERT_TRUE(DFUSE("PIANO", Value(), l));
        ASSERT_TRUE(append("100"));
        ASSERT_TRUE(append("200"));
        {
            FileSizeLimit limit(std::filesystem::file_size(f.path() / "PIANO.DBF") + cut.room);
            std::string message;
            try {
                append("150");
            } catch (const DataError& e) {
                message = e.what();
            }
            DFNET("unl");
            EXPECT_NE(UPPER(message).find("SCRITTURA NON RIUSCITA"), std::string::npos) << message;
        }
        EXPECT_EQ(found(), (std::vector<std::string>{"100 Conto 100", "200 Conto 200"}));
        ASSERT_TRUE(append("150"));
        DFCLOSE(l);

        // Even with the index made again from the file, no trace of the
        // refused row.
        ASSERT_TRUE(DDINDEX());
        ASSERT_TRUE(DFUSE("PIANO", Value(), l));
        EXPECT_EQ(found(),
                  (std::vector<std::string>{"100 Conto 100", "150 Conto 150", "200 Conto 200"}));
        EXPECT_EQ(found(0),
                  (std::vector<std::string>{"100 Conto 100", "200 Conto 200", "150 Conto 150"}));
        ORDSETFOCUS(1);
        EXPECT_TRUE(DBSEEK(Value("150")));
        DFCLOSE(l);
    }
}

// A batch under the file lock whose keys the index cannot take at the unlock
// (the index file may not grow): the unlock says so and still lets the lock
// go, the rows stay in the table, and the next start rebuilds the index so
// that every order finds them.
TEST(WriteFailure, ABatchWhoseIndexTheDiskRefusesKeepsItsRowsForTheNextStart) {
    DataFolder f;
    const auto dbf = f.path() / "DETTAGLI.DBF";
    const auto cdx = f.path() / "DETTAGLI.CDX";
    auto other = f.station();
    OpenTableList l, theirs;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    ASSERT_TRUE(corvenzia::testing::onStation(*other, f.ws(),
                                              [&] { return DFUSE("DETTAGLI", Value(), theirs); }));
    const int rows = 40;
    std::string message;
    {
        // The table's rows fit; the index has no room beyond what it holds.
        FileSizeLimit limit(std::filesystem::file_size(cdx));
        ASSERT_LT(std::filesystem::file_size(dbf) + rows * 200, std::filesystem::file_size(cdx));
        LockList locks;
        ASSERT_TRUE(DFFILELOCK(locks));
        for (int i = 1; i <= rows; ++i) {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("REG_ANNO", "2026");
            FIELDPUT("REG_NUMERO", STRZERO(Decimal(i), 5));
            FIELDPUT("DET_RIGA", "001");
            FIELDPUT("DET_CENCOS", "C" + std::to_string(i % 7));
            DFNET("unl");
        }
        try {
            DFFILEUNLOCK(locks);
        } catch (const DataError& e) {
            message = e.what();
        }
    }
    EXPECT_NE(UPPER(message).find("SCRITTURA NON RIUSCITA"), std::string::npos) << message;
    corvenzia::testing::onStation(*other, f.ws(), [&] {
        LockList locks;
        EXPECT_TRUE(DFFILELOCK(locks)) << "the lock was left behind";
        DFFILEUNLOCK(locks);
        DFCLOSE(theirs);
    });
    EXPECT_EQ(LASTREC(), rows);
    DFCLOSE(l);

    EXPECT_GT(CdxIndex::open(cdx)->stamp().pending, 0u) << "the index claims to be in step";
    const IndexCheck start = checkIndexes(f.path(), IndexCheckMode::Quick);
    EXPECT_NE(std::find(start.rebuilt.begin(), start.rebuilt.end(), "DETTAGLI"),
              start.rebuilt.end());
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    for (int order : {1, 2, 3, 4, 6, 8}) {
        ORDSETFOCUS(order);
        long n = 0;
        for (DBGOTOP(); !DBEOF(); DBSKIP()) ++n;
        EXPECT_EQ(n, rows) << "order " << order;
    }
    DFCLOSE(l);
}
