// Damage the start-up check must find by itself, even in an index whose
// stamp says it is in step with its table: each case is found and mended at
// the next start, and the index then holds together and holds exactly the
// keys of the rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "data/data_folder.h"
#include "platform/data/cdx_format.h"
#include "platform/data/cdx_index.h"
#include "platform/data/cdx_page.h"
#include "platform/data/le_bytes.h"
#include "platform/data/table.h"
#include "platform/runtime/functions.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;
namespace fs = std::filesystem;

namespace {

// The result is cut to what was really read, so a read near the end of the file gives a shorter
// string, and one past the end an empty one. Callers that index into it need an offset inside the
// file.
std::string readBytes(const fs::path& p, uint64_t at, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(at));
    std::string s(n, '\0');
    in.read(s.data(), static_cast<std::streamsize>(n));
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

// Opening with both in and out keeps the existing content: bytes are overwritten in place, and a
// write running past the end lengthens the file. With out alone the file would be emptied first.
void writeBytes(const fs::path& p, uint64_t at, const std::string& bytes) {
    std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t u32(const fs::path& p, uint64_t at) {
    const std::string b = readBytes(p, at, 4);
    return bytes::le32(reinterpret_cast<const uint8_t*>(b.data()));
}

// The header of the tag whose key expression is `expression`.
uint32_t tagHeader(const fs::path& cdx, const std::string& expression) {
    // An expression is looked for at the start of each page from the third on, and the tag's
    // header is the page before it: a match at 2 * kPage returns kPage. The closing zero byte is
    // compared too, so an expression that merely begins a longer one does not match.
    for (uint32_t at = 2 * cdx::kPage; at < fs::file_size(cdx); at += cdx::kPage)
        if (readBytes(cdx, at, expression.size() + 1) == expression + '\0') return at - cdx::kPage;
    ADD_FAILURE() << "no tag of expression " << expression;
    return 0;
}

// Flips bits of the byte at `at`.
void flip(const fs::path& p, uint64_t at, uint8_t bits) {
    // Exclusive or changes the chosen bits whatever they were, so the byte always differs
    // afterwards; a flag that was clear becomes set, and the reverse.
    std::string b = readBytes(p, at, 1);
    b[0] = static_cast<char>(b[0] ^ bits);
    writeBytes(p, at, b);
}

// The DBF's length the header gives: header, rows, end mark.
uint64_t lengthOfRows(const fs::path& dbf) {
    // Twelve bytes reach through the row count at 4, the header length at 8 and the row length at
    // 10. A header of 100 bytes with 3 rows of 50 gives 100 + 150 + 1 = 251. The count is widened
    // before multiplying so that large tables do not overflow.
    const std::string h = readBytes(dbf, 0, 12);
    const auto* b = reinterpret_cast<const uint8_t*>(h.data());
    return bytes::le16(b + 8) + uint64_t(bytes::le32(b + 4)) * bytes::le16(b + 10) + 1;
}

void addRows(int rows) {
    OpenTableList l;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
    for (int i = 1; i <= rows; ++i) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("REG_ANNO", "2026");
        FIELDPUT("REG_NUMERO", STRZERO(Decimal(i), 5));
        FIELDPUT("DET_RIGA", "001");
        FIELDPUT("DET_TIPO", "S");
        // The remainders make values repeat while REG_NUMERO stays unique: rows 1 and 78 both get
        // C1 and A1, so 300 rows hold many equal values in these two fields.
        FIELDPUT("DET_CENCOS", "C" + std::to_string(i % 7));
        FIELDPUT("DET_CONTO", "A" + std::to_string(i % 11));
        DFNET("unl");
    }
    DFCLOSE(l);
}

}  // namespace

TEST(StartCheckDamage, EachDamageIsFoundAndMendedAtTheNextStart) {
    struct Case {
        const char* name;
        // Damages the files of DETTAGLI in `folder`.
        std::function<void(const fs::path& dbf, const fs::path& cdx)> damage;
        bool indexRebuilt;  // else the table's file is mended
    };
    const TableDef& def = *findTable("DETTAGLI");
    const Case cases[] = {
        {"the free space of the tag directory's leaf",
         [](const fs::path&, const fs::path& cdx) {
             flip(cdx, u32(cdx, cdx::header::kRoot) + cdx::node::kFreeSpace, 0x10);
         },
         true},
        {"the record-number mask of the tag directory's leaf",
         [](const fs::path&, const fs::path& cdx) {
             flip(cdx, u32(cdx, cdx::header::kRoot) + cdx::node::kRecordMask, 0x01);
         },
         true},
        {"an order's FOR-clause flag set",
         [&def](const fs::path&, const fs::path& cdx) {
             // The header is found through the third order's key expression, without going through
             // the tag directory.
             flip(cdx, tagHeader(cdx, def.orders[2].key.text()) + cdx::header::kOptions,
                  cdx::kOptFor);
         },
         true},
        {"two orders of the same name in the tag directory",
         [](const fs::path&, const fs::path& cdx) {
             const uint32_t root = u32(cdx, cdx::header::kRoot);
             std::string page = readBytes(cdx, root, cdx::kPage);
             cdx::Node n;
             cdx::decode(reinterpret_cast<const uint8_t*>(page.data()), root, cdx::kTagNameLength,
                         ' ', fs::file_size(cdx), n);
             // Key 2 is overwritten below, so the leaf must hold at least three keys, counted from
             // 0.
             ASSERT_GE(n.size(), 3);
             const std::string first(n.key(1));
             // Keys lie end to end at a fixed width, so key 2 starts at twice that width.
             // Replacing the same number of bytes leaves the other keys where they were.
             n.keys.replace(2 * cdx::kTagNameLength, cdx::kTagNameLength, first);
             cdx::encode(n, reinterpret_cast<uint8_t*>(page.data()));
             writeBytes(cdx, root, page);
         },
         true},
        {"the table's structural-index flag cleared",
         [](const fs::path& dbf, const fs::path&) { flip(dbf, 28, 0x01); }, false},
        {"bytes of a stopped append after the last row",
         [](const fs::path& dbf, const fs::path&) {
             // The write starts on the end mark itself, the last byte counted by lengthOfRows. Its
             // 65 bytes therefore leave the file 64 longer than the header says, while the row
             // count stays unchanged.
             writeBytes(dbf, lengthOfRows(dbf) - 1, " 2026" + std::string(60, 'X'));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder f;
        const fs::path dbf = f.path() / "DETTAGLI.DBF", cdx = f.path() / "DETTAGLI.CDX";
        addRows(300);
        // The stamp must be there before the damage, or the rebuild could be due to a missing
        // stamp and not to the damage.
        ASSERT_TRUE(CdxIndex::open(cdx)->stamp().present);
        c.damage(dbf, cdx);
        if (c.indexRebuilt) {
            // This proves that the damage can be detected at all before the start-up check is
            // asked to find it. Either call may be the one that throws, depending on the case.
            EXPECT_THROW(
                {
                    auto ix = CdxIndex::open(cdx);
                    ix->checkHeaders();
                    ix->verify();
                },
                CdxError);
        }

        const IndexCheck start = checkIndexes(f.path(), IndexCheckMode::Quick);
        ASSERT_TRUE(start.done);
        // The front message is read only when the expectation fails, that is when the list has
        // one.
        EXPECT_TRUE(start.messages.empty()) << start.messages.front();
        const auto& named = c.indexRebuilt ? start.rebuilt : start.mended;
        EXPECT_NE(std::find(named.begin(), named.end(), "DETTAGLI"), named.end())
            << "not found at start";

        auto ix = CdxIndex::open(cdx);
        ix->checkHeaders();
        // One result per order of the dictionary shows that no tag was lost or added in the
        // rebuild.
        EXPECT_EQ(ix->verify().size(), def.orders.size());
        EXPECT_EQ(readBytes(dbf, 28, 1)[0] & 0x01, 0x01);
        // Together with the next check this shows that leftover bytes are gone and the end mark
        // again follows the last row.
        EXPECT_EQ(fs::file_size(dbf), lengthOfRows(dbf));
        EXPECT_EQ(readBytes(dbf, lengthOfRows(dbf) - 1, 1), "\x1A");
        corvenzia::testing::expectIndexExact(f.path(), "DETTAGLI");
        // Nothing is left for the start after.
        const IndexCheck next = checkIndexes(f.path(), IndexCheckMode::Quick);
        EXPECT_TRUE(next.rebuilt.empty() && next.mended.empty());
    }
}
