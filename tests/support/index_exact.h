// Whether an index file holds exactly what its table's rows give, read
// through a fresh handle as another workstation would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/data/cdx_store.h"
#include "platform/data/dd.h"
#include "platform/data/table.h"

namespace corvenzia::testing {

// The index of table `d` holds together, and each order holds the keys the
// rows give in key order, with their record numbers; where `recnosOfUnique`
// is false, a unique key held by several rows may name any of them.
inline void expectIndexExact(const std::filesystem::path& folder, const TableDef& d,
                             bool recnosOfUnique = true) {
    std::unique_ptr<Table> t;
    std::unique_ptr<OrderStore> store;
    try {
        t = Table::open(d, folder, kNoOrders);
        store = indexFiles().open(d, t->dbf(), folder);
        store->verify();
    } catch (const std::exception& e) {
        ADD_FAILURE() << d.name << ": " << e.what();
        return;
    }
    for (size_t i = 0; i < d.orders.size(); ++i) {
        const auto expected = t->expectedEntries(i);
        const auto held = store->all(d.orders[i].tag);
        ASSERT_EQ(held.size(), expected.size()) << d.orders[i].tag;
        for (size_t k = 0; k < held.size(); ++k) {
            ASSERT_EQ(held[k].key, expected[k].key) << d.orders[i].tag << " entry " << k;
            if (recnosOfUnique || !d.orders[i].unique) {
                ASSERT_EQ(held[k].recno, expected[k].recno) << d.orders[i].tag << " entry " << k;
            }
        }
    }
}

inline void expectIndexExact(const std::filesystem::path& folder, const std::string& name) {
    expectIndexExact(folder, *findTable(name));
}

}  // namespace corvenzia::testing
