// The compound index files written by an independent xBase library: our reader
// must read every tag exactly as that library lists it, and our writer must lay
// out the same keys in the same leaf format.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

#include "platform/data/cdx_index.h"
#include "platform/data/index_key.h"
#include "platform/runtime/date.h"
#include "support/shared_fixtures.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::folderUntilExit;

namespace {

// The trailing slash lets callers append a bare file name such as "SMALL.CDX". The path is worked
// out during static initialisation, before SetUp has a chance to skip a test.
const std::string kGolden = (corvenzia::testing::sharedFixtures() / "cdx-golden").string() + "/";

// One tag as the text listing gives it. The two vectors hold only the entries printed for each end
// of the order, while total counts the whole tag, so their sizes need not add up to it.
struct Listed {
    std::string expression;
    int keyLength = 0;
    bool unique = false;
    std::size_t total = 0;
    std::vector<CdxEntry> first, last;
};

// Two digits make one byte, so "BFF3" gives the bytes 0xBF and 0xF3. The loop condition drops an
// odd digit at the end.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The library's own listing beside each file.
std::map<std::string, Listed> readListing(const std::string& txt) {
    std::ifstream in(txt);
    std::map<std::string, Listed> tags;
    // Stays null until the first TAG line, so any preamble in the listing is passed over instead
    // of being stored under some tag.
    Listed* cur = nullptr;
    bool inLast = false;
    std::string line;
    std::smatch m;
    const std::regex entry(R"(^\s+\d+\s+.*hex=([0-9A-F]+)\s+rec=(\d+))");
    while (std::getline(in, line)) {
        if (line.rfind("TAG ", 0) == 0) {
            // The rest of the line, taken whole, is the map key. The section flag has to be reset
            // here, or the first keys of this tag would land in its last list after a previous tag
            // ended in that section.
            cur = &tags[line.substr(4)];
            inLast = false;
        } else if (!cur) {
            continue;
        } else if (std::regex_search(line, m, std::regex(R"(expression: (.*))"))) {
            cur->expression = m[1];
        } else if (std::regex_search(line, m, std::regex(R"(key length: (\d+))"))) {
            cur->keyLength = std::stoi(m[1]);
        } else if (std::regex_search(line, m, std::regex(R"(unique: (\w+))"))) {
            cur->unique = m[1] == "yes";
        } else if (std::regex_search(line, m, std::regex(R"(total keys: (\d+))"))) {
            cur->total = std::stoul(m[1]);
        } else if (line.find("last ") != std::string::npos &&
                   line.find("(index order)") != std::string::npos) {
            // Entry lines look the same in both sections, so this heading alone decides which list
            // the following ones join.
            inLast = true;
        } else if (std::regex_search(line, m, entry)) {
            (inLast ? cur->last : cur->first)
                .push_back({fromHex(m[1]), static_cast<uint32_t>(std::stoul(m[2]))});
        }
    }
    return tags;
}

// Serves as the resolver handed to CdxIndex::open, which asks for a key kind by expression. The
// comparison is exact, including case, and every other expression counts as character.
KeyKind smallKinds(std::string_view expression) {
    return expression == "AMOUNT" || expression == "DAY" ? KeyKind::Numeric : KeyKind::Character;
}

// Collects a whole order through the cursor, from the first key onwards. An empty order gives an
// empty vector because first() returns false.
std::vector<CdxEntry> walk(CdxIndex& index, const std::string& tag) {
    std::vector<CdxEntry> out;
    CdxCursor c = index.cursor(tag);
    for (bool ok = c.first(); ok; ok = c.next()) out.push_back({c.key(), c.recno()});
    return out;
}

// Reads raw bytes without going through CdxIndex, so layouts can be compared directly. The buffer
// starts as zeros and keeps its full length, so bytes past the end of the file come back as zero.
std::string page(const std::string& file, uint32_t offset, std::size_t len = 512) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(offset);
    std::string out(len, '\0');
    in.read(out.data(), static_cast<std::streamsize>(len));
    return out;
}

// Each char goes through uint8_t first, because a signed char above 0x7F would otherwise spread
// its sign over the higher bytes. The lowest byte comes first: 00 04 00 00 reads as 1024.
uint32_t le32(const std::string& s, std::size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

void expectSame(const std::vector<CdxEntry>& got, const std::vector<CdxEntry>& want,
                const std::string& what) {
    // This must stop the helper, since the loop indexes got by the size of want. It returns from
    // this function only; the calling test carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].key, want[i].key) << what << " #" << i;
        EXPECT_EQ(got[i].recno, want[i].recno) << what << " #" << i;
    }
}

// Header offsets listed in a one-leaf tag directory, in name order.
std::vector<uint32_t> dirHeads(const std::string& leaf) {
    std::vector<uint32_t> heads;
    // Byte 2 is the low byte of the entry count, byte 20 the number of record number bits, and
    // byte 23 the bytes per entry. The packed entries begin at byte 24.
    int n = uint8_t(leaf[2]), rb = uint8_t(leaf[20]), bpe = uint8_t(leaf[23]);
    for (int i = 0; i < n; ++i) {
        uint64_t v = 0;
        // Entries are little-endian, so the bytes are joined from last to first, and the low rb
        // bits are then the header offset. With three bytes 00 06 A0 and rb 16, v is 0xA00600 and
        // the mask leaves 0x0600, or 1536.
        for (int b = bpe - 1; b >= 0; --b)
            v = (v << 8) | uint8_t(leaf[static_cast<size_t>(24 + i * bpe + b)]);
        heads.push_back(static_cast<uint32_t>(v & ((1ull << rb) - 1)));
    }
    return heads;
}

// A leaf page with the record number bits of its entries cleared.
std::string withoutRecnos(std::string leaf) {
    // Only the low rb bits of each entry are cleared; the duplicate and trailing counts packed
    // above them survive. With rb 12 that is all of an entry's first byte and the low four bits of
    // its second. The leaf is taken by value, so the caller's page keeps its bits.
    int n = uint8_t(leaf[2]), rb = uint8_t(leaf[20]), bpe = uint8_t(leaf[23]);
    for (int i = 0; i < n; ++i)
        for (int bit = 0; bit < rb; ++bit)
            leaf[static_cast<size_t>(24 + i * bpe + bit / 8)] &=
                static_cast<char>(~(1 << (bit % 8)));
    return leaf;
}

// Every tag: definition, count, and its listed keys at both ends in order, read
// forwards from the first and backwards from the last; each listed key is found by a seek.
void checkAgainstListing(const std::string& name, CdxIndex::KindResolver kinds) {
    auto listing = readListing(kGolden + name + ".TXT");
    auto index = CdxIndex::open(kGolden + name + ".CDX", kinds);
    auto tags = index->tags();
    ASSERT_EQ(tags.size(), listing.size());
    // The counts come back in the order of tags(), which is why one index t serves both below.
    auto counts = index->verify();
    for (std::size_t t = 0; t < tags.size(); ++t) {
        // A tag that the listing lacks makes at() throw, where operator[] would quietly add an
        // empty entry to compare with.
        const Listed& l = listing.at(tags[t].name);
        EXPECT_EQ(tags[t].expression, l.expression);
        EXPECT_EQ(tags[t].keyLength, l.keyLength);
        EXPECT_EQ(tags[t].unique, l.unique);
        EXPECT_EQ(counts[t], l.total) << tags[t].name;

        CdxCursor c = index->cursor(tags[t].name);
        std::vector<CdxEntry> head;
        for (bool ok = c.first(); ok && head.size() < l.first.size(); ok = c.next())
            head.push_back({c.key(), c.recno()});
        expectSame(head, l.first, tags[t].name + " first");
        std::vector<CdxEntry> tail;
        // Walking backwards meets the keys in reverse, so each goes in at the front and tail ends
        // up in index order like the listing.
        for (bool ok = c.last(); ok && tail.size() < l.last.size(); ok = c.prev())
            tail.insert(tail.begin(), {c.key(), c.recno()});
        expectSame(tail, l.last, tags[t].name + " last");

        for (const auto& e : l.first) {
            ASSERT_TRUE(c.seekEntry(e.key, e.recno)) << tags[t].name;
            // A seek by key alone may rest on another record with an equal key, so only the key is
            // compared afterwards; the seekEntry above checks the exact pair.
            ASSERT_TRUE(c.seek(e.key));
            EXPECT_EQ(c.key(), e.key);
        }
    }
}

}  // namespace

class CdxGolden : public ::testing::Test {
  protected:
    void SetUp() override { SKIP_WITHOUT_SHARED_FIXTURES("cdx-golden"); }
};

TEST_F(CdxGolden, SmallReadsEveryTagExactly) { checkAgainstListing("SMALL", smallKinds); }

TEST_F(CdxGolden, BigReadsDeepTreesAndTheUniqueTag) { checkAgainstListing("BIG", {}); }

TEST_F(CdxGolden, NumberAndDateKeysMatchTheLibrary) {
    // A positive double has its sign bit flipped and is stored high byte first: 1.2 is
    // 3FF3333333333333 and becomes BFF3333333333333. A negative one has all its bits inverted:
    // -0.01 is BF847AE147AE147B and becomes 407B851EB851EB84.
    EXPECT_EQ(numberKey(1.2), fromHex("BFF3333333333333"));
    EXPECT_EQ(numberKey(-0.01), fromHex("407B851EB851EB84"));
    EXPECT_EQ(numberKey(*Decimal::parse("-350.75")), fromHex("3F8A13FFFFFFFFFF"));
    EXPECT_EQ(numberKey(Decimal(0)), fromHex("8000000000000000"));
    // Negative zero has its sign bit set, so inverting it like other negatives would give
    // 7FFFFFFFFFFFFFFF, a second key for the same value.
    EXPECT_EQ(numberKey(-0.0), numberKey(0.0));
    // An empty date shares the key of the number zero, and a real date is keyed as its Julian day
    // number.
    EXPECT_EQ(dateKey(Date()), fromHex("8000000000000000"));
    EXPECT_EQ(dateKey(Date::fromJulian(2460325)), fromHex("C142C55280000000"));
    for (const char* hex : {"C23CBE991A14570A", "3F07960028F5C28E", "C1426CD680000000"})
        EXPECT_EQ(numberKey(numberFromKey(fromHex(hex))), fromHex(hex));
    EXPECT_EQ(numberFromKey(fromHex("C1426CD680000000")), 2415021.0);
    // Keys are compared as byte strings, so their byte order has to match numeric order. Inverting
    // the negatives puts the larger magnitude first, and the sign bit puts them all below zero.
    EXPECT_LT(numberKey(-99999.99), numberKey(-0.01));
    EXPECT_LT(numberKey(0.0), numberKey(1e-9));
}

// The same rows through our writer give byte for byte the library's leaf pages
// (record number, duplicate and trailing counts, masks, free space, key bytes),
// the same tag header fields and the same tag directory leaf.
TEST_F(CdxGolden, OurLeavesAreTheLibrarysLeaves) {
    const std::string golden = kGolden + "SMALL.CDX";
    auto theirs = CdxIndex::open(golden, smallKinds);
    const std::string ours = (folderUntilExit() / "SMALL.CDX").string();
    auto index = CdxIndex::create(ours);
    for (const CdxTagSpec& spec : theirs->tags()) {
        index->addTag(spec);
        // The writer is fed the entries as our reader walks them in the library's file, so both
        // files hold the same keys and record numbers. The tag must be added before its order is
        // built.
        index->bulkBuild(spec.name, walk(*theirs, spec.name));
    }
    auto reopened = CdxIndex::open(ours, smallKinds);
    // The first four bytes of the file's first page give the offset of the tag directory's leaf,
    // which each file may place elsewhere.
    const std::string gdir = page(golden, 0), odir = page(ours, 0);
    // The directory leaves differ only where the tag headers were placed.
    EXPECT_EQ(withoutRecnos(page(golden, le32(gdir, 0))), withoutRecnos(page(ours, le32(odir, 0))))
        << "tag directory leaf";
    auto gTags = readListing(kGolden + "SMALL.TXT");
    for (const CdxTagSpec& spec : theirs->tags()) {
        EXPECT_EQ(walk(*reopened, spec.name).size(), gTags[spec.name].total);
    }
    // Tag headers and root leaves, found through each file's own directory.
    std::vector<uint32_t> gHeads = dirHeads(page(golden, le32(gdir, 0)));
    std::vector<uint32_t> oHeads = dirHeads(page(ours, le32(odir, 0)));
    ASSERT_EQ(gHeads.size(), oHeads.size());
    for (std::size_t i = 0; i < gHeads.size(); ++i) {
        // A tag header spans two 512-byte pages, hence 1024. Its first four bytes point to the
        // root page and may differ between the files, so only bytes 12 to 15 and 500 to 1023 are
        // compared.
        std::string gh = page(golden, gHeads[i], 1024), oh = page(ours, oHeads[i], 1024);
        EXPECT_EQ(gh.substr(12, 4), oh.substr(12, 4))
            << "key length, options, signature of tag " << i;
        EXPECT_EQ(gh.substr(500, 524), oh.substr(500, 524)) << "expression pool of tag " << i;
        EXPECT_EQ(page(golden, le32(gh, 0)), page(ours, le32(oh, 0))) << "root leaf of tag " << i;
    }
}

// Every entry of BIG's two orders against the keys computed from its table: all
// 50,000 rows in CCKEY, the first row of each key in the unique REGKEY. Our writer,
// given the same rows, produces files that read back to the same orders.
TEST_F(CdxGolden, BigOrdersAreTheTableSortedByTheirKeys) {
    std::ifstream dbf(kGolden + "BIG.DBF", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(dbf)), std::istreambuf_iterator<char>());
    // Row r starts at 193 + r * 43, so the data must reach at least 2,150,193 bytes. Byte 0 of
    // each record is the deletion flag, which is why the fields cut out below start at byte 1.
    const std::size_t headerLen = 193, recordLen = 43, rows = 50000;
    ASSERT_GE(data.size(), headerLen + rows * recordLen);
    std::vector<CdxEntry> cc, reg;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::string rec = data.substr(headerLen + r * recordLen, recordLen);
        const std::string key1 = rec.substr(1, 4), key2 = rec.substr(5, 5),
                          key3 = rec.substr(10, 3), c = rec.substr(13, 15);
        // Record numbers start at 1 while r starts at 0. This key puts the 15-byte field ahead of
        // the 12 bytes that make up the other order's whole key.
        cc.push_back({c + key1 + key2 + key3, static_cast<uint32_t>(r + 1)});
        reg.push_back({key1 + key2 + key3, static_cast<uint32_t>(r + 1)});
    }
    auto sorted = [](std::vector<CdxEntry> v, bool unique) {
        // Rows arrive in record order and a stable sort keeps that order among equal keys. The
        // unique pass then keeps the first of each run, which is the lowest record number.
        std::stable_sort(v.begin(), v.end(),
                         [](const CdxEntry& a, const CdxEntry& b) { return a.key < b.key; });
        if (unique)
            v.erase(
                std::unique(v.begin(), v.end(),
                            [](const CdxEntry& a, const CdxEntry& b) { return a.key == b.key; }),
                v.end());
        return v;
    };
    auto golden = CdxIndex::open(kGolden + "BIG.CDX");
    expectSame(walk(*golden, "CCKEY"), sorted(cc, false), "CCKEY");
    expectSame(walk(*golden, "REGKEY"), sorted(reg, true), "REGKEY");

    const std::string ours = (folderUntilExit() / "BIG.CDX").string();
    {
        auto index = CdxIndex::create(ours);
        for (const CdxTagSpec& spec : golden->tags()) index->addTag(spec);
        EXPECT_EQ(index->bulkBuild("CCKEY", cc), 0u);
        // bulkBuild returns how many entries it left out. The table has 49,845 distinct keys here,
        // so 155 of the 50,000 rows are dropped; CCKEY, not being unique, drops none.
        EXPECT_EQ(index->bulkBuild("REGKEY", reg), rows - 49845);
    }
    // The writing handle is gone by the end of the block above, so this one reads the orders back
    // from the file.
    auto back = CdxIndex::open(ours);
    EXPECT_EQ(back->verify(), golden->verify());
    expectSame(walk(*back, "CCKEY"), walk(*golden, "CCKEY"), "our CCKEY");
    expectSame(walk(*back, "REGKEY"), walk(*golden, "REGKEY"), "our REGKEY");
}
