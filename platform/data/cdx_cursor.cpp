// Positions in an order: seeks, steps along the leaves, finding the place
// again after another handle changed the file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/data/cdx_cache.h"
#include "platform/data/cdx_format.h"
#include "platform/data/cdx_index.h"
#include "platform/data/cdx_page.h"
#include "platform/data/cdx_tag.h"

namespace corvenzia {

using namespace cdx;

namespace {
// Leaves a long walk holds in memory from the one it came to on (see
// CdxIndex::step).
constexpr int kReadAhead = 16;
}  // namespace

// ---------------------------------------------------------------------------
// Cursors.

CdxCursor CdxIndex::cursor(std::string_view tagName) {
    return CdxCursor(this, tagRef(tagName).name);
}

bool CdxIndex::contains(std::string_view tagName, std::string_view key) {
    return cursor(tagName).seek(key);
}

// A read from memory alone that misses a page leaves the cursor as it was.
void CdxIndex::settle(CdxCursor& c, const Tag& tag, uint32_t leaf, int pos, int direction) {
    const bool back = direction < 0;
    for (uint64_t guard = 0;; ++guard) {
        Node* page = readable(tag, leaf);
        if (!page) return;
        Node& n = *page;
        if (!n.leaf()) damaged("foglia attesa nell'ordine " + tag.name);
        if (back && pos >= n.size()) pos = n.size() - 1;
        if (back ? pos >= 0 : pos < n.size()) {
            c.epoch_ = epoch_;
            c.tagHeader_ = tag.header;
            c.valid_ = true;
            c.end_ = 0;
            c.key_.assign(n.key(pos));
            c.recno_ = n.recs[static_cast<size_t>(pos)];
            c.leaf_ = leaf;
            c.pos_ = pos;
            return;
        }
        const uint32_t next = back ? n.left : n.right;
        if (next == kNone || guard > fileEnd_ / kPage) {
            c.epoch_ = epoch_;
            c.tagHeader_ = tag.header;
            c.valid_ = false;
            c.end_ = back ? -1 : 1;
            return;
        }
        leaf = next;
        pos = back ? INT32_MAX : 0;
    }
}

bool CdxIndex::position(CdxCursor& c, std::string_view key, uint32_t recno, bool exactEntry) {
    refresh();
    Tag& t = tagRef(c.tag_);
    applyQueued(t, bool(beforeWrite_));
    if (static_cast<int>(key.size()) > t.kl || (exactEntry && static_cast<int>(key.size()) != t.kl))
        throw std::invalid_argument("chiave di lunghezza errata per l'ordine " + t.name);
    const std::size_t cached = cache_->size();
    auto path = descend(t, key, recno);
    if (path.empty()) return false;
    // A seek that had to read its way from the file, under the lock taken
    // for it, reads the leaves beside its own with it: seeks spread over an
    // order then take the lock once for each parent's leaves rather than
    // once for each leaf, and a browse finds its neighbours in memory.
    const bool around = cache_->size() > cached && path.size() >= 2 && path.back().node->leaf() &&
                        !memoryOnly_ && !writing_ && !deferring();
    if (around) readAround(t, *path[path.size() - 2].node);
    c.stepped_ = 0;
    settle(c, t, path.back().node->offset, path.back().index);
    // The pages read with it may take the cache past its bound by more than
    // a trim drops at a time: back to it at once (nothing waits to be
    // written outside a batch).
    if (around)
        cache_->trimClean();
    else
        trimCache();
    if (!c.valid_) return false;
    return exactEntry ? (c.key_ == key && c.recno_ == recno) : keyBeginsWith(c.key_, key);
}

bool CdxIndex::edge(CdxCursor& c, bool lastOne) {
    refresh();
    Tag& t = tagRef(c.tag_);
    applyQueued(t, bool(beforeWrite_));
    uint32_t off = t.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged("albero dell'ordine " + t.name + " troppo profondo");
        Node* page = readable(t, off);
        if (!page) return false;
        Node& n = *page;
        if (n.leaf()) break;
        if (n.size() == 0) damaged("nodo interno vuoto nell'ordine " + t.name);
        off = lastOne ? n.kids.back() : n.kids.front();
    }
    c.stepped_ = 0;
    if (lastOne)
        settle(c, t, off, INT32_MAX, -1);
    else
        settle(c, t, off, 0);
    trimCache();
    return c.valid_;
}

bool CdxCursor::pageCopied() {
    // Nothing in memory changes without the epoch moving on: a copy made in
    // this epoch is the page as it is.
    if (copyEpoch_ == epoch_ && copyLeaf_ == leaf_) return true;
    const Node* n = index_->cache_->find(pageKey(tagHeader_, leaf_));
    if (!n) return false;
    copyKeys_.assign(n->keys);
    copyRecs_.assign(n->recs.begin(), n->recs.end());
    copyKl_ = n->kl;
    copyRight_ = n->right;
    copyLeaf_ = leaf_;
    copyEpoch_ = epoch_;
    return true;
}

bool CdxCursor::stepInPage(int direction) {
    if (!valid_ || epoch_ != index_->epoch_) return false;
    if ((copyEpoch_ != epoch_ || copyLeaf_ != leaf_) && !pageCopied()) return false;
    const int p = pos_ + direction;
    if (p < 0 || p >= static_cast<int>(copyRecs_.size())) return false;
    const char* key = copyKeys_.data() + static_cast<size_t>(p) * static_cast<size_t>(copyKl_);
    if (key_.size() == static_cast<size_t>(copyKl_))
        std::memcpy(key_.data(), key, key_.size());  // in place: no call to make room
    else
        key_.assign(key, static_cast<size_t>(copyKl_));
    recno_ = copyRecs_[static_cast<size_t>(p)];
    pos_ = p;
    return true;
}

std::size_t CdxCursor::following(std::size_t skip, uint32_t* out, std::size_t max) {
    if (max == 0 || !valid_ || epoch_ != index_->epoch_ || !pageCopied()) return 0;
    std::size_t n = 0;
    std::size_t at = static_cast<std::size_t>(pos_) + 1 + skip;
    const std::vector<uint32_t>* recs = &copyRecs_;
    uint32_t right = copyRight_;
    // A few pages at most: the walk reads them next, and a damaged chain
    // (a loop of empty pages) ends here all the same.
    for (int pages = 0;; ++pages) {
        for (; at < recs->size() && n < max; ++at) out[n++] = (*recs)[at];
        if (n == max || right == kNone || pages == 8) break;
        at -= recs->size();
        const Node* next = index_->cache_->find(pageKey(tagHeader_, right));
        if (!next || !next->leaf()) break;
        recs = &next->recs;
        right = next->right;
    }
    return n;
}

bool CdxIndex::step(CdxCursor& c, int direction) {
    if (!c.valid_) {
        // From before the first entry forward is the first; from past the last back is the last.
        if (direction > 0 && c.end_ < 0) return edge(c, false);
        if (direction < 0 && c.end_ > 0) return edge(c, true);
        return false;
    }
    if (c.epoch_ == epoch_) {
        // Within the page in memory nothing is read from the file.
        if (c.stepInPage(direction)) return true;
        // Leaving it: the pages beyond may have changed since, so look at the counter.
        refresh();
    }
    Tag& t = tagRef(c.tag_);
    applyQueued(t, bool(beforeWrite_));
    const uint64_t left = pageKey(c.tagHeader_, c.leaf_);
    if (c.epoch_ != epoch_) {
        // The index changed under the cursor: find its entry (or where it was) again.
        auto path = descend(t, c.key_, c.recno_);
        if (path.empty()) return false;
        Node& n = *path.back().node;
        int i = path.back().index;
        bool here =
            i < n.size() && n.key(i) == c.key_ && n.recs[static_cast<size_t>(i)] == c.recno_;
        if (direction > 0)
            settle(c, t, n.offset, here ? i + 1 : i);
        else
            settle(c, t, n.offset, i - 1, -1);
    } else if (direction > 0) {
        settle(c, t, c.leaf_, c.pos_ + 1);
    } else {
        settle(c, t, c.leaf_, c.pos_ - 1, -1);
    }
    const bool moved = !c.valid_ || pageKey(c.tagHeader_, c.leaf_) != left;
    if (moved && c.valid_ && (1 << c.stepped_) < kReadAhead) ++c.stepped_;
    // A walk that had to read the page it came to reads the next few along
    // its way now, while the caller holds the lock it took for it: the steps
    // into them are then made from the pages in memory, which only look at
    // the change counter, and a walk takes the lock once for that many
    // pages instead of at every page. At the first page it came to, that
    // page and the next are in memory; at each page after, twice as many,
    // up to kReadAhead: a few steps across a page (a browse) read little
    // more than they did. A page that cannot be read is left for the walk
    // to report when it comes to it.
    if (moved && c.valid_ && !memoryOnly_) {
        const int ahead = std::min(kReadAhead, 1 << c.stepped_);
        try {
            uint32_t off = c.leaf_;
            for (int k = 0; k < ahead; ++k) {
                const Node& n = node(t, off);
                off = direction > 0 ? n.right : n.left;
                if (off == kNone) break;
            }
        } catch (const CdxError&) {
        }
    }
    // A walk reads the page it stepped off no more: it goes to the cold end.
    if (moved) cache_->demote(left);
    trimCache();
    return c.valid_;
}

bool CdxCursor::first() { return index_->edge(*this, false); }
bool CdxCursor::last() { return index_->edge(*this, true); }
bool CdxCursor::seek(std::string_view key) { return index_->position(*this, key, 0, false); }
bool CdxCursor::seekEntry(std::string_view key, uint32_t recno) {
    return index_->position(*this, key, recno, true);
}
bool CdxCursor::next() { return index_->step(*this, 1); }
bool CdxCursor::prev() { return index_->step(*this, -1); }

}  // namespace corvenzia
