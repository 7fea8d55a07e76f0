// Decoded pages of an index, least recently used first out. A page is cached
// under its order as well as its offset: in a damaged file two orders may name
// one page, and each must read it with its own key length. Entries are stable
// in memory: nothing is evicted in the middle of an operation, only by trim()
// once the operation's pages are written.
//
// Scan resistance: a leaf a cursor has stepped off goes to the cold end. While
// the cache holds few pages they all stay (a small index is walked again from
// memory); past an eighth of its capacity only the last few pages stepped off
// stay past the next trim. An ordered walk over a long index so keeps that
// much, however long the index, instead of filling the cache with pages it
// will not read again; pages reached by seeks keep their places as before.
#pragma once

#include <cstdint>
#include <iterator>
#include <list>
#include <unordered_map>

#include "platform/data/cdx_page.h"

namespace corvenzia::cdx {

// The cache key: the order's header offset (0: the tag directory) and the page.
inline uint64_t pageKey(uint32_t tagHeader, uint32_t offset) {
    return (uint64_t(tagHeader) << 32) | offset;
}

class NodeCache {
  public:
    explicit NodeCache(std::size_t capacity) : capacity_(capacity), passedBegin_(lru_.end()) {}
    NodeCache(const NodeCache&) = delete;
    NodeCache& operator=(const NodeCache&) = delete;

    Node* find(uint64_t key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        unpass(it->second);
        lru_.splice(lru_.begin(), lru_, it->second);
        return &it->second->node;
    }
    // A page a cursor has stepped off: to the cold end, as the newest of the
    // passed pages there, so the oldest of them goes first.
    void demote(uint64_t key) {
        auto it = map_.find(key);
        if (it == map_.end() || it->second->passed) return;
        lru_.splice(passedBegin_, lru_, it->second);
        passedBegin_ = it->second;
        it->second->passed = true;
        ++passed_;
    }
    Node& put(uint64_t key, Node&& n) {
        erase(key);
        lru_.push_front(Entry{key, std::move(n)});
        map_[key] = lru_.begin();
        return lru_.front().node;
    }
    void erase(uint64_t key) {
        auto it = map_.find(key);
        if (it == map_.end()) return;
        unpass(it->second);
        lru_.erase(it->second);
        map_.erase(it);
    }
    void clear() {
        lru_.clear();
        map_.clear();
        passed_ = 0;
        passedBegin_ = lru_.end();
    }
    // Towards the capacity, least recently used first. Pages with changes not
    // yet written stay: met at the end, they go to the front, so each call
    // does a bounded amount of work however many of them wait.
    void trim() {
        dropPassed();
        for (int budget = 16; lru_.size() > capacity_ && budget > 0; --budget) {
            auto last = std::prev(lru_.end());
            if (last->node.dirty) {
                unpass(last);
                lru_.splice(lru_.begin(), lru_, last);
                continue;
            }
            evictLast();
        }
    }
    // Down to the capacity at once; for when no page waits to be written.
    void trimClean() {
        dropPassed();
        while (lru_.size() > capacity_ && !lru_.back().node.dirty) evictLast();
    }
    void setCapacity(std::size_t capacity) { capacity_ = capacity; }
    std::size_t size() const { return lru_.size(); }

  private:
    // Offsets are multiples of the page size and the order sits in the high
    // half: mixed, so that the buckets fill evenly.
    struct Hash {
        std::size_t operator()(uint64_t k) const {
            k ^= k >> 33;
            k *= 0xff51afd7ed558ccdULL;
            k ^= k >> 33;
            return static_cast<std::size_t>(k);
        }
    };
    struct Entry {
        uint64_t key;
        Node node;
        bool passed = false;  // stepped off by a cursor and not used since
    };
    // Passed pages kept: a cursor stepping back over a page boundary or two
    // finds its pages still here.
    static constexpr std::size_t kPassedKept = 4;

    using Place = std::list<Entry>::iterator;
    // Before the entry moves or goes: it is an ordinary page again.
    void unpass(Place e) {
        if (!e->passed) return;
        if (e == passedBegin_) passedBegin_ = std::next(e);
        e->passed = false;
        --passed_;
    }
    void evictLast() {
        unpass(std::prev(lru_.end()));
        map_.erase(lru_.back().key);
        lru_.pop_back();
    }
    // Passed pages lie at the cold end, the oldest last; in a cache past an
    // eighth of its capacity, those beyond the few kept go. One with changes
    // not yet written stays, as an ordinary page.
    void dropPassed() {
        while (passed_ > kPassedKept && lru_.size() > capacity_ / 8 && lru_.back().passed) {
            if (lru_.back().node.dirty) {
                const Place last = std::prev(lru_.end());
                unpass(last);
                lru_.splice(lru_.begin(), lru_, last);
                continue;
            }
            evictLast();
        }
    }

    std::size_t capacity_;
    std::size_t passed_ = 0;
    std::list<Entry> lru_;
    Place passedBegin_;  // the newest passed page, the first of the cold end's run; end() when none
    std::unordered_map<uint64_t, std::list<Entry>::iterator, Hash> map_;
};

}  // namespace corvenzia::cdx
