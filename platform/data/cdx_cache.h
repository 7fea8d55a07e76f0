// Decoded pages of an index, least recently used first out (as a clock
// approximates it: see find()). A page is cached under its order as well as
// its offset: in a damaged file two orders may name one page, and each must
// read it with its own key length. Entries are stable in memory: nothing is
// evicted in the middle of an operation, only by trim() once the operation's
// pages are written.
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
#include <vector>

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

    // A page found is marked as used rather than moved: it moves to the
    // front only when it comes to the cold end with the mark, which it then
    // loses (a second chance, as a clock does). A seek finds a page per level
    // of the tree; moving each at once would touch its neighbours in the
    // list too, and cost more than the rest of the step. A page a walk
    // stepped off goes to the front at once, an ordinary page again.
    Node* find(uint64_t key) {
        Place* at = map_.find(key);
        if (at == nullptr) return nullptr;
        const Place e = *at;
        if (e->passed)
            toFront(e);
        else
            e->used = true;
        return &e->node;
    }
    // The page if cached, its place left as it is: for the bookkeeping
    // that goes over pages without using them.
    Node* peek(uint64_t key) {
        Place* at = map_.find(key);
        return at == nullptr ? nullptr : &(*at)->node;
    }
    // A page a cursor has stepped off: to the cold end, as the newest of the
    // passed pages there, so the oldest of them goes first.
    void demote(uint64_t key) {
        Place* at = map_.find(key);
        if (at == nullptr || (*at)->passed) return;
        lru_.splice(passedBegin_, lru_, *at);
        passedBegin_ = *at;
        (*at)->passed = true;
        (*at)->used = false;
        ++passed_;
    }
    Node& put(uint64_t key, Node&& n) {
        Node& at = emplace(key);
        std::swap(at, n);
        return at;
    }
    // A page under `key` at the front, for the caller to fill: a node that
    // was dropped before, with whatever it held, when there is one (see
    // setCapacity()), so that decoding a page into it, or building one,
    // reuses its room. Only `dirty` and `touched` are cleared.
    Node& emplace(uint64_t key) {
        erase(key);
        if (spare_.empty())
            lru_.emplace_front();
        else
            lru_.splice(lru_.begin(), spare_, spare_.begin());
        Entry& e = lru_.front();
        e.key = key;
        e.passed = e.used = false;
        e.node.dirty = e.node.touched = false;
        map_.set(key, lru_.begin());
        return e.node;
    }
    void erase(uint64_t key) {
        Place* at = map_.find(key);
        if (at == nullptr) return;
        unpass(*at);
        lru_.erase(*at);
        map_.erase(key);
    }
    void clear() {
        lru_.clear();
        spare_.clear();
        map_.clear();
        passed_ = 0;
        passedBegin_ = lru_.end();
    }
    // Towards the capacity, least recently used first. Pages with changes not
    // yet written, and pages used since they last went to the front, stay:
    // met at the end, they go to the front, so each call does a bounded
    // amount of work however many of them wait.
    void trim() {
        dropPassed();
        for (int budget = 16; lru_.size() > capacity_ && budget > 0; --budget) {
            auto last = std::prev(lru_.end());
            if (last->node.dirty || last->used) {
                toFront(last);
                continue;
            }
            evictLast();
        }
    }
    // Down to the capacity at once; for when no page waits to be written.
    // Pages used since they went to the front get their second chance here
    // too, once each.
    void trimClean() {
        dropPassed();
        std::size_t chances = lru_.size();
        while (lru_.size() > capacity_ && !lru_.back().node.dirty) {
            if (lru_.back().used && chances > 0) {
                --chances;
                toFront(std::prev(lru_.end()));
                continue;
            }
            evictLast();
        }
    }
    // `spares`: how many dropped entries keep their nodes' room for the next
    // pages (see emplace()); none but in a batch that reads and drops pages
    // by the ten thousand, as a node's room is then that of the largest page
    // it held rather than its own page's.
    void setCapacity(std::size_t capacity, std::size_t spares = 0) {
        capacity_ = capacity;
        spareLimit_ = spares;
        while (spare_.size() > spareLimit_) spare_.pop_back();
    }
    std::size_t size() const { return lru_.size(); }

  private:
    struct Entry;
    using Place = std::list<Entry>::iterator;

    // Where each cached page's entry lies: open addressing with linear
    // probing over a power-of-two table kept at most half full, so a lookup
    // is a multiply, a shift and, nearly always, one probe. A seek looks up
    // a page per level of the tree; a chained map's division and pointer
    // chasing cost more than the rest of the step.
    class Places {
      public:
        Place* find(uint64_t key) {
            if (slots_.empty()) return nullptr;
            for (std::size_t i = home(key);; i = (i + 1) & mask_) {
                Slot& s = slots_[i];
                if (!s.used) return nullptr;
                if (s.key == key) return &s.place;
            }
        }
        void set(uint64_t key, Place place) {
            if ((count_ + 1) * 2 > slots_.size()) grow();
            std::size_t i = home(key);
            for (; slots_[i].used; i = (i + 1) & mask_)
                if (slots_[i].key == key) {
                    slots_[i].place = place;
                    return;
                }
            slots_[i] = Slot{key, place, true};
            ++count_;
        }
        void erase(uint64_t key) {
            if (slots_.empty()) return;
            std::size_t i = home(key);
            for (;; i = (i + 1) & mask_) {
                if (!slots_[i].used) return;
                if (slots_[i].key == key) break;
            }
            // Backward shift: every later entry of the run that may move into
            // the hole does, so no probe ever stops short of its key.
            for (std::size_t j = (i + 1) & mask_; slots_[j].used; j = (j + 1) & mask_) {
                const std::size_t h = home(slots_[j].key);
                const bool movable = i <= j ? (h <= i || h > j) : (h <= i && h > j);
                if (movable) {
                    slots_[i] = slots_[j];
                    i = j;
                }
            }
            slots_[i].used = false;
            --count_;
        }
        void clear() {
            slots_.clear();
            mask_ = 0;
            count_ = 0;
        }

      private:
        struct Slot {
            uint64_t key = 0;
            Place place{};
            bool used = false;
        };
        // Offsets are multiples of the page size and the order sits in the
        // high half: mixed, so that the slots fill evenly.
        std::size_t home(uint64_t k) const {
            k ^= k >> 33;
            k *= 0xff51afd7ed558ccdULL;
            k ^= k >> 33;
            return static_cast<std::size_t>(k) & mask_;
        }
        void grow() {
            std::vector<Slot> old = std::move(slots_);
            slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
            mask_ = slots_.size() - 1;
            count_ = 0;
            for (const Slot& s : old)
                if (s.used) set(s.key, s.place);
        }
        std::vector<Slot> slots_;
        std::size_t mask_ = 0;
        std::size_t count_ = 0;
    };

    struct Entry {
        uint64_t key = 0;
        Node node;
        bool passed = false;  // stepped off by a cursor and not used since
        bool used = false;    // found since it last went to the front
    };
    // Passed pages kept: a cursor stepping back over a page boundary or two
    // finds its pages still here.
    static constexpr std::size_t kPassedKept = 4;

    void toFront(Place e) {
        unpass(e);
        lru_.splice(lru_.begin(), lru_, e);
        e->used = false;
    }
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
        if (spare_.size() < spareLimit_)
            spare_.splice(spare_.begin(), lru_, std::prev(lru_.end()));
        else
            lru_.pop_back();
    }
    // Passed pages lie at the cold end, the oldest last; in a cache past an
    // eighth of its capacity, those beyond the few kept go. One with changes
    // not yet written stays, as an ordinary page.
    void dropPassed() {
        while (passed_ > kPassedKept && lru_.size() > capacity_ / 8 && lru_.back().passed) {
            if (lru_.back().node.dirty) {
                toFront(std::prev(lru_.end()));
                continue;
            }
            evictLast();
        }
    }

    std::size_t capacity_;
    std::size_t passed_ = 0;
    std::list<Entry> lru_;
    // Entries dropped, their nodes' room kept for the next (see emplace()).
    std::size_t spareLimit_ = 0;
    std::list<Entry> spare_;
    Place passedBegin_;  // the newest passed page, the first of the cold end's run; end() when none
    Places map_;
};

}  // namespace corvenzia::cdx
