// Positions in an order: seeks, steps along the leaves, finding the place
// again after another handle changed the file.
#include <cstdint>
#include <string>

#include "platform/data/cdx_cache.h"
#include "platform/data/cdx_format.h"
#include "platform/data/cdx_index.h"
#include "platform/data/cdx_page.h"
#include "platform/data/cdx_tag.h"

namespace corvenzia {

using namespace cdx;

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
    auto path = descend(t, key, recno);
    if (path.empty()) return false;
    settle(c, t, path.back().node->offset, path.back().index);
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
    if (lastOne)
        settle(c, t, off, INT32_MAX, -1);
    else
        settle(c, t, off, 0);
    trimCache();
    return c.valid_;
}

bool CdxCursor::stepInPage(int direction) {
    if (!valid_ || epoch_ != index_->epoch_) return false;
    const Node* n = index_->cache_->find(pageKey(tagHeader_, leaf_));
    const int p = pos_ + direction;
    if (!n || p < 0 || p >= n->size()) return false;
    key_.assign(n->key(p));
    recno_ = n->recs[static_cast<size_t>(p)];
    pos_ = p;
    return true;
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
        if (Node* n = cache_->find(pageKey(c.tagHeader_, c.leaf_))) {
            int p = c.pos_ + direction;
            if (p >= 0 && p < n->size()) {
                c.key_.assign(n->key(p));
                c.recno_ = n->recs[static_cast<size_t>(p)];
                c.pos_ = p;
                return true;
            }
        }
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
    // A walk reads the page it stepped off no more: it goes to the cold end.
    if (!c.valid_ || pageKey(c.tagHeader_, c.leaf_) != left) cache_->demote(left);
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
