// The start-up check decides from the files whether an index is in step: the
// stamp the writers leave in it (no change under way, the table as it was
// after the last write) spares the walk; a change left half way by a crash, a
// row written by another program or a file without a stamp is walked, and an
// index found short is rebuilt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/data_folder.h"
#include "platform/data/cdx_format.h"
#include "platform/data/cdx_index.h"
#include "platform/data/dd.h"
#include "platform/runtime/functions.h"

using namespace corvenzia;
using corvenzia::testing::addAccounts;
using corvenzia::testing::DataFolder;

namespace {

// Takes the key of record `recno` out of the first order, behind the table's
// back, and leaves the stamp as `then` does to it.
template <class Then>
void dropKey(const std::filesystem::path& cdx, uint32_t recno, Then then) {
    auto ix = CdxIndex::open(cdx);
    const std::string tag = ix->tags().front().name;
    CdxCursor c = ix->cursor(tag);
    for (bool ok = c.first(); ok; ok = c.next())
        if (c.recno() == recno) break;
    ASSERT_TRUE(c.valid());
    ASSERT_TRUE(ix->remove(tag, c.key(), recno));
    then(*ix);
}

bool rebuiltPiano(IndexCheck r) {
    return std::find(r.rebuilt.begin(), r.rebuilt.end(), "PIANO") != r.rebuilt.end();
}

}  // namespace

TEST(IndexStamp, WritesLeaveTheIndexStampedInStepAndTheQuickCheckTrustsIt) {
    DataFolder f;
    addAccounts({"3000", "1000", "2000"});
    {  // a change of a field outside every key is stamped too
        OpenTableList l;
        ASSERT_TRUE(DFUSE("PIANO", Value(1), l));
        ASSERT_TRUE(DFS(1, "1000"));
        ASSERT_TRUE(DFNET("rec"));
        FIELDPUT("PIA_DESCR", "Cassa");
        DFNET("unl");
        DFCLOSE(l);
    }
    const auto cdx = f.path() / "PIANO.CDX";
    const CdxStamp s = CdxIndex::open(cdx)->stamp();
    EXPECT_TRUE(s.present);
    EXPECT_EQ(s.pending, 0u);
    EXPECT_EQ(s.table.records, 3u);
    EXPECT_EQ(s.table.size, std::filesystem::file_size(f.path() / "PIANO.DBF"));
    EXPECT_FALSE(rebuiltPiano(checkIndexes(f.path(), IndexCheckMode::Quick)));

    // A stamp claiming a step the index is not in is believed by the quick
    // check alone: the walk after a crash finds the missing key.
    dropKey(cdx, 2, [](CdxIndex&) {});
    EXPECT_FALSE(rebuiltPiano(checkIndexes(f.path(), IndexCheckMode::Quick)));
    EXPECT_TRUE(rebuiltPiano(checkIndexes(f.path(), IndexCheckMode::Walk)));
    EXPECT_FALSE(rebuiltPiano(checkIndexes(f.path(), IndexCheckMode::Quick)));
}

// Each way an index can be left out of step without the stamp saying it is in
// step sends the quick check to the walk, which rebuilds it; afterwards the
// index is stamped again and the next start trusts it.
TEST(IndexStamp, WhatTheStampCannotVouchForIsWalkedAndRebuilt) {
    const struct {
        const char* what;
        void (*leave)(CdxIndex&, const std::filesystem::path& dbf);
    } cases[] = {
        {"a writer stopped between the row and its keys",
         [](CdxIndex& ix, const std::filesystem::path&) { ix.changeBegins(); }},
        {"a file without a stamp, written by another program",
         [](CdxIndex& ix, const std::filesystem::path&) {
             // What another program leaves: the reserved bytes as zero.
             std::fstream io(ix.path(), std::ios::in | std::ios::out | std::ios::binary);
             io.seekp(cdx::stamp::kMagic);
             const std::string zeros(cdx::stamp::kModified + 8 - cdx::stamp::kMagic, '\0');
             io.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
         }},
        {"a row appended by a program that does not keep the index",
         [](CdxIndex&, const std::filesystem::path& dbf) {
             auto raw = DbfFile::open(dbf);
             ASSERT_TRUE(raw->appendBlank());
             raw->put("CONTO", Value("4000"));
             raw->close();
         }},
    };
    for (const auto& c : cases) {
        DataFolder f;
        addAccounts({"3000", "1000", "2000"});
        dropKey(f.path() / "PIANO.CDX", 3,
                [&](CdxIndex& ix) { c.leave(ix, f.path() / "PIANO.DBF"); });
        EXPECT_TRUE(rebuiltPiano(checkIndexes(f.path(), IndexCheckMode::Quick))) << c.what;
        OpenTableList l;
        ASSERT_TRUE(DFUSE("PIANO", Value(1), l));
        EXPECT_TRUE(DFS(1, "2000")) << c.what;
        DFCLOSE(l);
        EXPECT_FALSE(rebuiltPiano(checkIndexes(f.path(), IndexCheckMode::Quick))) << c.what;
    }
}

// Rows appended under one held file lock count as one change, ended at the
// unlock; until then the index says a change is under way.
TEST(IndexStamp, AppendsUnderTheFileLockAreOneChangeEndedAtTheUnlock) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(1), l));
    LockList locks;
    ASSERT_TRUE(DFFILELOCK(locks));
    for (const char* c : {"1000", "2000", "3000"}) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", c);
    }
    DBCOMMIT();
    EXPECT_EQ(CdxIndex::open(f.path() / "PIANO.CDX")->stamp().pending, 1u);
    DFFILEUNLOCK(locks);
    const CdxStamp s = CdxIndex::open(f.path() / "PIANO.CDX")->stamp();
    EXPECT_EQ(s.pending, 0u);
    EXPECT_EQ(s.table.records, 3u);
    DFCLOSE(l);
    EXPECT_FALSE(rebuiltPiano(checkIndexes(f.path(), IndexCheckMode::Quick)));
}
