// The demo working folder: consistent tables that pass the index check, every
// registration on an account of the chart and posted into its budget line.
#include "platform/data/demo.h"

#include <gtest/gtest.h>

#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/users.h"
#include "platform/runtime/functions.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::TempFolder;

TEST(Demo, MakesAConsistentWorkingFolderWithoutUsers) {
    TempFolder dir;
    setIndexFiles(cdxIndexFiles());
    std::string error;
    ASSERT_TRUE(makeDemoFolder(dir.path(), DemoOptions{2026, 30, 7}, error)) << error;
    EXPECT_FALSE(makeDemoFolder(dir.path(), DemoOptions{}, error));  // never over existing tables
    EXPECT_NE(error.find("contiene già"), std::string::npos);

    EXPECT_TRUE(checkIndexes(dir.path(), false).rebuilt.empty());
    Workspace ws(dir.path());
    setWorkspace(&ws);
    EXPECT_EQ(userCount(), 0);
    EXPECT_GE(DBTAB2ARR("TAB_GRUP").array()->size(), 3u);
    EXPECT_GE(DBTAB2ARR("TAB_CENC").array()->size(), 3u);
    EXPECT_GE(DBTAB2ARR("TAB_COMM").array()->size(), 3u);
    EXPECT_GE(DBTAB2ARR("TAB_SERV").array()->size(), 3u);
    EXPECT_FALSE(EMPTY(DBTABGET("TAB_GEN", "0001", "GEN_RAGION")));

    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(1), l));
    ASSERT_TRUE(DFUSE("BUDGET", Value(2), l));
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(1), l));
    EXPECT_EQ(WITH_AREA("PIANO", [] { return LASTREC(); }), 12);
    Decimal posted, rows;
    long count = 0;
    for (DBGOTOP(); !DBEOF(); DBSKIP(1), ++count) {
        const std::string conto = FIELDGET("DET_CONTO").text();
        EXPECT_TRUE(WITH_AREA("PIANO", [&] { return DFS(1, conto); })) << conto;
        const std::string line = FIELDGET("DET_TIPO").text() + FIELDGET("DET_GRUPPO").text() +
                                 FIELDGET("DET_CENCOS").text() + FIELDGET("DET_ANNO").text();
        EXPECT_TRUE(WITH_AREA("BUDGET", [&] { return DFS(2, line); })) << line;
        EXPECT_EQ(FIELDGET("REG_ANNO").text(), "2026");
        rows = rows + FIELDGET("DET_IMPORT").number();
    }
    EXPECT_GE(count, 30);
    DBSELECTAREA("BUDGET");
    for (DBGOTOP(); !DBEOF(); DBSKIP(1)) posted = posted + FIELDGET("CON_TOT").number();
    EXPECT_EQ(posted, rows);
    DFCLOSE(l);
    setWorkspace(nullptr);
}
