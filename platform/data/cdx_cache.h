// Decoded pages of an index, least recently used first out. A page is cached
// under its order as well as its offset: in a damaged file two orders may name
// one page, and each must read it with its own key length. Entries are stable
// in memory: nothing is evicted in the middle of an operation, only by trim()
// once the operation's pages are written.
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
    explicit NodeCache(std::size_t capacity) : capacity_(capacity) {}

    Node* find(uint64_t key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        lru_.splice(lru_.begin(), lru_, it->second);
        return &it->second->node;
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
        lru_.erase(it->second);
        map_.erase(it);
    }
    void clear() {
        lru_.clear();
        map_.clear();
    }
    // Towards the capacity, least recently used first. Pages with changes not
    // yet written stay: met at the end, they go to the front, so each call
    // does a bounded amount of work however many of them wait.
    void trim() {
        for (int budget = 16; lru_.size() > capacity_ && budget > 0; --budget) {
            auto last = std::prev(lru_.end());
            if (last->node.dirty) {
                lru_.splice(lru_.begin(), lru_, last);
                continue;
            }
            map_.erase(last->key);
            lru_.pop_back();
        }
    }
    std::size_t size() const { return lru_.size(); }

  private:
    struct Entry {
        uint64_t key;
        Node node;
    };
    std::size_t capacity_;
    std::list<Entry> lru_;
    std::unordered_map<uint64_t, std::list<Entry>::iterator> map_;
};

}  // namespace corvenzia::cdx
