// Random inserts, removes and updates mirrored against a sorted multiset: after
// every step each order holds exactly the model's entries in the model's order,
// the file reopened from disk passes the full check, and a cursor left standing
// across the changes moves on to the right neighbour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "platform/data/cdx_index.h"
#include "platform/data/index_key.h"
#include "support/temp_folder.h"

using namespace corvenzia;
using corvenzia::testing::folderUntilExit;
namespace fs = std::filesystem;

namespace {

using Model = std::set<std::pair<std::string, uint32_t>>;

struct Order {
    std::string tag;
    bool unique;
    Model model;
};

std::string pad(std::string s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

void expectOrder(CdxIndex& index, const Order& o, bool backwards) {
    CdxCursor c = index.cursor(o.tag);
    if (!backwards) {
        auto it = o.model.begin();
        for (bool ok = c.first(); ok; ok = c.next(), ++it) {
            ASSERT_NE(it, o.model.end()) << o.tag << ": more entries than the model";
            ASSERT_EQ(c.key(), it->first) << o.tag;
            ASSERT_EQ(c.recno(), it->second) << o.tag;
        }
        ASSERT_EQ(it, o.model.end()) << o.tag << ": fewer entries than the model";
    } else {
        auto it = o.model.rbegin();
        for (bool ok = c.last(); ok; ok = c.prev(), ++it) {
            ASSERT_NE(it, o.model.rend()) << o.tag;
            ASSERT_EQ(c.key(), it->first) << o.tag;
            ASSERT_EQ(c.recno(), it->second) << o.tag;
        }
        ASSERT_EQ(it, o.model.rend()) << o.tag;
    }
}

}  // namespace

TEST(CdxRandom, MirrorsAMultisetThroughGrowthAndShrinking) {
    const fs::path file = folderUntilExit() / "R.CDX";
    std::mt19937 rng(20261217);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    auto index = CdxIndex::create(file);
    // A long key with shared prefixes, blanks inside and runs of trailing blanks
    // (interior pages hold ten keys, so the trees get several levels); a number
    // key; a short unique key.
    index->addTag({"LONG", "A+B+C", 40});
    index->addTag({"NUM", "N", 8, false, KeyKind::Numeric});
    index->addTag({"UNQ", "U", 6, true});
    std::vector<Order> orders{{"LONG", false, {}}, {"NUM", false, {}}, {"UNQ", true, {}}};
    auto kinds = [](std::string_view e) {
        return e == "N" ? KeyKind::Numeric : KeyKind::Character;
    };

    const char* heads[] = {"", "A", "AB", "ABC", "B", "B A"};
    const char* tails[] = {"", "X", " X", "XX", "X X"};
    auto randomKey = [&](int o) -> std::string {
        if (o == 0)
            return pad(heads[pick(6)], 5) +
                   pad(std::to_string(rng()).substr(0, static_cast<size_t>(pick(11))), 15) +
                   pad(tails[pick(5)], 20);
        if (o == 1) return numberKey(static_cast<double>(pick(400) - 200) / 8.0);
        return pad(std::to_string(pick(3000)), 6);
    };
    uint32_t nextRec = 1;
    auto newRec = [&]() -> uint32_t {
        ++nextRec;
        // Now and then a record number that needs wider leaf entries.
        return pick(50) == 0 ? nextRec + 70000u * static_cast<uint32_t>(1 + pick(100)) : nextRec;
    };

    // A cursor that stays on LONG while everything changes around it.
    CdxCursor standing = index->cursor("LONG");
    // Grow, shrink until LONG is empty again, grow a little.
    enum { Growing, Shrinking, Regrowing } phase = Growing;
    for (int step = 0; step < 7000; ++step) {
        if (phase == Growing && step == 3000) phase = Shrinking;
        if (phase == Shrinking && orders[0].model.empty()) phase = Regrowing;
        const int grow = phase == Growing ? 85 : phase == Shrinking ? 10 : 60;
        const int o = pick(10) < 6 ? 0 : 1 + pick(2);
        Order& ord = orders[static_cast<size_t>(o)];
        const int roll = pick(100);
        if (ord.model.empty() || roll < grow) {
            std::string key = randomKey(o);
            uint32_t rec = newRec();
            bool dup = ord.unique && std::any_of(ord.model.begin(), ord.model.end(),
                                                 [&](const auto& e) { return e.first == key; });
            if (dup) {
                EXPECT_THROW(index->insert(ord.tag, key, rec), CdxError);
            } else {
                index->insert(ord.tag, key, rec);
                ord.model.insert({key, rec});
            }
        } else {
            auto it = std::next(ord.model.begin(), pick(static_cast<int>(ord.model.size())));
            auto [key, rec] = *it;
            if (roll % 4 == 0) {
                std::string to = randomKey(o);
                bool dup = ord.unique && to != key &&
                           std::any_of(ord.model.begin(), ord.model.end(),
                                       [&](const auto& e) { return e.first == to; });
                if (dup) {
                    EXPECT_THROW(index->update(ord.tag, key, to, rec), CdxError);
                } else {
                    index->update(ord.tag, key, to, rec);
                    ord.model.erase(it);
                    ord.model.insert({to, rec});
                }
            } else {
                ASSERT_TRUE(index->remove(ord.tag, key, rec)) << "step " << step;
                ord.model.erase(it);
                EXPECT_FALSE(index->remove(ord.tag, key, rec));
            }
        }
        ASSERT_NO_FATAL_FAILURE(expectOrder(*index, ord, step % 7 == 0)) << "step " << step;

        // The file as another handle reads it from disk.
        auto reopened = CdxIndex::open(file, kinds);
        auto counts = reopened->verify();
        for (std::size_t t = 0; t < orders.size(); ++t)
            ASSERT_EQ(counts[t], orders[t].model.size()) << "step " << step;
        if (step % 250 == 0) {
            for (const Order& each : orders)
                ASSERT_NO_FATAL_FAILURE(expectOrder(*reopened, each, false));
        }

        // The standing cursor moves to the model's successor of where it stood.
        const Model& m = orders[0].model;
        if (standing.valid()) {
            auto succ = m.upper_bound({standing.key(), standing.recno()});
            bool moved = standing.next();
            ASSERT_EQ(moved, succ != m.end()) << "step " << step;
            if (moved) {
                ASSERT_EQ(standing.key(), succ->first);
                ASSERT_EQ(standing.recno(), succ->second);
            }
        }
        if (!standing.valid() && !m.empty()) {
            auto at = std::next(m.begin(), pick(static_cast<int>(m.size())));
            ASSERT_TRUE(standing.seekEntry(at->first, at->second));
        }
    }
    EXPECT_EQ(phase, Regrowing);
    for (const Order& each : orders)
        ASSERT_NO_FATAL_FAILURE(expectOrder(*CdxIndex::open(file, kinds), each, true));
}

// Batches as under a table's file lock, with bounds small enough that the
// waiting keys go in, and changed pages go out, in the middle of a batch
// (also from a read, where a hook stands for the lock a table takes before
// writing): within the batch every read sees every change at once (a cursor
// left standing moves on to the right neighbour), the file read by another
// handle is a sound tree throughout, and after the batch it holds exactly
// the model.
TEST(CdxRandom, ABatchSeesItsOwnChangesAndLeavesTheFileWhole) {
    const fs::path file = folderUntilExit() / "B.CDX";
    std::mt19937 rng(20261218);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto index = CdxIndex::create(file);
    index->addTag({"LONG", "A+B", 24});
    index->addTag({"UNQ", "U", 6, true});
    std::vector<Order> orders{{"LONG", false, {}}, {"UNQ", true, {}}};
    auto randomKey = [&](const Order& o) {
        return o.unique ? pad(std::to_string(pick(3000)), 6)
                        : pad(std::string(1, static_cast<char>('A' + pick(4))) + " " +
                                  std::to_string(pick(4000)),
                              24);
    };
    uint32_t nextRec = 0;
    CdxCursor standing = index->cursor("LONG");
    for (int batch = 0; batch < 12; ++batch) {
        index->setBeforeWrite(batch % 2 ? std::function<void()>([] {}) : nullptr);
        index->deferWrites(6, 600);
        for (int step = 0; step < 300; ++step) {
            Order& o = orders[pick(10) < 8 ? 0 : 1];
            // Inserts only at first, so that many keys wait.
            if (o.model.empty() || step < 100 || pick(100) < 75) {
                const std::string key = randomKey(o);
                const uint32_t rec = ++nextRec;
                const bool dup =
                    o.unique && std::any_of(o.model.begin(), o.model.end(),
                                            [&](const auto& e) { return e.first == key; });
                // Now and then a cursor stands just before where the key goes.
                auto before = o.model.lower_bound({key, rec});
                CdxCursor near = index->cursor(o.tag);
                const bool watch =
                    step >= 100 && pick(5) == 0 && before != o.model.begin() &&
                    near.seekEntry(std::prev(before)->first, std::prev(before)->second);
                if (dup) {
                    EXPECT_THROW(index->insert(o.tag, key, rec), CdxError);
                } else {
                    index->insert(o.tag, key, rec);
                    o.model.insert({key, rec});
                    if (watch) {
                        ASSERT_TRUE(near.next());
                        ASSERT_EQ(near.key(), key);
                        ASSERT_EQ(near.recno(), rec);
                    }
                }
            } else {
                auto it = std::next(o.model.begin(), pick(static_cast<int>(o.model.size())));
                const auto [key, rec] = *it;
                const std::string to = randomKey(o);
                if (pick(2) == 0 &&
                    !(o.unique && std::any_of(o.model.begin(), o.model.end(),
                                              [&](const auto& e) { return e.first == to; }))) {
                    index->update(o.tag, key, to, rec);
                    o.model.erase(it);
                    o.model.insert({to, rec});
                } else {
                    ASSERT_TRUE(index->remove(o.tag, key, rec)) << "batch " << batch;
                    o.model.erase(it);
                }
            }
            if (step % 60 == 59) {
                ASSERT_NO_FATAL_FAILURE(expectOrder(*index, o, step % 120 == 119)) << batch;
            }
            const Model& m = orders[0].model;
            if (step % 25 != 24) continue;
            if (standing.valid()) {
                auto succ = m.upper_bound({standing.key(), standing.recno()});
                ASSERT_EQ(standing.next(), succ != m.end()) << "batch " << batch;
                if (succ != m.end()) {
                    ASSERT_EQ(standing.recno(), succ->second);
                }
            } else if (!m.empty()) {
                auto at = std::next(m.begin(), pick(static_cast<int>(m.size())));
                ASSERT_TRUE(standing.seekEntry(at->first, at->second));
            }
        }
        CdxIndex::open(file)->verify();
        index->flushDeferred();
        auto reopened = CdxIndex::open(file);
        reopened->verify();
        for (const Order& o : orders) ASSERT_NO_FATAL_FAILURE(expectOrder(*reopened, o, false));
    }
}
