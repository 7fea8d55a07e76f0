// The demo working folder: consistent tables that pass the index check, every
// registration on an account of the chart and posted into its budget line.
#include "platform/data/demo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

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
    // The index format is set before the folder is made, as the check and the ordered searches
    // below rely on its index files.
    setIndexFiles(cdxIndexFiles());
    std::string error;
    ASSERT_TRUE(makeDemoFolder(dir.path(), DemoOptions{2026, 30, 7}, error)) << error;
    EXPECT_FALSE(makeDemoFolder(dir.path(), DemoOptions{}, error));  // never over existing tables
    EXPECT_NE(error.find("contiene già"), std::string::npos);

    // Nothing to rebuild means that the indexes delivered with the demo folder already agree with
    // its rows.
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
    // WITH_AREA works in the named area and then returns to the current one. DETTAGLI, opened
    // last, therefore stays selected for the loop below, whose searches in PIANO and BUDGET do not
    // disturb its position.
    EXPECT_EQ(WITH_AREA("PIANO", [] { return LASTREC(); }), 12);
    Decimal posted, rows;
    long count = 0;
    for (DBGOTOP(); !DBEOF(); DBSKIP(1), ++count) {
        const std::string conto = FIELDGET("DET_CONTO").text();
        EXPECT_TRUE(WITH_AREA("PIANO", [&] { return DFS(1, conto); })) << conto;
        // The fields are joined untrimmed, since their padding keeps each part of the key at its
        // fixed position.
        const std::string line = FIELDGET("DET_TIPO").text() + FIELDGET("DET_GRUPPO").text() +
                                 FIELDGET("DET_CENCOS").text() + FIELDGET("DET_ANNO").text();
        EXPECT_TRUE(WITH_AREA("BUDGET", [&] { return DFS(2, line); })) << line;
        EXPECT_EQ(FIELDGET("REG_ANNO").text(), "2026");
        rows = rows + FIELDGET("DET_IMPORT").number();
    }
    EXPECT_GE(count, 30);
    DBSELECTAREA("BUDGET");
    std::set<std::string> budgeted;
    for (DBGOTOP(); !DBEOF(); DBSKIP(1)) {
        posted = posted + FIELDGET("CON_TOT").number();
        budgeted.insert(RTRIM(FIELDGET("BUD_CENCOS").text()));
    }
    // The budget totals must equal the sum of the registrations to the cent; decimals make the
    // comparison exact.
    EXPECT_EQ(posted, rows);
    // Every cost centre but one has its budget lines; that one has none and
    // no registration, so an insert in the budget browse finds its key free.
    std::vector<std::string> without;
    const Value centres = DBTAB2ARR("TAB_CENC");
    for (const Value& entry : *centres.array()) {
        // The first column of each entry is the code, trimmed like the codes gathered from BUDGET
        // so that the two compare equal.
        const std::string centre = RTRIM((*entry.array())[0].text());
        if (!budgeted.count(centre)) without.push_back(centre);
    }
    // An assertion that ends the test, because the loop below reads the first element.
    ASSERT_EQ(without.size(), 1u);
    DBSELECTAREA("DETTAGLI");
    for (DBGOTOP(); !DBEOF(); DBSKIP(1))
        EXPECT_NE(RTRIM(FIELDGET("DET_CENCOS").text()), without[0]);
    DFCLOSE(l);
    // The workspace is a local variable, so it is detached before it is destroyed.
    setWorkspace(nullptr);
}
