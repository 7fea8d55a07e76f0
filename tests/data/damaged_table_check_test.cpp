// A table that cannot be read is named as damaged, not as held by other
// workstations, and is left as it is; the index check goes on with every other
// table, while the structure update stops. A table held elsewhere still stops
// both.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "data/data_folder.h"
#include "platform/data/dd.h"
#include "platform/scripted/scripted_screen.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

std::map<std::string, std::string> filesOf(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return out;
}

}  // namespace

TEST(IndexCheck, ADamagedTableIsNamedAndTheOthersAreCheckedAllTheSame) {
    DataFolder f;
    ScriptedScreen screen;
    setScreen(&screen);
    {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("PIANO", Value(), l));
        for (const char* c : {"3000", "1000"}) {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("CONTO", c);
            DFNET("unl");
        }
        DFCLOSE(l);
    }
    const auto piano = f.path() / "PIANO.DBF";
    std::filesystem::resize_file(piano, std::filesystem::file_size(piano) - 20);
    const auto damagedFiles = [&] {
        auto all = filesOf(f.path());
        return std::make_pair(all["PIANO.DBF"], all["PIANO.CDX"]);
    };
    const auto before = damagedFiles();

    for (bool rebuildAll : {false, true}) {
        std::filesystem::remove(f.path() / "BUDGET.CDX");  // an index left one short
        IndexCheck r = checkIndexes(f.path(), rebuildAll);
        EXPECT_TRUE(r.done);
        EXPECT_EQ(r.damaged, std::vector<std::string>{"PIANO"});
        EXPECT_NE(std::find(r.rebuilt.begin(), r.rebuilt.end(), "BUDGET"), r.rebuilt.end());
        EXPECT_EQ(std::find(r.rebuilt.begin(), r.rebuilt.end(), "PIANO"), r.rebuilt.end());
        EXPECT_TRUE(std::filesystem::exists(f.path() / "BUDGET.CDX"));
        const std::string m = screen.lastMessage();
        EXPECT_NE(m.find("Tabella PIANO: file troncato"), std::string::npos) << m;
        EXPECT_NE(m.find("danneggiate"), std::string::npos) << m;
        EXPECT_EQ(m.find("altre postazioni"), std::string::npos) << m;
    }
    EXPECT_EQ(damagedFiles(), before);
    const auto whole = filesOf(f.path());
    EXPECT_FALSE(updateStructures(f.path()).done);
    EXPECT_NE(screen.lastMessage().find("danneggiate"), std::string::npos);
    EXPECT_EQ(filesOf(f.path()), whole);

    // Held elsewhere as well: the rebuild of every index tells both causes
    // and checks nothing; the check at start checks the free tables beside
    // the held one, whose stamp vouches for its index.
    auto other = f.station();
    OpenTableList theirs;
    ASSERT_TRUE(other->use("DETTAGLI", Value(), theirs));
    std::filesystem::remove(f.path() / "BUDGET.CDX");
    IndexCheck held = checkIndexes(f.path(), true);
    EXPECT_FALSE(held.done);
    EXPECT_TRUE(held.rebuilt.empty());
    EXPECT_FALSE(std::filesystem::exists(f.path() / "BUDGET.CDX"));
    EXPECT_NE(screen.lastMessage().find("altre postazioni"), std::string::npos);
    EXPECT_NE(screen.lastMessage().find("danneggiate"), std::string::npos);
    IndexCheck atStart = checkIndexes(f.path(), false);
    EXPECT_TRUE(atStart.done);
    EXPECT_EQ(atStart.rebuilt, std::vector<std::string>{"BUDGET"});
    EXPECT_EQ(atStart.damaged, std::vector<std::string>{"PIANO"});
    EXPECT_EQ(screen.lastMessage().find("altre postazioni"), std::string::npos);
    other->close(theirs);
    setScreen(nullptr);
}
