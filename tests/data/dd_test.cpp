// Index check and rebuild at start and from the menu, and the structure
// update that keeps every row.
#include "platform/data/dd.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/data_folder.h"
#include "platform/data/code_tables.h"
#include "platform/data/dbf_file.h"
#include "platform/data/tables.h"
#include "platform/runtime/functions.h"
#include "platform/scripted/scripted_screen.h"

using namespace corvenzia;
using corvenzia::testing::addAccounts;
using corvenzia::testing::DataFolder;

namespace {

// Walks PIANO through its first order, so the result tests the index as well as the rows. If the
// table will not open, a one-entry marker list comes back, which cannot be mistaken for an empty
// table.
std::vector<std::string> accountsInOrder() {
    OpenTableList l;
    std::vector<std::string> out;
    if (!DFUSE("PIANO", Value(1), l)) return {"(non si apre)"};
    for (DBGOTOP(); !DBEOF(); DBSKIP(1)) out.push_back(RTRIM(FIELDGET("CONTO").text()));
    DFCLOSE(l);
    return out;
}

// Overwrites bytes 1024 to 1723 in place. Opening for both input and output keeps the rest of the
// file, but needs the file to exist already.
void damage(const std::filesystem::path& p) {
    std::fstream io(p, std::ios::in | std::ios::out | std::ios::binary);
    io.seekp(1024);
    const std::string junk(700, '\x5A');
    io.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

}  // namespace

TEST(IndexCheck, AMissingDamagedOrOutOfStepIndexIsRebuiltAtTheNextStart) {
    DataFolder f;
    ScriptedScreen screen;
    setScreen(&screen);
    addAccounts({"3000", "1000", "2000"});
    const auto cdx = f.path() / "PIANO.CDX";

    // The rows went in as 3000, 1000, 2000 with the index kept along, so an unforced check must
    // find nothing to do and leave no wait notice up.
    IndexCheck clean = checkIndexes(f.path(), false);
    EXPECT_TRUE(clean.done);
    EXPECT_TRUE(clean.rebuilt.empty());
    EXPECT_FALSE(screen.waiting());

    std::filesystem::remove(cdx);  // a restored backup brings no index
    // Without its index file PIANO does not open at all, hence the marker instead of the accounts
    // in row order.
    EXPECT_EQ(accountsInOrder(), std::vector<std::string>{"(non si apre)"});
    EXPECT_EQ(checkIndexes(f.path(), false).rebuilt, std::vector<std::string>{"PIANO"});
    EXPECT_EQ(accountsInOrder(), (std::vector<std::string>{"1000", "2000", "3000"}));

    damage(cdx);
    EXPECT_EQ(checkIndexes(f.path(), false).rebuilt, std::vector<std::string>{"PIANO"});
    EXPECT_EQ(accountsInOrder(), (std::vector<std::string>{"1000", "2000", "3000"}));

    {  // a row written by a program that does not keep the index
        auto raw = DbfFile::open(f.path() / "PIANO.DBF");
        // Row 1 is the first account added, 3000. Writing through DbfFile changes it to 0500 while
        // the index still holds the old key. The number of rows stays at three, so a comparison of
        // counts alone would not notice.
        raw->goTo(1);
        ASSERT_TRUE(raw->lockRecord());
        raw->put("CONTO", Value("0500"));
        raw->close();
    }
    EXPECT_EQ(checkIndexes(f.path(), false).rebuilt, std::vector<std::string>{"PIANO"});
    EXPECT_EQ(accountsInOrder(), (std::vector<std::string>{"0500", "1000", "2000"}));

    // The events cover the whole test, so one wait notice from any of the rebuilds above is enough
    // here. The check after it makes sure that none was left showing.
    bool waited = false;
    for (const auto& e : screen.events()) waited |= e.kind == ScreenEvent::Kind::WaitOn;
    EXPECT_TRUE(waited);
    EXPECT_FALSE(screen.waiting());

    // From the menu every index is rebuilt.
    size_t withOrders = 0;
    // Tables without orders have no index to rebuild, so they are left out of the expected count.
    // The forced check must name all the others, even those already in step.
    for (const auto& d : dataDictionary()) withOrders += d.orders.empty() ? 0 : 1;
    EXPECT_EQ(checkIndexes(f.path(), true).rebuilt.size(), withOrders);
    // The screen is a local variable, so it is detached before it goes out of scope.
    setScreen(nullptr);
}

TEST(IndexCheck, ATableWhoseIndexIsBuiltHereAnnouncesItInItsHeader) {
    DataFolder data;
    const auto file = data.path() / "PIANO.DBF";
    // Opens the file anew at each call, so it sees what is on disk at that moment. Byte 28 of the
    // DBF header holds the table flags, where 0x01 announces a structural index. A file too short
    // to have that byte gives end-of-file, not 0x00.
    auto headerFlag = [&] {
        std::ifstream in(file, std::ios::binary);
        in.seekg(28);
        return in.get();
    };
    // A table from elsewhere: no flag, no index file.
    setWorkspace(nullptr);
    std::filesystem::remove(file);
    std::filesystem::remove(data.path() / "PIANO.CDX");
    // The last argument leaves the index flag off, which the assertion below confirms before the
    // check runs. Closing at once leaves the file free for that check.
    DbfFile::create(file, "PIANO", findTable("PIANO")->fields, false)->close();
    ASSERT_EQ(headerFlag(), 0x00);
    const IndexCheck r = checkIndexes(data.path(), false);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.rebuilt, std::vector<std::string>{"PIANO"});
    EXPECT_EQ(headerFlag(), 0x01);
    setWorkspace(&data.ws());
}

TEST(IndexCheck, AUniqueKeyHeldByALaterDeletedRowIsInStep) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(1), l));
    // After both passes rows 1 and 2 are deleted and both carry 1000. In the second pass the
    // search must still succeed although row 1 already had that key. A check that expected the
    // first of the two rows to hold the unique key would wrongly call the index out of step.
    for (int i = 0; i < 2; ++i) {  // enter, delete, enter the same account again, delete
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", "1000");
        DFNET("unl");
        ASSERT_TRUE(DFS(1, "1000"));
        ASSERT_TRUE(DFNET("rec"));
        DBDELETE();
        DFNET("unl");
    }
    DFCLOSE(l);
    EXPECT_TRUE(checkIndexes(f.path(), false).rebuilt.empty());
}

TEST(IndexCheck, ATableOpenElsewhereStopsTheCheckAndChangesNothing) {
    DataFolder f;
    ScriptedScreen screen;
    setScreen(&screen);
    addAccounts({"1000"});
    // Gives the check something to rebuild, so that the file still being absent afterwards proves
    // it stopped before touching any index.
    std::filesystem::remove(f.path() / "PIANO.CDX");
    auto other = f.station();
    OpenTableList theirs;
    // The table held is not the one lacking its index: in a forced check a single table in use
    // holds back the work on the others too.
    ASSERT_TRUE(other->use("DETTAGLI", Value(), theirs));

    IndexCheck r = checkIndexes(f.path(), true);
    EXPECT_FALSE(r.done);
    EXPECT_TRUE(r.rebuilt.empty());
    EXPECT_FALSE(std::filesystem::exists(f.path() / "PIANO.CDX"));
    EXPECT_NE(screen.lastMessage().find("DETTAGLI"), std::string::npos);
    EXPECT_NE(screen.lastMessage().find("altre postazioni"), std::string::npos);
    // The structure update refuses under the same condition as the forced index check.
    EXPECT_FALSE(updateStructures(f.path()).done);

    other->close(theirs);
    // Once the other station lets go, the rebuild goes through and PIANO gets its index back.
    EXPECT_TRUE(DDINDEX(Value(0)));
    EXPECT_TRUE(std::filesystem::exists(f.path() / "PIANO.CDX"));
    setScreen(nullptr);
}

// The check at every start beside a workstation at work: a table it holds
// is judged by its index's stamp. In step, nothing is said; out of step (a
// row written behind the index's back), it is named, the free tables are
// checked all the same, and the first start that finds it free mends it.
TEST(IndexCheck, AtStartATableHeldElsewhereIsJudgedByItsStamp) {
    DataFolder f;
    ScriptedScreen screen;
    setScreen(&screen);
    addAccounts({"1000"});
    auto other = f.station();
    OpenTableList theirs;
    ASSERT_TRUE(other->use("PIANO", Value(), theirs));

    // BUDGET is free and lacks its index, so it is mended while PIANO stays open elsewhere. PIANO
    // is in step, so the check still counts as done.
    std::filesystem::remove(f.path() / "BUDGET.CDX");
    IndexCheck r = checkIndexes(f.path(), false);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.rebuilt, std::vector<std::string>{"BUDGET"});
    // The streamed text is evaluated only when the expectation fails, that is when there is a
    // message, so front() is not called on an empty list.
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();

    {  // a row the index never heard of
        auto raw = DbfFile::open(f.path() / "PIANO.DBF");
        ASSERT_TRUE(raw->appendBlank());
        raw->put("CONTO", Value("2000"));
        raw->unlockRecords();
    }
    // Removed a second time, to show that a free table is mended in the same run that has to leave
    // PIANO alone.
    std::filesystem::remove(f.path() / "BUDGET.CDX");
    r = checkIndexes(f.path(), false);
    // Here done is false although BUDGET was rebuilt: it speaks for the whole check, while the
    // rebuilt list speaks for single tables.
    EXPECT_FALSE(r.done);
    EXPECT_EQ(r.rebuilt, std::vector<std::string>{"BUDGET"});
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("altre postazioni"), std::string::npos) << r.messages[0];
    EXPECT_NE(r.messages[0].find("PIANO"), std::string::npos) << r.messages[0];

    other->close(theirs);
    r = checkIndexes(f.path(), false);
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.rebuilt, std::vector<std::string>{"PIANO"});
    EXPECT_EQ(accountsInOrder(), (std::vector<std::string>{"1000", "2000"}));
    setScreen(nullptr);
}

TEST(IndexCheck, TheRuntimesOwnOpenTablesDoNotStopTheRebuildFromTheMenu) {
    DataFolder f;
    putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Personale")}});
    // Makes sure of the starting condition: writing the code entry left TAB_GRUP open in the
    // runtime's own workspace. Without that the rebuild below would prove nothing.
    ASSERT_NE(workspace().table("TAB_GRUP"), nullptr);
    EXPECT_TRUE(DDINDEX());
    EXPECT_EQ(RTRIM(DBTABGET("TAB_GRUP", "G1", "GRU_DESCR").text()), "Personale");
    EXPECT_TRUE(DDUPDDBF(Value("/UPD")));
}

TEST(StructureUpdate, CreatesMissingTablesAndKeepsEveryRowOfAnOlderStructure) {
    DataFolder f;
    std::filesystem::remove(f.path() / "RECOVER.DBF");
    std::filesystem::remove(f.path() / "PIANO.DBF");
    std::filesystem::remove(f.path() / "PIANO.CDX");
    {  // PIANO as an older release wrote it: no grouping, a wider code, fields in another order
        auto old =
            DbfFile::create(f.path() / "PIANO.DBF", "PIANO",
                            {FieldDef::character("PIA_DESCR", 30), FieldDef::character("CONTO", 12),
                             FieldDef::character("PIA_TIPO", 1), FieldDef::numeric("PIA_OLD", 5)});
        // One row is live and one deleted, and the second has an accented letter, so the copy is
        // tested for the deletion mark and for the character set as well as for plain values.
        for (auto [c, d, del] : {std::tuple{"1000", "Cassa", false}, {"2000", "Banca è", true}}) {
            ASSERT_TRUE(old->appendBlank());
            old->put("CONTO", Value(c));
            old->put("PIA_DESCR", Value(d));
            old->put("PIA_TIPO", Value("S"));
            old->put("PIA_OLD", Value(7));
            if (del) old->setDeleted(true);
            old->unlockRecords();
        }
        old->close();
    }
    std::filesystem::remove(f.path() / "BUDGET.DBF");
    {  // BUDGET without its year, a key field of both orders
        auto old = DbfFile::create(
            f.path() / "BUDGET.DBF", "BUDGET",
            {FieldDef::character("BUD_CENCOS", 15), FieldDef::character("BUD_TIPO", 1),
             FieldDef::character("BUD_GRUPPO", 5), FieldDef::numeric("CON_TOT", 12, 2)});
        ASSERT_TRUE(old->appendBlank());
        old->put("BUD_CENCOS", Value("PROD"));
        // 123456 with two decimals is 1234.56.
        old->put("CON_TOT", Value(Decimal::fromScaled(123456, 2)));
        old->close();
    }
    StructureUpdate r = updateStructures(f.path());
    ASSERT_TRUE(r.done);
    // RECOVER had no file, so it counts as created. BUDGET and PIANO had files with another
    // structure, so they count as updated.
    EXPECT_EQ(r.created, std::vector<std::string>{"RECOVER"});
    EXPECT_EQ(r.updated, (std::vector<std::string>{"BUDGET", "PIANO"}));
    {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("BUDGET", Value(1), l));
        // Finding the row through the first order shows that the index was built on the new
        // structure, since the old one lacked a field of its key.
        ASSERT_TRUE(DFS(1, "PROD"));
        EXPECT_EQ(FIELDGET("CON_TOT").number(), Decimal::fromScaled(123456, 2));
        // A field the old table did not have comes out blank at its full width, here four
        // characters.
        EXPECT_EQ(FIELDGET("BUD_ANNO").text(), "    ");
        DFCLOSE(l);
    }
    EXPECT_TRUE(std::filesystem::exists(f.path() / "PIANO.BAK"));

    auto t = DbfFile::open(f.path() / "PIANO.DBF");
    ASSERT_EQ(t->fields().size(), pianoFields().size());
    // Names are compared by position: the old file began with PIA_DESCR, so this also proves that
    // the fields were put in the new order.
    for (size_t i = 0; i < t->fields().size(); ++i)
        EXPECT_EQ(t->fields()[i].name, pianoFields()[i].name);
    ASSERT_EQ(t->recCount(), 2u);
    // Read by row number, because a walk through the runtime passes over deleted rows, as the list
    // further down shows. The row must keep its place as well as its mark.
    t->goTo(2);
    EXPECT_EQ(RTRIM(t->get("CONTO").text()), "2000");
    EXPECT_EQ(RTRIM(t->get("PIA_DESCR").text()), "Banca è");
    EXPECT_TRUE(t->deleted());
    t->close();
    EXPECT_EQ(accountsInOrder(), std::vector<std::string>{"1000"});
    EXPECT_TRUE(updateStructures(f.path()).updated.empty());  // nothing left to do
}

TEST(StructureUpdate, AValueTheNewStructureCannotHoldLeavesTheTableAsItWas) {
    DataFolder f;
    ScriptedScreen screen;
    setScreen(&screen);
    std::filesystem::remove(f.path() / "PIANO.DBF");
    {
        // A wider old field is no obstacle by itself: the test above narrows a 12-character CONTO
        // holding 1000. Here all 14 characters are in use, so the value would be cut.
        auto old =
            DbfFile::create(f.path() / "PIANO.DBF", "PIANO", {FieldDef::character("CONTO", 14)});
        ASSERT_TRUE(old->appendBlank());
        old->put("CONTO", Value("12345678901234"));
        old->close();
    }
    StructureUpdate r = updateStructures(f.path());
    EXPECT_TRUE(r.updated.empty());
    // The message quotes the value itself, so the user can find the row that holds up the update.
    EXPECT_NE(screen.lastMessage().find("12345678901234"), std::string::npos);
    auto t = DbfFile::open(f.path() / "PIANO.DBF");
    // A single field means that the old structure is still in place, not a new one with the row
    // missing.
    EXPECT_EQ(t->fields().size(), 1u);
    t->goTo(1);
    EXPECT_EQ(t->get("CONTO").text(), "12345678901234");
    setScreen(nullptr);
}
