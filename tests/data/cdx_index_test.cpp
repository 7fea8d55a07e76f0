// Orders of one compound index file: seeks, unique orders, tags, bulk build,
// two handles on one file, damaged files.
#include "platform/data/cdx_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/data/index_key.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::folderUntilExit;
namespace fs = std::filesystem;

namespace {

std::vector<CdxEntry> walk(CdxIndex& index, const std::string& tag) {
    std::vector<CdxEntry> out;
    CdxCursor c = index.cursor(tag);
    for (bool ok = c.first(); ok; ok = c.next()) out.push_back({c.key(), c.recno()});
    return out;
}

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

}  // namespace

// Budget line keys (type, grouping, cost centre, year): exact, shorter, missing,
// past the end, and blanks inside keys, which count as bytes.
TEST(CdxSeek, TableOfCases) {
    auto index = CdxIndex::create(folderUntilExit() / "BUDGET.CDX");
    index->addTag({"ORD2", "BUD_TIPO+BUD_GRUPPO+BUD_CENCOS+BUD_ANNO", 25, false});
    const struct {
        const char* t;
        const char* g;
        const char* c;
        const char* y;
        uint32_t rec;
    } rows[] = {
        {"R", "G01", "A1", "2024", 1},   {"S", "G01", "A1", "2024", 2},
        {"S", "G01", "A1", "2025", 3},   {"S", "G01", "A1B", "2024", 4},
        {"S", "G01", "A1 X", "2024", 5}, {"S", "G02", "B", "2024", 6},
        {"S", "G01", "A1", "2024", 7},   {"S", "G01", " A1", "2024", 8},
    };
    for (const auto& r : rows)
        index->insert("ORD2", keyform::budgetLineKey(r.t, r.g, r.c, r.y), r.rec);

    const std::string a1 =
        "SG01  A1" + std::string(13, ' ');  // cost centre A1 stored with its 13 blanks
    const struct {
        const char* what;
        std::string key;
        bool found;
        uint32_t rec;  // where the cursor rests; 0 = past the last key
    } cases[] = {
        {"exact key, first of two rows", keyform::budgetLineKey("S", "G01", "A1", "2024"), true, 2},
        {"exact key of the other year", keyform::budgetLineKey("S", "G01", "A1", "2025"), true, 3},
        {"cascade key: first row that begins with it", keyform::budgetCascadeKey("S", "G01", "A1"),
         true, 2},
        {"A1 with its blanks is not A1B", a1 + "2024", true, 2},
        {"A1 followed by a blank and X", keyform::budgetLineKey("S", "G01", "A1 X", "2024"), true,
         5},
        {"a blank before A1 is another cost centre",
         keyform::budgetLineKey("S", "G01", " A1", "2024"), true, 8},
        {"shorter key with no padding", "SG01  A1", true, 2},
        {"shorter key that ends inside the blanks", "SG01  A1 ", true, 2},
        {"A1 unpadded then the year: no such key", "SG01  A12024", false, 4},
        {"A1 with one blank too few", "SG01  A1" + std::string(12, ' ') + "2024", false, 5},
        {"between keys", keyform::budgetLineKey("S", "G01", "A1", "2023"), false, 2},
        {"before every key", std::string("A"), false, 1},
        {"past the last key", keyform::budgetLineKey("S", "G03", "", ""), false, 0},
        {"the empty key lands on the first", "", true, 1},
    };
    CdxCursor c = index->cursor("ord2");
    for (const auto& k : cases) {
        EXPECT_EQ(c.seek(k.key), k.found) << k.what;
        EXPECT_EQ(c.valid(), k.rec != 0) << k.what;
        if (k.rec) {
            EXPECT_EQ(c.recno(), k.rec) << k.what;
        }
    }
    // Equal keys come in record order; walking back from past the end reaches the last key.
    ASSERT_TRUE(c.seek(keyform::budgetLineKey("S", "G01", "A1", "2024")));
    ASSERT_TRUE(c.next());
    EXPECT_EQ(c.recno(), 7u);
    EXPECT_FALSE(c.seek("T"));
    ASSERT_TRUE(c.prev());
    EXPECT_EQ(c.recno(), 6u);
    EXPECT_TRUE(c.seekEntry(keyform::budgetLineKey("S", "G01", "A1", "2024"), 7));
    EXPECT_FALSE(c.seekEntry(keyform::budgetLineKey("S", "G01", "A1", "2024"), 6));
}

TEST(CdxKeys, FormsHaveFixedWidthsInCodePage858) {
    EXPECT_EQ(keyform::registrationKey("2024", "12", "1"), "202412   1  ");
    EXPECT_EQ(keyform::budgetLineKey("S", "G1", "A1", "2024").size(), keyform::kBudgetLineKey);
    EXPECT_EQ(keyform::budgetPrimaryKey("A1", "S", "G1"), pad("A1", 15) + "S" + pad("G1", 5));
    EXPECT_EQ(keyform::accountKey("CAFÈ"), pad("CAF\xD4", 10));  // È is byte 0xD4 in code page 858
    EXPECT_EQ(charKeyPart("€", 2), "\xD5 ");
    EXPECT_EQ(charKeyPart("ABCDEFGHIJKL", 10), "ABCDEFGHIJ");
    EXPECT_EQ(dtosKeyPart(Date()), "        ");
    EXPECT_EQ(dtosKeyPart(Date(2024, 2, 29)), "20240229");
    EXPECT_LT(compareKeys(pad("A1", 15), pad("A1B", 15)), 0);
    EXPECT_GT(compareKeys("\xD4", "Z"), 0);  // bytes compare unsigned
}

TEST(CdxUnique, RefusesADuplicateAndChangesNothing) {
    const fs::path file = folderUntilExit() / "DETTAGLI.CDX";
    auto index = CdxIndex::create(file);
    index->addTag({"ORD1", "REG_ANNO+REG_NUMERO+DET_RIGA", 12, true});
    const std::string k1 = keyform::registrationKey("2024", "00001", "001");
    const std::string k2 = keyform::registrationKey("2024", "00001", "002");
    index->insert("ORD1", k1, 1);
    index->insert("ORD1", k2, 2);
    const uint32_t before = index->changeCounter();
    try {
        index->insert("ORD1", k1, 3);
        FAIL() << "duplicate accepted";
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxError::Kind::DuplicateKey);
        EXPECT_NE(std::string(e.what()).find("Chiave duplicata"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("202400001001"), std::string::npos) << e.what();
    }
    EXPECT_THROW(index->update("ORD1", k2, k1, 2), CdxError);
    EXPECT_EQ(index->changeCounter(), before);
    auto reopened = CdxIndex::open(file);
    auto all = walk(*reopened, "ORD1");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].recno, 1u);
    EXPECT_EQ(all[1].recno, 2u);
    // Once the key is free again it is accepted; a row keeps its own key on update.
    reopened->remove("ORD1", k1, 1);
    reopened->insert("ORD1", k1, 3);
    reopened->update("ORD1", k2, k2, 2);
    EXPECT_TRUE(reopened->contains("ORD1", k1));
    // A bulk build keeps the first record of each key and says how many it left out.
    EXPECT_EQ(reopened->bulkBuild("ORD1", {{k2, 9}, {k1, 5}, {k1, 4}, {k2, 8}}), 2u);
    all = walk(*reopened, "ORD1");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].recno, 4u);
    EXPECT_EQ(all[1].recno, 8u);
}

TEST(CdxTags, AddRemoveAndReopen) {
    const fs::path file = folderUntilExit() / "T.CDX";
    {
        auto index = CdxIndex::create(file);
        index->addTag({"ZETA", "Z", 4});
        index->addTag({"alpha", "A+B", 6, true});
        index->addTag({"MID", "DAY", 8, false, KeyKind::Numeric});
        EXPECT_THROW(index->addTag({"MID", "X", 3}), CdxError);
        index->insert("ZETA", "zz  ", 1);
        index->insert("MID", dateKey(Date(2024, 1, 15)), 1);
        index->removeTag("ZETA");
        EXPECT_THROW(index->insert("ZETA", "zz  ", 1), CdxError);
    }
    auto index = CdxIndex::open(file, [](std::string_view e) {
        return e == "DAY" ? KeyKind::Numeric : KeyKind::Character;
    });
    auto tags = index->tags();
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, "ALPHA");
    EXPECT_EQ(tags[0].expression, "A+B");
    EXPECT_TRUE(tags[0].unique);
    EXPECT_EQ(tags[1].name, "MID");
    EXPECT_EQ(tags[1].keyLength, 8);
    EXPECT_TRUE(index->contains("MID", dateKey(Date(2024, 1, 15))));
    EXPECT_EQ(index->verify(), (std::vector<std::size_t>{0, 1}));
    // Pages of the removed tag are used again: only the new header (two pages in a row) is added.
    const auto size = fs::file_size(file);
    index->addTag({"ZETA", "Z", 4});
    EXPECT_EQ(fs::file_size(file), size + 1024);
}

// A bulk build gives the same order as one insert after another and keeps working
// with single changes afterwards; building again reuses the pages it freed.
TEST(CdxBulk, SortsWritesBottomUpAndStaysMaintainable) {
    const fs::path file = folderUntilExit() / "B.CDX";
    auto index = CdxIndex::create(file);
    index->addTag({"ORD4", "DET_TIPO+DET_CONTO+DTOS(REG_DATA)", 19});
    std::vector<CdxEntry> entries;
    std::multiset<std::pair<std::string, uint32_t>> want;
    uint32_t seed = 7;
    for (uint32_t rec = 1; rec <= 20000; ++rec) {
        seed = seed * 1103515245u + 12345u;
        std::string key = std::string(1, "RSX"[seed % 3]) + pad(std::to_string(seed % 500), 10) +
                          Date(2020, 1, 1).addDays(static_cast<long>(seed >> 20) % 1500).dtos();
        entries.push_back({key, rec});
        want.insert({key, rec});
    }
    index->bulkBuild("ORD4", entries);
    auto check = [&](CdxIndex& ix) {
        auto got = walk(ix, "ORD4");
        ASSERT_EQ(got.size(), want.size());
        auto it = want.begin();
        for (const auto& e : got) {
            ASSERT_EQ(e.key, it->first);
            ASSERT_EQ(e.recno, it->second);
            ++it;
        }
        EXPECT_EQ(ix.verify()[0], want.size());
    };
    check(*index);
    for (uint32_t rec = 1; rec <= 20000; rec += 3) {
        index->remove("ORD4", entries[rec - 1].key, rec);
        want.erase(want.find({entries[rec - 1].key, rec}));
    }
    index->insert("ORD4", pad("A", 19), 70000);  // a record number that needs a wider leaf entry
    want.insert({pad("A", 19), 70000});
    check(*CdxIndex::open(file));
    const auto size = fs::file_size(file);
    index->bulkBuild("ORD4", std::vector<CdxEntry>(entries.begin(), entries.begin() + 5000));
    index->bulkBuild("ORD4", std::vector<CdxEntry>(entries.begin(), entries.begin() + 5000));
    EXPECT_LE(fs::file_size(file), size);
    index->bulkBuild("ORD4", std::vector<CdxEntry>{});
    EXPECT_TRUE(walk(*index, "ORD4").empty());
    EXPECT_EQ(index->verify()[0], 0u);
}

// Two workstations: one writes, the other sees the change counter move, re-reads
// after refresh(), and finds the new keys; its cursor finds its place again.
TEST(CdxShared, SecondHandleSeesTheFirstOnesKeysAfterRefresh) {
    const fs::path file = folderUntilExit() / "DETTAGLI.CDX";
    auto one = CdxIndex::create(file);
    one->addTag({"ORD1", "REG_ANNO+REG_NUMERO+DET_RIGA", 12, true});
    for (int i = 1; i <= 300; i += 2)
        one->insert("ORD1", keyform::registrationKey("2024", std::to_string(i), "1"),
                    static_cast<uint32_t>(i));
    auto two = CdxIndex::open(file);
    const std::string k = keyform::registrationKey("2024", "100", "1");
    CdxCursor c = two->cursor("ORD1");
    EXPECT_FALSE(c.seek(k));
    ASSERT_TRUE(c.seek(keyform::registrationKey("2024", "1", "1")));

    const uint32_t seen = two->changeCounter();
    for (int i = 2; i <= 300; i += 2)
        one->insert("ORD1", keyform::registrationKey("2024", std::to_string(i), "1"),
                    static_cast<uint32_t>(i));
    EXPECT_NE(one->changeCounter(), seen);
    EXPECT_TRUE(two->refresh());
    EXPECT_EQ(two->changeCounter(), one->changeCounter());
    EXPECT_FALSE(two->refresh());
    ASSERT_TRUE(c.next());  // "1" is followed by "10" now, which the other handle wrote
    EXPECT_EQ(c.key(), keyform::registrationKey("2024", "10", "1"));
    EXPECT_TRUE(c.seek(k));
    EXPECT_EQ(c.recno(), 100u);

    // The second handle writes in turn (it re-reads before writing); the first sees it.
    two->update("ORD1", k, keyform::registrationKey("2025", "100", "1"), 100);
    EXPECT_THROW(one->insert("ORD1", keyform::registrationKey("2025", "100", "1"), 999), CdxError);
    EXPECT_FALSE(one->contains("ORD1", k));
    EXPECT_EQ(one->verify()[0], 300u);
}

TEST(CdxDamage, MissingTruncatedAndGarbledFilesAreReported) {
    const fs::path dir = folderUntilExit();
    try {
        CdxIndex::open(dir / "NONE.CDX");
        FAIL();
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxError::Kind::Io);
        EXPECT_NE(std::string(e.what()).find("NONE.CDX non esiste"), std::string::npos) << e.what();
    }
    const fs::path file = dir / "D.CDX";
    {
        auto index = CdxIndex::create(file);
        index->addTag({"ORD1", "K", 8});
        std::vector<CdxEntry> e;
        for (uint32_t r = 1; r <= 3000; ++r)
            e.push_back({pad(std::to_string(r * 7919 % 100000), 8), r});
        index->bulkBuild("ORD1", e);
    }
    EXPECT_EQ(CdxIndex::open(file)->verify()[0], 3000u);
    // The first leaf page (attributes 2) gets an impossible entry format.
    int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    char head[2];
    off_t at = 1024;
    while (::pread(fd, head, 2, at) == 2 && !(head[0] == 2 && head[1] == 0)) at += 512;
    const char nine = 9;
    ASSERT_EQ(::pwrite(fd, &nine, 1, at + 23), 1);
    ::close(fd);
    auto ix = CdxIndex::open(file);
    try {
        ix->verify();
        FAIL() << "damage not noticed";
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxError::Kind::Damaged);
        EXPECT_NE(std::string(e.what()).find("D.CDX è danneggiato"), std::string::npos) << e.what();
    }
    ASSERT_EQ(::truncate(file.c_str(), 700), 0);
    EXPECT_THROW(CdxIndex::open(file), CdxError);
}

// A walk on one handle while another rebuilds the order under it (every page moves):
// leaving its page the cursor notices, finds its place again by key and goes on
// in order through the new contents, never through a page that changed meaning.
TEST(CdxShared, WalkGoesOnInOrderAcrossAnotherHandlesRebuild) {
    const fs::path file = folderUntilExit() / "W.CDX";
    auto one = CdxIndex::create(file);
    one->addTag({"ORD", "K", 10});
    std::vector<CdxEntry> old, fresh;
    for (uint32_t r = 1; r <= 2000; ++r) {
        old.push_back({pad(std::to_string(100000 + r * 2), 10), r});
        fresh.push_back({pad(std::to_string(100000 + r * 2 + 1), 10), r + 5000});
    }
    one->bulkBuild("ORD", old);
    auto two = CdxIndex::open(file);
    CdxCursor c = two->cursor("ORD");
    ASSERT_TRUE(c.first());
    std::string at = c.key();
    one->bulkBuild("ORD", fresh);
    std::size_t steps = 0;
    while (c.next()) {
        ASSERT_GT(c.key(), at);
        at = c.key();
        ++steps;
    }
    EXPECT_EQ(at, fresh.back().key);
    EXPECT_GT(steps, 1900u);  // after the first page, the rest of the new contents
}

// Changes whose pages once came out wrong: the key after a removed one shares
// fewer bytes with its new neighbour, so a full leaf grows by a removal; and
// an entry queued twice in a batch. Each leaves a valid index holding each
// entry once.
TEST(CdxMaintenance, ARemovalThatGrowsAFullLeafAndAnEntryQueuedTwice) {
    const fs::path file = folderUntilExit() / "M.CDX";
    auto ix = CdxIndex::create(file);
    ix->addTag({"ORD", "K", 6});
    // Per prefix: "0000", then "ZZZA" and "ZZZB", which share five bytes;
    // without the middle one the last shares only the prefix.
    std::vector<CdxEntry> entries;
    uint32_t r = 0;
    for (char a = 'A'; a <= 'Z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            for (const char* tail : {"0000", "ZZZA", "ZZZB"})
                entries.push_back({std::string{a, b} + tail, ++r});
    ix->bulkBuild("ORD", entries);  // leaves packed as full as they take
    for (std::size_t i = 1; i < entries.size(); i += 3)
        ASSERT_TRUE(ix->remove("ORD", entries[i].key, entries[i].recno)) << i;
    EXPECT_EQ(ix->verify(), std::vector<std::size_t>{entries.size() * 2 / 3});

    ix->deferWrites();
    ix->insert("ORD", "AaZZZA", 9000);
    ix->insert("ORD", "AaZZZA", 9000);
    ix->flushDeferred();
    EXPECT_EQ(ix->verify(), std::vector<std::size_t>{entries.size() * 2 / 3 + 1});
    auto again = CdxIndex::open(file);
    EXPECT_EQ(walk(*again, "ORD").size(), entries.size() * 2 / 3 + 1);
}

// The lock the caller says it holds is checked where the index knows it: a
// page written under the shared lock and a read from memory alone under a
// lock are faults of the caller, and stop the process where checks are on.
TEST(CdxLocksDeathTest, WritesUnderTheSharedLockAndMemoryReadsUnderALockAreFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path file = folderUntilExit() / "LOCKS.CDX";
    auto index = CdxIndex::create(file);
    index->addTag({"ORD1", "REG_ANNO", 4, false});
    index->lockTaken(CdxIndex::Lock::Exclusive);
    index->insert("ORD1", "2024", 1);  // allowed
    index->lockReleased();
    index->lockTaken(CdxIndex::Lock::Shared);
    EXPECT_TRUE(index->contains("ORD1", "2024"));
    EXPECT_DEATH(index->insert("ORD1", "2025", 2), "invariante dell'indice");
    EXPECT_DEATH(index->readFromMemory([&] { index->cursor("ORD1").first(); }),
                 "invariante dell'indice");
    index->lockReleased();
    EXPECT_TRUE(index->readFromMemory([&] { index->cursor("ORD1").first(); }));
}
