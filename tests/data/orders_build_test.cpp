// Building every order at once from a scan of the file gives what the rows
// give one by one: for a unique order, per key the first live row, else the
// first row; every row for the others.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "data/data_folder.h"
#include "platform/data/table.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

// The chart of accounts of the folder, its orders built afresh from its rows.
std::unique_ptr<Table> rebuiltPiano(DataFolder& f) {
    const TableDef& def = *findTable("PIANO");
    auto t = Table::open(
        def, f.path(),
        [](const TableDef&, DbfFile&, const std::filesystem::path&) {
            return std::unique_ptr<OrderStore>();
        },
        true);
    t->attachOrders(indexFiles().create(def, t->dbf(), f.path()));
    t->rebuildOrders();
    return t;
}

}  // namespace

TEST(OrdersBuild, AllOrdersAtOnceHoldWhatTheRowsGive) {
    DataFolder f;
    {  // written behind the index's back: repeated codes, some rows deleted
        auto raw = DbfFile::open(f.path() / "PIANO.DBF");
        const struct {
            const char* conto;
            bool deleted;
        } rows[] = {{"2000", true}, {"1000", false}, {"2000", false}, {"1000", false},
                    {"3000", true}, {"3000", true},  {"", false},     {"0500", false}};
        for (const auto& r : rows) {
            ASSERT_TRUE(raw->appendBlank());
            raw->put("CONTO", Value(r.conto));
            if (r.deleted) raw->setDeleted(true);
            raw->unlockRecords();
        }
    }
    const TableDef& def = *findTable("PIANO");
    auto t = rebuiltPiano(f);
    for (size_t i = 0; i < def.orders.size(); ++i) {
        const auto want = t->expectedEntries(i);
        const auto held = t->orders()->all(def.orders[i].tag);
        ASSERT_EQ(held.size(), want.size());
        for (size_t k = 0; k < held.size(); ++k) {
            EXPECT_EQ(held[k].key, want[k].key);
            EXPECT_EQ(held[k].recno, want[k].recno) << held[k].key;
        }
    }
    // 1000 by its first row, 2000 by its live one, 3000 by its first deleted one.
    std::vector<uint32_t> recnos;
    for (const auto& e : t->orders()->all(def.orders[0].tag)) recnos.push_back(e.recno);
    EXPECT_EQ(recnos, (std::vector<uint32_t>{7, 8, 2, 3, 5}));
}

// Thousands of rows, codes repeated many times over and a third of the rows
// deleted: the unique order takes, per code, the first live row or else the
// first row, as a plain reading of the rows finds them.
TEST(OrdersBuild, AUniqueOrderOfManyRepeatedKeysTakesTheRowTheRowsName) {
    DataFolder f;
    std::map<std::string, std::pair<uint32_t, bool>> model;  // code -> (row, live)
    {
        auto raw = DbfFile::open(f.path() / "PIANO.DBF");
        std::mt19937 rng(7);
        for (uint32_t r = 1; r <= 5000; ++r) {
            const std::string code = std::to_string(1000 + rng() % 700);
            const bool deleted = rng() % 3 == 0;
            ASSERT_TRUE(raw->appendBlank());
            raw->put("CONTO", Value(code));
            if (deleted) raw->setDeleted(true);
            raw->unlockRecords();
            auto [it, fresh] = model.try_emplace(code, r, !deleted);
            if (!fresh && !deleted && !it->second.second) it->second = {r, true};
        }
    }
    const TableDef& def = *findTable("PIANO");
    auto t = rebuiltPiano(f);
    const auto held = t->orders()->all(def.orders[0].tag);
    ASSERT_EQ(held.size(), model.size());
    auto want = model.begin();
    for (const auto& e : held) {
        EXPECT_EQ(e.key.substr(0, want->first.size()), want->first);
        EXPECT_EQ(e.recno, want->second.first) << want->first;
        ++want;
    }
}
