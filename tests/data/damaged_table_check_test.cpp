// A table that cannot be read stops the index check and the structure update
// with a message that names the damage, not other workstations; its file and
// every other file stay as they were.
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

TEST(IndexCheck, ADamagedTableIsNamedAsDamagedAndNothingIsWritten) {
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
    std::filesystem::remove(f.path() / "BUDGET.CDX");
    const auto before = filesOf(f.path());

    for (bool rebuildAll : {false, true}) {
        IndexCheck r = checkIndexes(f.path(), rebuildAll);
        EXPECT_FALSE(r.done);
        EXPECT_TRUE(r.rebuilt.empty());
        const std::string m = screen.lastMessage();
        EXPECT_NE(m.find("Tabella PIANO: file troncato"), std::string::npos) << m;
        EXPECT_NE(m.find("danneggiate"), std::string::npos) << m;
        EXPECT_EQ(m.find("altre postazioni"), std::string::npos) << m;
    }
    EXPECT_FALSE(updateStructures(f.path()).done);
    EXPECT_NE(screen.lastMessage().find("danneggiate"), std::string::npos);
    EXPECT_EQ(filesOf(f.path()), before);

    // Held elsewhere as well: both causes are told.
    auto other = f.station();
    OpenTableList theirs;
    ASSERT_TRUE(other->use("DETTAGLI", Value(), theirs));
    EXPECT_FALSE(checkIndexes(f.path(), false).done);
    EXPECT_NE(screen.lastMessage().find("altre postazioni"), std::string::npos);
    EXPECT_NE(screen.lastMessage().find("danneggiate"), std::string::npos);
    other->close(theirs);
    setScreen(nullptr);
}
