// Reads without the index lock: seeks and steps made from the index pages in
// memory while the file's change counter has not moved, and rows copied from
// a mapping of the table file. Another process's committed writes are seen by
// the next read, a writer half way through never shows a torn tree, and a
// file cut under a mapping is reported, never fatal.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "platform/data/cdx_index.h"
#include "platform/data/cdx_store.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"
#include "platform/data/table.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::fileBytes;
using corvenzia::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, uint32_t>>;

std::string key8(uint32_t n) {
    char b[16];
    std::snprintf(b, sizeof b, "%08u", n);
    return b;
}

Entries walk(CdxCursor& c) {
    Entries out;
    for (bool ok = c.first(); ok; ok = c.next()) out.push_back({c.key(), c.recno()});
    return out;
}

// Writes `bytes` from `from` on over the file, as another handle's pwrite would.
void writeOver(const fs::path& p, const std::string& bytes, std::size_t from, std::size_t to) {
    std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(from));
    out.write(bytes.data() + from, static_cast<std::streamsize>(to - from));
}

// Runs `work` in a process of its own (another workstation); true when it
// finished without an exception.
bool inAnotherProcess(const std::function<void()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string code(int n) {
    char b[16];
    std::snprintf(b, sizeof b, "%05d", n);
    return b;
}

// TAB_GRUP with codes 00001..`rows`, each described "old", and its index.
const TableDef& groups(const fs::path& folder, int rows) {
    setIndexFiles(cdxIndexFiles());
    const TableDef& def = *findTable("TAB_GRUP");
    createTable(def, folder);
    auto t = Table::open(def, folder);
    EXPECT_TRUE(t->lockFile());
    for (int i = 1; i <= rows; ++i) {
        t->appendBlank();
        t->put("GRU_CODICE", Value(code(i)));
        t->put("GRU_DESCR", Value("old"));
    }
    t->unlockFile();
    return def;
}

std::string descr(Table& t) {
    std::string s = t.get("GRU_DESCR").text();
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace

// A writer has written every page of its change but not yet the header with
// the counter. A reader whose pages are all in memory reads the state before
// the change, whole; one that needs a page from the file cannot read without
// the lock (which the writer holds). Once the counter is written, the pages in
// memory are not trusted any more, and the lock's refresh reads the new state.
TEST(LocklessReads, PagesInMemoryShowTheLastCommittedStateWhileAWriterIsHalfWay) {
    TempFolder dir;
    const fs::path file = dir / "T.CDX", next = dir / "NEXT.CDX";
    {
        auto w = CdxIndex::create(file);
        w->addTag({"ORD", "K", 8});
        std::vector<CdxEntry> e;
        for (uint32_t r = 1; r <= 3000; ++r) e.push_back({key8(r * 2), r});
        w->bulkBuild("ORD", e);
    }
    auto reader = CdxIndex::open(file);
    CdxCursor c = reader->cursor("ORD");
    const Entries before = walk(c);  // every page in memory now
    ASSERT_EQ(before.size(), 3000u);

    // The change: keys between the old ones (leaves split) and some removed.
    fs::copy_file(file, next);
    {
        auto w = CdxIndex::open(next);
        for (uint32_t r = 1; r <= 1500; ++r) w->insert("ORD", key8(r * 2 + 1), 5000 + r);
        for (uint32_t r = 1; r <= 500; ++r) w->remove("ORD", key8(r * 4), r * 2);
    }
    const std::string after = fileBytes(next);
    writeOver(file, after, 512, after.size());  // all but the header

    Entries seen;
    ASSERT_TRUE(reader->readFromMemory([&] { seen = walk(c); }));
    EXPECT_EQ(seen, before);
    bool found = false;
    ASSERT_TRUE(reader->readFromMemory([&] { found = c.seek(key8(8)); }));
    EXPECT_TRUE(found);
    EXPECT_EQ(c.recno(), 4u);
    auto fresh = CdxIndex::open(file);  // no page of the order in memory
    CdxCursor f = fresh->cursor("ORD");
    EXPECT_FALSE(fresh->readFromMemory([&] { f.seek(key8(8)); }));

    writeOver(file, after, 0, 512);  // the header, with the counter: committed
    EXPECT_FALSE(reader->readFromMemory([&] { c.seek(key8(8)); }));
    EXPECT_TRUE(reader->refresh());
    auto check = CdxIndex::open(next);
    CdxCursor n = check->cursor("ORD");
    EXPECT_EQ(walk(c), walk(n));
    EXPECT_EQ(walk(c).size(), 4000u);

    // Bytes that no other process can reach are never read without the lock.
    auto inMemory = CdxIndex::open(
        std::make_unique<MemoryPageFile>(std::vector<uint8_t>(after.begin(), after.end())),
        "M.CDX");
    CdxCursor m = inMemory->cursor("ORD");
    walk(m);
    EXPECT_FALSE(inMemory->readFromMemory([&] { m.first(); }));
}

// Between two seeks of one workstation another process changes a row without
// touching any key (so the index counter stays), changes a key and appends a
// row: each seek that follows sees the row as that process committed it.
TEST(LocklessReads, AnotherProcessWritesBetweenTwoSeeksAreSeen) {
    TempFolder dir;
    const TableDef& def = groups(dir.path(), 2000);
    auto t = Table::open(def, dir.path());
    t->setOrder(1);
    for (int i = 1; i <= 2000; ++i) ASSERT_TRUE(t->seek(code(i)));
    EXPECT_EQ(descr(*t), "old");

    ASSERT_TRUE(inAnotherProcess([&] {
        auto f = DbfFile::open(dir / "TAB_GRUP.DBF");
        if (!f->lockRecord(700)) throw std::runtime_error("lock");
        f->goTo(700);
        f->put("GRU_DESCR", Value("written"));
        f->unlockRecords();
    }));
    ASSERT_TRUE(t->seek(code(700)));
    EXPECT_EQ(descr(*t), "written");

    ASSERT_TRUE(inAnotherProcess([&] {
        auto w = Table::open(def, dir.path());
        w->setOrder(1);
        if (!w->seek(code(900)) || !w->lockRecord()) throw std::runtime_error("row 900");
        w->put("GRU_CODICE", Value("09000"));
        w->unlockRecords();
        if (!w->appendBlank()) throw std::runtime_error("append");
        w->put("GRU_CODICE", Value("05000"));
        w->put("GRU_DESCR", Value("added"));
        w->unlockRecords();
    }));
    EXPECT_FALSE(t->seek(code(900)));
    ASSERT_TRUE(t->seek("09000"));
    EXPECT_EQ(t->recNo(), 900u);
    ASSERT_TRUE(t->seek("05000"));
    EXPECT_EQ(t->recNo(), 2001u);
    EXPECT_EQ(descr(*t), "added");
}

// A restore written in place may leave a file shorter while another
// workstation has it mapped: the read that meets a lost page says the file is
// short, as a read of the file does, and the process goes on.
TEST(LocklessReads, AFileCutUnderItsMappingIsReportedAndNothingDies) {
    TempFolder dir;
    groups(dir.path(), 2000);
    auto f = DbfFile::open(dir / "TAB_GRUP.DBF");
    f->goTo(2000);
    EXPECT_EQ(f->get("GRU_CODICE").text(), code(2000));
    ASSERT_EQ(
        ::truncate((dir / "TAB_GRUP.DBF").c_str(), f->headerLength() + 1000 * f->recordLength()),
        0);
    f->prefetchRow(2000);  // a hint about a lost page touches nothing
    EXPECT_THROW(f->goTo(2000), DataError);
    f->goTo(10);
    EXPECT_EQ(f->get("GRU_CODICE").text(), code(10));

    auto ix = CdxIndex::open(dir / "TAB_GRUP.CDX");
    CdxCursor c = ix->cursor("CODICE");
    ASSERT_TRUE(c.seek(code(5)));
    ASSERT_EQ(::truncate((dir / "TAB_GRUP.CDX").c_str(), 0), 0);
    EXPECT_THROW(ix->readFromMemory([&] { c.seek(code(5)); }), CdxError);
}

// A walk is told the rows of the entries a few steps on, from the page in
// memory, each once; the hint changes nothing the walk reads.
TEST(LocklessReads, AWalkIsToldTheRowsOfTheNextEntriesOnce) {
    TempFolder dir;
    const TableDef& def = groups(dir.path(), 300);
    auto dbf = DbfFile::open(dir / "TAB_GRUP.DBF");
    auto store = cdxIndexFiles().open(def, *dbf, dir.path());
    ASSERT_TRUE(store->lockShared());
    IndexEntry e;
    ASSERT_TRUE(store->first("CODICE", e));
    uint32_t soon[16];
    EXPECT_EQ(store->upcoming(soon, 16), 0u);  // nothing walked yet
    std::vector<uint32_t> told, walked;
    for (IndexEntry n; store->next("CODICE", e, n); e = n) {
        walked.push_back(n.recno);
        for (size_t i = 0, k = store->upcoming(soon, 16); i < k; ++i) told.push_back(soon[i]);
        dbf->prefetchRow(n.recno + 1000);  // past the last row: ignored
    }
    store->unlock();
    ASSERT_EQ(walked.size(), 299u);
    for (size_t i = 0; i < walked.size(); ++i) EXPECT_EQ(walked[i], i + 2);
    // Rows stored in key order: each told row is one the walk reaches later,
    // none twice, and most of them are told.
    std::set<uint32_t> once(told.begin(), told.end());
    EXPECT_EQ(once.size(), told.size());
    EXPECT_GT(told.size(), walked.size() / 2);
    for (size_t i = 0; i + 1 < told.size(); ++i) EXPECT_LT(told[i], told[i + 1]);
    for (uint32_t r : told) EXPECT_TRUE(r >= 3 && r <= 300) << r;
}

// A walk in an order reads the leaves ahead of it under the lock it takes
// for one, and steps into them from memory. Another process moves a key that
// lies in those leaves and adds one at the end: the walk, going on, finds
// the order as that process left it, each row once and in key order, as it
// does when no page was read ahead.
TEST(LocklessReads, AWalkThroughLeavesReadAheadSeesAnotherProcesssChanges) {
    TempFolder dir;
    const TableDef& def = groups(dir.path(), 3000);
    auto t = Table::open(def, dir.path());
    t->setOrder(1);
    std::vector<std::string> seen;
    auto codeHere = [&] { return t->get("GRU_CODICE").text(); };
    t->goTop();
    for (int i = 0; i < 300 && !t->eof(); ++i, t->skip(1)) seen.push_back(codeHere());
    ASSERT_EQ(seen.back(), code(300));

    ASSERT_TRUE(inAnotherProcess([&] {
        auto w = Table::open(def, dir.path());
        w->setOrder(1);
        if (!w->seek(code(500)) || !w->lockRecord()) throw std::runtime_error("row 500");
        w->put("GRU_CODICE", Value("09000"));
        w->unlockRecords();
        if (!w->appendBlank()) throw std::runtime_error("append");
        w->put("GRU_CODICE", Value("08000"));
        w->unlockRecords();
    }));
    for (; !t->eof(); t->skip(1)) seen.push_back(codeHere());
    std::vector<std::string> expected;
    for (int i = 1; i <= 3000; ++i)
        if (i != 500) expected.push_back(code(i));
    expected.push_back("08000");
    expected.push_back("09000");
    EXPECT_EQ(seen, expected);
}

// What a walk is told of the entries ahead comes from the page it rests on
// and the pages after it in memory, in order; nothing once the index changed.
TEST(LocklessReads, TheEntriesFollowingACursorComeFromThePagesInMemory) {
    TempFolder dir;
    const fs::path file = dir / "F.CDX";
    {
        auto w = CdxIndex::create(file);
        w->addTag({"ORD", "K", 8});
        std::vector<CdxEntry> e;
        for (uint32_t r = 1; r <= 3000; ++r) e.push_back({key8(r), 3001 - r});
        w->bulkBuild("ORD", e);
    }
    auto ix = CdxIndex::open(file);  // no page in memory yet
    CdxCursor c = ix->cursor("ORD");
    ASSERT_TRUE(c.first());
    uint32_t out[400];
    // The first page alone is in memory until the cursor steps off it.
    const std::size_t firstPage = c.following(0, out, 400);
    ASSERT_GT(firstPage, 5u);
    ASSERT_LT(firstPage, 400u);
    for (std::size_t i = 0; i < firstPage; ++i) EXPECT_EQ(out[i], 3000 - 1 - i);
    // Off the first page the walk holds the next pages: the entries run on
    // across them.
    std::size_t steps = 0;
    while (steps <= firstPage && c.next()) ++steps;
    for (int round = 0; round < 300; ++round) {
        const uint32_t at = c.recno();
        ASSERT_EQ(c.following(3, out, 40), 40u) << round;
        for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(out[i], at - 4 - i);
        ASSERT_TRUE(c.next());
    }
    // Near the end there are fewer.
    while (c.recno() > 10) ASSERT_TRUE(c.next());
    EXPECT_EQ(c.following(0, out, 40), 9u);
    EXPECT_EQ(c.following(8, out, 40), 1u);
    EXPECT_EQ(out[0], 1u);
    EXPECT_EQ(c.following(9, out, 40), 0u);
    // A change moves the index on: nothing is told until the cursor moved.
    ix->insert("ORD", key8(5000), 5000);
    EXPECT_EQ(c.following(0, out, 40), 0u);
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 9u);
    EXPECT_EQ(c.following(0, out, 40), 9u);
}
