// Index files damaged in ways a crash, a full disk or another program can leave
// them: a free list naming a live page, two orders sharing a page, a tree whose
// leaves lie at different depths, a write refused. Each is reported; none makes
// a write overwrite a live page or read outside a page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "platform/data/cdx_format.h"
#include "platform/data/cdx_index.h"
#include "platform/data/le_bytes.h"
#include "platform/data/page_file.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::folderUntilExit;
namespace fs = std::filesystem;

namespace {

// Raw pages of a closed index file.
class RawFile {
  public:
    explicit RawFile(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR)) { EXPECT_GE(fd_, 0); }
    ~RawFile() { ::close(fd_); }
    uint32_t u32(uint32_t at) {
        uint8_t b[4] = {};
        EXPECT_EQ(::pread(fd_, b, 4, at), 4);
        return bytes::le32(b);
    }
    uint32_t be(uint32_t at) {
        uint8_t b[4] = {};
        EXPECT_EQ(::pread(fd_, b, 4, at), 4);
        return bytes::be32(b);
    }
    void put32(uint32_t at, uint32_t v) {
        uint8_t b[4];
        bytes::putLe32(b, v);
        EXPECT_EQ(::pwrite(fd_, b, 4, at), 4);
    }
    void putBe(uint32_t at, uint32_t v) {
        uint8_t b[4];
        bytes::putBe32(b, v);
        EXPECT_EQ(::pwrite(fd_, b, 4, at), 4);
    }
    std::string page(uint32_t at) {
        std::string s(cdx::kPage, '\0');
        EXPECT_EQ(::pread(fd_, s.data(), s.size(), at), static_cast<ssize_t>(s.size()));
        return s;
    }
    // The header of the tag whose key expression is `expression`.
    uint32_t tagHeader(const std::string& expression) {
        for (uint32_t at = 2 * cdx::kPage;; at += cdx::kPage) {
            std::string p = page(at);
            if (p.compare(0, expression.size() + 1, expression.c_str(), expression.size() + 1) == 0)
                return at - cdx::kPage;
        }
    }

  private:
    int fd_;
};

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

std::set<std::pair<std::string, uint32_t>> walk(CdxIndex& ix, const std::string& tag) {
    std::set<std::pair<std::string, uint32_t>> out;
    CdxCursor c = ix.cursor(tag);
    std::string before;
    for (bool ok = c.first(); ok; ok = c.next()) {
        EXPECT_GE(c.key(), before);
        before = c.key();
        out.insert({c.key(), c.recno()});
    }
    return out;
}

void expectDamaged(const std::function<void()>& f, const std::string& words) {
    try {
        f();
        ADD_FAILURE() << "damage not noticed: " << words;
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxError::Kind::Damaged) << e.what();
        EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
}

}  // namespace

// The free list names a node still in the tree: the check says so, and pages
// for the splits that follow come from elsewhere, so no key is lost.
TEST(CdxDamagedFile, FreeListNamingALivePageIsFoundAndNeverHandedOut) {
    const fs::path file = folderUntilExit() / "F.CDX";
    std::set<std::pair<std::string, uint32_t>> want;
    {
        auto ix = CdxIndex::create(file);
        ix->addTag({"ORD", "K", 8});
        std::vector<CdxEntry> e;
        for (uint32_t r = 1; r <= 3000; ++r) {
            e.push_back({pad(std::to_string(r * 7919 % 100003), 8), r});
            want.insert({e.back().key, r});
        }
        ix->bulkBuild("ORD", e);
    }
    {
        RawFile raw(file);
        const uint32_t root = raw.u32(raw.tagHeader("K") + cdx::header::kRoot);
        const uint32_t firstChild = raw.be(root + cdx::node::kInteriorEntries + 8 + 4);
        raw.put32(cdx::header::kFreeList, firstChild);
    }
    expectDamaged([&] { CdxIndex::open(file)->verify(); }, "pagine libere");

    auto ix = CdxIndex::open(file);
    for (uint32_t r = 5001; r <= 7000; ++r) {
        const std::string k = pad(std::to_string(r * 104729 % 100003), 8);
        ix->insert("ORD", k, r);
        want.insert({k, r});
    }
    EXPECT_EQ(walk(*ix, "ORD"), want);
    EXPECT_EQ(CdxIndex::open(file)->verify(), std::vector<std::size_t>{want.size()});
}

// A second order whose root is the first order's page: its keys still have its
// own length (nothing is read past the shorter keys), and the check names the
// shared page.
TEST(CdxDamagedFile, TwoOrdersSharingAPageAreReadEachWithItsOwnKeyLength) {
    const fs::path file = folderUntilExit() / "S.CDX";
    {
        auto ix = CdxIndex::create(file);
        ix->addTag({"SHORT", "A", 4});
        ix->addTag({"LONG", "B", 20});
        for (uint32_t r = 1; r <= 5; ++r) {
            ix->insert("SHORT", pad("S" + std::to_string(r), 4), r);
            ix->insert("LONG", pad("L" + std::to_string(r), 20), r);
        }
    }
    {
        RawFile raw(file);
        raw.put32(raw.tagHeader("B") + cdx::header::kRoot,
                  raw.u32(raw.tagHeader("A") + cdx::header::kRoot));
    }
    auto ix = CdxIndex::open(file);
    EXPECT_EQ(walk(*ix, "SHORT").size(), 5u);  // its page now in memory
    try {
        CdxCursor c = ix->cursor("LONG");
        c.seek(pad("L3", 20));
        for (bool ok = c.first(); ok; ok = c.next()) EXPECT_EQ(c.key().size(), 20u);
        ix->insert("LONG", pad("L9", 20), 9);
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxError::Kind::Damaged) << e.what();
    }
    expectDamaged([&] { CdxIndex::open(file)->verify(); }, "danneggiato");
}

// The root's first child is a leaf while its others are interior nodes: a
// removal that would join the leaf with an interior neighbour stops as damage
// instead of writing a node without its child pointers.
TEST(CdxDamagedFile, LeavesAtDifferentDepthsStopARemovalAsDamage) {
    const fs::path file = folderUntilExit() / "M.CDX";
    std::vector<CdxEntry> e;
    {
        auto ix = CdxIndex::create(file);
        ix->addTag({"ORD", "K", 8});
        for (uint32_t r = 1; r <= 6000; ++r) e.push_back({pad(std::to_string(100000 + r), 8), r});
        ix->bulkBuild("ORD", e);
    }
    uint32_t leaf = 0;
    {
        RawFile raw(file);
        const uint32_t root = raw.u32(raw.tagHeader("K") + cdx::header::kRoot);
        const uint32_t mid = raw.be(root + cdx::node::kInteriorEntries + 8 + 4);
        ASSERT_EQ(raw.u32(mid) & 0xFFFF, 0u) << "the tree needs three levels";
        leaf = raw.be(mid + cdx::node::kInteriorEntries + 8 + 4);
        raw.putBe(root + cdx::node::kInteriorEntries + 8 + 4, leaf);
    }
    auto ix = CdxIndex::open(file);
    bool stopped = false;
    for (uint32_t r = 1; r <= 200 && !stopped; ++r) {
        try {
            ix->remove("ORD", e[r - 1].key, r);
        } catch (const CdxError& err) {
            EXPECT_EQ(err.kind(), CdxError::Kind::Damaged) << err.what();
            stopped = true;
        }
    }
    EXPECT_TRUE(stopped);
    EXPECT_THROW(CdxIndex::open(file)->verify(), CdxError);
}

// A write the disk refuses (nothing written, or half a page as a full disk
// does) is reported, never taken for done. With nothing written the keys from
// before stay and the same change made again leaves each key once.
TEST(CdxDamagedFile, ARefusedWriteIsReportedAndTheChangeCanBeMadeAgain) {
    const fs::path file = folderUntilExit() / "W.CDX";
    {
        auto ix = CdxIndex::create(file);
        ix->addTag({"ORD", "K", 8});
        for (uint32_t r = 1; r <= 20; ++r) ix->insert("ORD", pad(std::to_string(r * 37), 8), r);
    }
    std::vector<uint8_t> bytes(fs::file_size(file));
    {
        RawFile raw(file);
        const std::string all = [&] {
            std::string s;
            for (uint32_t at = 0; at < bytes.size(); at += cdx::kPage) s += raw.page(at);
            return s;
        }();
        std::copy(all.begin(), all.end(), bytes.begin());
    }
    for (bool shortWrite : {false, true}) {
        for (int failAt = 0; failAt < 2; ++failAt) {
            auto memory = std::make_unique<MemoryPageFile>(bytes);
            MemoryPageFile* disk = memory.get();
            auto ix = CdxIndex::open(std::move(memory), "W.CDX");
            disk->failWritesAfter = failAt;
            disk->shortWrite = shortWrite;
            try {
                ix->insert("ORD", pad("NEW", 8), 99);
                ADD_FAILURE() << "a refused write was taken for done";
            } catch (const CdxError& e) {
                EXPECT_EQ(e.kind(), CdxError::Kind::Io) << e.what();
                EXPECT_NE(std::string(e.what()).find("Scrittura non riuscita"), std::string::npos);
            }
            disk->failWritesAfter = -1;
            ix->insert("ORD", pad("NEW", 8), 99);
            auto again = CdxIndex::open(std::make_unique<MemoryPageFile>(disk->bytes()), "W.CDX");
            if (!shortWrite) {
                EXPECT_EQ(again->verify(), std::vector<std::size_t>{21}) << failAt;
                EXPECT_EQ(walk(*again, "ORD").size(), 21u);
                continue;
            }
            // Half a page on the disk: the file is in step or says it is
            // damaged (the start-up check then rebuilds it), never wrong quietly.
            try {
                EXPECT_EQ(again->verify(), std::vector<std::size_t>{21}) << failAt;
            } catch (const CdxError& e) {
                EXPECT_EQ(e.kind(), CdxError::Kind::Damaged) << e.what();
            }
        }
    }
}

// In a batch, a refused write met where keys were going in for a read is
// reported by the read, and again at the end of the batch: the keys that
// were waiting are gone, and the batch never passes for written.
TEST(CdxDamagedFile, ABatchThatLostItsWaitingKeysSaysSoAtItsEnd) {
    const fs::path file = folderUntilExit() / "Q.CDX";
    {
        auto made = CdxIndex::create(file);
        made->addTag({"ORD", "K", 8});
        for (uint32_t r = 1; r <= 200; ++r) made->insert("ORD", pad(std::to_string(r * 37), 8), r);
    }
    std::ifstream in(file, std::ios::binary);
    auto memory = std::make_unique<MemoryPageFile>(
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    MemoryPageFile* disk = memory.get();
    auto ix = CdxIndex::open(std::move(memory), "Q.CDX");
    ix->setBeforeWrite([] {});  // reads may write in the batch
    ix->deferWrites(1, 1 << 20);
    for (uint32_t r = 201; r <= 260; ++r) ix->insert("ORD", pad(std::to_string(r * 37), 8), r);
    disk->failWritesAfter = 0;
    EXPECT_THROW(ix->cursor("ORD").first(), CdxError);
    disk->failWritesAfter = -1;
    try {
        ix->flushDeferred();
        ADD_FAILURE() << "a batch that lost its keys was taken for written";
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxError::Kind::Io) << e.what();
    }
    EXPECT_EQ(walk(*ix, "ORD").size(), 200u);
}

// A change the disk refuses at any of its writes, cut short or not, leaves
// the file byte for byte as it was and the handle reading what the file
// holds: every order as before, the check passing. Made again once the disk
// takes it, the change is whole. Each change here reaches pages the last
// commit reaches and pages past the file's end.
TEST(CdxDamagedFile, AChangeTheDiskRefusesAtAnyWriteLeavesTheFileAsItWas) {
    const fs::path file = folderUntilExit() / "R.CDX";
    {
        auto ix = CdxIndex::create(file);
        ix->addTag({"ORD", "K", 8});
        ix->addTag({"UNI", "U", 6, true});
        std::vector<CdxEntry> e, u;
        for (uint32_t r = 1; r <= 3000; ++r) {
            e.push_back({pad(std::to_string(r * 7919 % 100003), 8), r});
            u.push_back({pad(std::to_string(r * 3), 6), r});
        }
        ix->bulkBuild("ORD", e);
        ix->bulkBuild("UNI", u);
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    struct Change {
        const char* name;
        std::function<void(CdxIndex&)> make;
    };
    const Change changes[] = {
        {"an insert into a full leaf",
         [](CdxIndex& ix) { ix.insert("UNI", pad("1000", 6), 4001); }},
        {"keys of a batch",
         [](CdxIndex& ix) {
             ix.deferWrites();
             for (uint32_t r = 3001; r <= 3400; ++r) {
                 ix.insert("ORD", pad(std::to_string(r * 31), 8), r);
                 ix.insert("UNI", pad("X" + std::to_string(r), 6), r);
             }
             ix.flushDeferred();
         }},
        {"removals that join leaves",
         [](CdxIndex& ix) {
             ix.deferWrites();
             for (uint32_t r = 100; r <= 700; ++r)
                 ix.remove("UNI", pad(std::to_string(r * 3), 6), r);
             ix.flushDeferred();
         }},
        {"an order built again",
         [](CdxIndex& ix) {
             std::vector<CdxEntry> e;
             for (uint32_t r = 1; r <= 5000; ++r) e.push_back({pad("B" + std::to_string(r), 8), r});
             ix.bulkBuild("ORD", e);
         }},
        {"a new order",
         [](CdxIndex& ix) {
             ix.addTag({"NEW", "N", 12});
         }},
    };
    auto everything = [](CdxIndex& ix) {
        std::map<std::string, std::set<std::pair<std::string, uint32_t>>> out;
        for (const CdxTagSpec& t : ix.tags()) out[t.name] = walk(ix, t.name);
        return out;
    };
    auto before = everything(*CdxIndex::open(std::make_unique<MemoryPageFile>(bytes), "R.CDX"));
    for (const Change& change : changes) {
        auto done = CdxIndex::open(std::make_unique<MemoryPageFile>(bytes), "R.CDX");
        change.make(*done);
        const auto after = everything(*done);
        ASSERT_NE(after, before) << change.name;
        for (bool shortWrite : {false, true}) {
            int refused = 0;
            for (int failAt = 0;; ++failAt) {
                SCOPED_TRACE(std::string(change.name) + ", write " + std::to_string(failAt) +
                             (shortWrite ? " cut short" : " refused"));
                auto memory = std::make_unique<MemoryPageFile>(bytes);
                MemoryPageFile* disk = memory.get();
                auto ix = CdxIndex::open(std::move(memory), "R.CDX");
                disk->failWritesAfter = failAt;
                disk->failingWrites = 1;  // a full disk still takes pages it already holds
                disk->shortWrite = shortWrite;
                try {
                    change.make(*ix);
                } catch (const CdxError& e) {
                    ++refused;
                    EXPECT_EQ(e.kind(), CdxError::Kind::Io) << e.what();
                    disk->failWritesAfter = -1;
                    ASSERT_TRUE(disk->bytes() == bytes) << "the file was left changed";
                    EXPECT_FALSE(ix->needsRebuild());
                    ix->verify();
                    EXPECT_EQ(everything(*ix), before);
                    change.make(*ix);
                    ix->verify();
                    EXPECT_EQ(everything(*ix), after);
                    auto again =
                        CdxIndex::open(std::make_unique<MemoryPageFile>(disk->bytes()), "R.CDX");
                    again->verify();
                    EXPECT_EQ(everything(*again), after);
                    continue;
                }
                break;  // no write left to refuse
            }
            EXPECT_GT(refused, 0) << change.name;
        }
    }
}

// A stamp written through in a batch that the disk refuses takes back the
// batch's waiting changes with it: the batch's end says so.
TEST(CdxDamagedFile, ABatchWhoseStampTheDiskRefusesSaysSoAtItsEnd) {
    auto memory = std::make_unique<MemoryPageFile>();
    MemoryPageFile* disk = memory.get();
    const fs::path file = folderUntilExit() / "S.CDX";
    {
        auto made = CdxIndex::create(file);
        made->addTag({"ORD", "K", 8, true});
    }
    std::ifstream in(file, std::ios::binary);
    disk->bytes().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto ix = CdxIndex::open(std::move(memory), "S.CDX");
    ix->deferWrites();
    for (uint32_t r = 1; r <= 50; ++r) ix->insert("ORD", pad(std::to_string(r), 8), r);
    disk->failWritesAfter = 0;
    disk->failingWrites = 1;
    EXPECT_THROW(ix->changeBegins(), CdxError);
    try {
        ix->flushDeferred();
        ADD_FAILURE() << "a batch that lost its keys was taken for written";
    } catch (const CdxError& e) {
        EXPECT_EQ(e.kind(), CdxError::Kind::Io) << e.what();
    }
    EXPECT_TRUE(walk(*ix, "ORD").empty());
    ix->verify();
}

// A seek that reads its leaf from the file reads the leaves beside it too: a
// damaged one among them is no concern of that seek, and is still reported to
// the seek that comes to it, however often the good ones are read first.
TEST(CdxDamagedFile, ADamagedLeafBesideTheOneASeekReadsIsReportedOnlyWhenReached) {
    const fs::path file = folderUntilExit() / "N.CDX";
    std::vector<CdxEntry> e;
    {
        auto ix = CdxIndex::create(file);
        ix->addTag({"ORD", "K", 8});
        for (uint32_t r = 1; r <= 3000; ++r) e.push_back({pad(std::to_string(100000 + r), 8), r});
        ix->bulkBuild("ORD", e);
    }
    uint32_t second = 0;
    std::string inSecond;  // the last key of the second leaf
    {
        RawFile raw(file);
        const uint32_t root = raw.u32(raw.tagHeader("K") + cdx::header::kRoot);
        ASSERT_EQ(raw.u32(root) & cdx::kAttrLeaf, 0u) << "the tree needs two levels";
        const uint32_t entry = cdx::node::kInteriorEntries + 8 + 8;
        second = raw.be(root + entry + 8 + 4);
        inSecond = raw.page(root).substr(entry, 8);
        raw.put32(second, cdx::kAttrLeaf | (0xFFFFu << 16));  // more keys than a page holds
    }
    auto ix = CdxIndex::open(file);
    for (int round = 0; round < 2; ++round) {
        CdxCursor c = ix->cursor("ORD");
        EXPECT_TRUE(c.seek(e[0].key));
        EXPECT_EQ(c.recno(), 1u);
        expectDamaged([&] { ix->cursor("ORD").seek(inSecond); },
                      "pagina " + std::to_string(second));
    }
}
