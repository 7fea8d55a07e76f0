// A disk that refuses an index write in the middle of a save, and the saves
// that follow once there is room again, while the program runs: the refused
// save is said and leaves nothing half written, and after every later save
// the index holds together and holds exactly the keys of the table's rows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "data/data_folder.h"
#include "platform/data/cdx_index.h"
#include "platform/data/table.h"
#include "platform/runtime/functions.h"
#include "tests/support/file_size_limit.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;
using corvenzia::testing::FileSizeLimit;

namespace {

// A new registration row, or (modify > 0) row `modify` moved to another cost
// centre and number, which moves its keys in several orders.
void save(int n, long modify = 0) {
    if (modify > 0) {
        DBGOTO(modify);
        ASSERT_TRUE(DFNET("rec"));
    } else {
        ASSERT_TRUE(DFNET("app"));
    }
    FIELDPUT("REG_ANNO", "2026");
    FIELDPUT("REG_NUMERO", STRZERO(Decimal(n), 5));
    FIELDPUT("DET_RIGA", "001");
    FIELDPUT("DET_TIPO", "S");
    FIELDPUT("DET_GRUPPO", "G" + std::to_string(n % 3));
    FIELDPUT("DET_CENCOS", "C" + std::to_string(n % 7));
    FIELDPUT("DET_CONTO", "A" + std::to_string(n % 11));
    FIELDPUT("DET_IMPORT", Value(Decimal(n)));
    DFNET("unl");
}

}  // namespace

TEST(IndexFullDisk, SavesAfterARefusedIndexWriteFindTheIndexExact) {
    DataFolder f;
    const auto cdx = f.path() / "DETTAGLI.CDX";
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    int n = 0;
    for (; n < 40; ++n) save(n + 1);
    corvenzia::testing::expectIndexExact(f.path(), "DETTAGLI");

    // The index may not grow: saves go on until one needs a new page.
    std::string message;
    {
        FileSizeLimit limit(std::filesystem::file_size(cdx));
        ASSERT_LT(std::filesystem::file_size(f.path() / "DETTAGLI.DBF") + 50 * 200,
                  std::filesystem::file_size(cdx));
        for (int tries = 0; tries < 50 && message.empty(); ++tries) {
            try {
                ++n;
                save(n, tries % 2 ? 0 : 1 + tries % 40);
            } catch (const DataError& e) {
                message = e.what();
            }
            DFNET("unl");
        }
    }
    ASSERT_FALSE(message.empty()) << "the index never needed to grow";
    EXPECT_NE(message.find("Scrittura non riuscita sull'indice DETTAGLI.CDX: file troppo grande ("),
              std::string::npos)
        << message;
    try {
        CdxIndex::open(cdx)->verify();
    } catch (const CdxError& e) {
        ADD_FAILURE() << "the refused save left the index damaged: " << e.what();
    }
    // The refused save took its row back too: the index holds what the rows say.
    corvenzia::testing::expectIndexExact(f.path(), "DETTAGLI");

    // Room again: every later save, new rows and moved keys alike, finds the
    // index as the rows say.
    for (int k = 0; k < 30; ++k) {
        SCOPED_TRACE("save " + std::to_string(k) + " after the refusal");
        ++n;
        save(n, k % 3 == 1 ? 1 + (k * 7) % 40 : 0);
        corvenzia::testing::expectIndexExact(f.path(), "DETTAGLI");
        if (::testing::Test::HasFatalFailure()) break;
    }
    DFCLOSE(l);
}
