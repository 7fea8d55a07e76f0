// The index orders of BUDGET (two orders whose keys repeat) and PIANO (one
// unique order) walk exactly the live rows in the sort of their keys after
// random appends, key changes and deletes, forwards and backwards; in PIANO a
// code that only deleted rows hold can be given to a live row again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

std::string pad(const std::string& s, size_t w) { return (s + std::string(w, ' ')).substr(0, w); }

using Fields = std::map<std::string, std::string>;
using KeyOf = std::function<std::string(const Fields&)>;

struct Model {
    std::map<long, Fields> rows;
    std::map<long, bool> deleted;

    std::vector<long> sorted(const KeyOf& key) const {
        std::vector<std::pair<std::string, long>> v;
        for (const auto& [rec, f] : rows)
            if (!deleted.at(rec)) v.push_back({key(f), rec});
        std::sort(v.begin(), v.end());
        std::vector<long> out;
        for (const auto& p : v) out.push_back(p.second);
        return out;
    }
};

void put(const Fields& f) {
    for (const auto& [name, value] : f) FIELDPUT(name, value);
}

std::vector<long> walk(int order, bool backwards) {
    return corvenzia::testing::walkRecnos(order, backwards);
}

// Runs `steps` random operations on `table`, checking every order now and then.
// `make` gives new field values; `allowed` says whether a row may take them.
void exercise(const std::string& table, const std::map<int, KeyOf>& orders,
              const std::function<Fields(std::mt19937&)>& make,
              const std::function<bool(const Model&, const Fields&, long)>& allowed) {
    OpenTableList l;
    ASSERT_TRUE(DFUSE(table, Value(), l));
    std::mt19937 g(7);
    Model m;
    for (int step = 0; step < 300; ++step) {
        const int op = static_cast<int>(g() % 10);
        Fields f = make(g);
        if (op < 5 || m.rows.empty()) {
            if (!allowed(m, f, 0)) continue;
            ASSERT_TRUE(DFNET("app"));
            put(f);
            m.rows[RECNO()] = f;
            m.deleted[RECNO()] = false;
            DFNET("unl");
        } else {
            auto it = m.rows.begin();
            std::advance(it, static_cast<long>(g() % m.rows.size()));
            if (m.deleted[it->first]) continue;
            ORDSETFOCUS(0);
            DBGOTO(it->first);
            ASSERT_TRUE(DFNET("rec"));
            if (op < 8) {
                if (allowed(m, f, it->first)) {
                    put(f);
                    it->second = f;
                }
            } else {
                DBDELETE();
                m.deleted[it->first] = true;
            }
            DFNET("unl");
        }
        if (step % 30 == 29)
            for (const auto& [order, key] : orders) {
                const auto want = m.sorted(key);
                ASSERT_EQ(walk(order, false), want)
                    << table << " order " << order << " step " << step;
                ASSERT_EQ(walk(order, true), want)
                    << table << " order " << order << " step " << step;
            }
    }
    DFCLOSE(l);
}

}  // namespace

TEST(OrdersRandomWalk, BudgetOrdersWithRepeatedKeysFollowTheirSort) {
    DataFolder f;
    auto pick = [](std::mt19937& g, std::vector<std::string> v) { return v[g() % v.size()]; };
    exercise(
        "BUDGET",
        {{1,
          [](const Fields& r) {
              return pad(r.at("BUD_CENCOS"), 15) + pad(r.at("BUD_TIPO"), 1) +
                     pad(r.at("BUD_GRUPPO"), 5) + pad(r.at("BUD_ANNO"), 4);
          }},
         {2,
          [](const Fields& r) {
              return pad(r.at("BUD_TIPO"), 1) + pad(r.at("BUD_GRUPPO"), 5) +
                     pad(r.at("BUD_CENCOS"), 15) + pad(r.at("BUD_ANNO"), 4);
          }}},
        [&](std::mt19937& g) {
            return Fields{{"BUD_CENCOS", pick(g, {"", "A", "A B", "AMM", "PROD"})},
                          {"BUD_TIPO", pick(g, {"R", "S"})},
                          {"BUD_GRUPPO", pick(g, {"G1", "G10", "PERS"})},
                          {"BUD_ANNO", pick(g, {"2025", "2026"})}};
        },
        [](const Model&, const Fields&, long) { return true; });
    // The index file on disk is in step with the table: nothing to rebuild.
    EXPECT_TRUE(checkIndexes(f.path(), false).rebuilt.empty());
}

TEST(OrdersRandomWalk, AccountCodesStayUniqueAmongLiveRowsAndFreeOnceDeleted) {
    DataFolder f;
    const KeyOf code = [](const Fields& r) { return pad(r.at("CONTO"), 10); };
    exercise(
        "PIANO", {{1, code}},
        [](std::mt19937& g) {
            static const char* const codes[] = {"1000", "1000A", "100", "2000", "A1", "A1 B", "Z"};
            return Fields{{"CONTO", codes[g() % std::size(codes)]}};
        },
        [&](const Model& m, const Fields& wanted, long self) {
            for (const auto& [rec, r] : m.rows)
                if (rec != self && !m.deleted.at(rec) && code(r) == code(wanted)) return false;
            return true;
        });
    EXPECT_TRUE(checkIndexes(f.path(), false).rebuilt.empty());
}
