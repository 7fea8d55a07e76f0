// The index page cache: least recently used pages go first, pages with
// changes not yet written stay, and pages a walk has stepped off do not fill it.
#include "platform/data/cdx_cache.h"

#include <gtest/gtest.h>

namespace corvenzia::cdx {
namespace {

Node page(uint32_t offset, bool dirty = false) {
    Node n;
    n.offset = offset;
    n.dirty = dirty;
    return n;
}

TEST(NodeCache, WalkStepsOffPagesAndKeepsOnlyTheLastFew) {
    NodeCache cache(80);  // a walk past an eighth of it, 10 pages, keeps only the last few
    cache.put(pageKey(1, 0), page(0));  // a page reached by a seek, e.g. the root
    for (uint32_t p = 1; p <= 500; ++p) {
        cache.put(pageKey(1, p * 512), page(p * 512));
        if (p > 1) cache.demote(pageKey(1, (p - 1) * 512));
        cache.trim();
    }
    EXPECT_LE(cache.size(), 10u);
    EXPECT_NE(cache.find(pageKey(1, 0)), nullptr);          // the seek's page stays
    EXPECT_NE(cache.find(pageKey(1, 500 * 512)), nullptr);  // the walk's current page
    EXPECT_NE(cache.find(pageKey(1, 499 * 512)), nullptr);  // the one just left
    EXPECT_EQ(cache.find(pageKey(1, 2 * 512)), nullptr);
}

TEST(NodeCache, SmallIndexWalkedStaysWhole) {
    NodeCache cache(8192);
    for (uint32_t p = 1; p <= 100; ++p) {
        cache.put(pageKey(1, p * 512), page(p * 512));
        if (p > 1) cache.demote(pageKey(1, (p - 1) * 512));
        cache.trim();
    }
    EXPECT_EQ(cache.size(), 100u);  // walked again from memory
}

TEST(NodeCache, PassedPageUsedAgainIsAnOrdinaryPage) {
    NodeCache cache(1000);
    cache.put(pageKey(1, 512), page(512));
    cache.demote(pageKey(1, 512));
    ASSERT_NE(cache.find(pageKey(1, 512)), nullptr);  // read again: no longer passed
    for (uint32_t p = 2; p <= 20; ++p) {
        cache.put(pageKey(1, p * 512), page(p * 512));
        cache.demote(pageKey(1, p * 512));
        cache.trim();
    }
    EXPECT_NE(cache.find(pageKey(1, 512)), nullptr);
}

TEST(NodeCache, PassedPageWithChangesIsNeverDropped) {
    NodeCache cache(1000);
    cache.put(pageKey(1, 512), page(512, true));
    cache.demote(pageKey(1, 512));
    for (uint32_t p = 2; p <= 20; ++p) {
        cache.put(pageKey(1, p * 512), page(p * 512));
        cache.demote(pageKey(1, p * 512));
        cache.trim();
    }
    Node* n = cache.find(pageKey(1, 512));
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->dirty);
}

TEST(NodeCache, SeeksFillItToItsCapacityLeastRecentlyUsedFirstOut) {
    NodeCache cache(8);
    for (uint32_t p = 1; p <= 8; ++p) cache.put(pageKey(1, p * 512), page(p * 512));
    ASSERT_NE(cache.find(pageKey(1, 512)), nullptr);  // the first page used again
    for (uint32_t p = 9; p <= 12; ++p) {
        cache.put(pageKey(1, p * 512), page(p * 512));
        cache.trim();
    }
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_NE(cache.find(pageKey(1, 512)), nullptr);
    EXPECT_EQ(cache.find(pageKey(1, 2 * 512)), nullptr);
}

// Seeks over an index larger than the cache: the pages every seek passes
// (the root and the level below) stay however many leaves go through, and
// the cache stays near its capacity though found pages are only marked.
TEST(NodeCache, PagesEverySeekPassesStayWhileLeavesGoThrough) {
    NodeCache cache(64);
    const uint64_t root = pageKey(1, 512);
    cache.put(root, page(512));
    for (uint32_t p = 2; p <= 5; ++p) cache.put(pageKey(1, p * 512), page(p * 512));
    for (uint32_t leaf = 6; leaf < 2000; ++leaf) {
        ASSERT_NE(cache.find(root), nullptr) << leaf;
        ASSERT_NE(cache.find(pageKey(1, (2 + leaf % 4) * 512)), nullptr) << leaf;
        if (leaf % 3 == 0) cache.find(pageKey(1, (leaf - 2) * 512));  // a leaf sought again soon
        cache.put(pageKey(1, leaf * 512), page(leaf * 512));
        cache.trim();
        ASSERT_LE(cache.size(), 64u + 16u);
    }
    EXPECT_EQ(cache.find(pageKey(1, 6 * 512)), nullptr);  // long gone
}

}  // namespace
}  // namespace corvenzia::cdx
