#include "platform/data/cdx_tree.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_set>

#include "platform/data/cdx_checks.h"
#include "platform/data/cdx_format.h"

namespace corvenzia::cdx {

namespace {

// Leaf entries laid one after the other into a page, as the page holds them.
class LeafPacking {
  public:
    LeafPacking(int kl, char pad) : kl_(kl), pad_(pad) {}
    // The key bytes an entry takes: `whole` at the start of a page, `after`
    // following `prev` (the bytes the two share are left out).
    void measure(std::string_view prev, std::string_view key, int& whole, int& after) const {
        whole = kl_ - trailing(key, pad_);
        after = prev.empty() ? whole : whole - common(prev, key, whole);
    }
    // Takes the entry when the page still has room for it (or holds nothing
    // yet). False: the page is full.
    bool add(int whole, int after, uint32_t rec) {
        const int bytes = count_ == 0 ? whole : after;
        // The layout depends on the bits of the greatest record number only.
        const int bits = std::bit_width(rec);
        const int bpe = bits > recBits_ ? leafLayout(kl_, rec).bpe : bpe_;
        if (count_ > 0 && (count_ + 1) * bpe + keyBytes_ + bytes > node::kLeafArea) return false;
        ++count_;
        keyBytes_ += bytes;
        recBits_ = std::max(recBits_, bits);
        bpe_ = bpe;
        return true;
    }
    void restart() { count_ = keyBytes_ = bpe_ = recBits_ = 0; }

  private:
    int kl_;
    char pad_;
    int count_ = 0;
    int keyBytes_ = 0;
    int bpe_ = 0;
    int recBits_ = 0;  // of the greatest record number taken
};

// The sign of memcmp(a, b, n), eight bytes at a time, without a call: a seek
// compares keys a few times at each level and does little else.
int compareBytes(const char* a, const char* b, std::size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y ? -1 : 1;
        }
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return static_cast<uint8_t>(*a) < static_cast<uint8_t>(*b) ? -1 : 1;
    return 0;
}

// The first entry of the node not below (key, recno); a key shorter than the
// order's is not below an entry that begins with it, so it lands on the first
// such entry. The node's keys are asked for from memory all at once first: the probes of the
// search then wait for one read instead of one after the other.
int lowerBound(const Node& n, std::string_view key, uint32_t recno, int kl) {
    const char* keys = n.keys.data();
    const std::size_t bytes = n.keys.size();
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(keys + at);
    const bool whole = static_cast<int>(key.size()) >= kl;
    int lo = 0, hi = n.size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const int c =
            compareBytes(keys + static_cast<std::size_t>(mid) * static_cast<std::size_t>(kl),
                         key.data(), key.size());
        if (c < 0 || (c == 0 && whole && n.recs[static_cast<size_t>(mid)] < recno))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Two entries of full-length keys in index order.
int compareEntries(const char* a, uint32_t ra, const char* b, uint32_t rb, std::size_t kl) {
    const int c = compareBytes(a, b, kl);
    if (c != 0) return c;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

}  // namespace

Path TreeWriter::descend(const Tag& tag, std::string_view key, uint32_t recno) {
    Path path;
    uint32_t off = tag.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth)
            store_.damaged("albero dell'ordine " + tag.name + " troppo profondo");
        Node* page = store_.readable(tag, off);
        if (!page) {
            path.clear();
            return path;
        }
        Node& n = *page;
        int lo = lowerBound(n, key, recno, tag.kl);
        if (n.leaf()) {
            path.push_back({&n, lo});
            return path;
        }
        if (n.size() == 0) store_.damaged("nodo interno vuoto nell'ordine " + tag.name);
        if (lo == n.size()) lo = n.size() - 1;  // past every key: the rightmost child
        path.push_back({&n, lo});
        off = n.kids[static_cast<size_t>(lo)];
    }
}

bool TreeWriter::hasKey(const Tag& tag, std::string_view key) {
    auto path = descend(tag, key, 0);
    Node& leaf = *path.back().node;
    int i = path.back().index;
    if (i < leaf.size()) return leaf.key(i) == key;
    if (leaf.right == kNone) return false;
    Node& r = store_.node(tag, leaf.right);
    return r.size() > 0 && r.key(0) == key;
}

bool TreeWriter::insertNew(Tag& tag, std::string_view key, uint32_t recno) {
    // Where the key would be is where the entry goes when it is not there:
    // no entry of the key lies between (key, 0) and (key, recno).
    auto path = descend(tag, key, 0);
    Node& leaf = *path.back().node;
    const int i = path.back().index;
    if (i < leaf.size()) {
        if (leaf.key(i) == key) return false;
    } else if (leaf.right != kNone) {
        Node& r = store_.node(tag, leaf.right);
        if (r.size() > 0 && r.key(0) == key) return false;
    }
    leaf.insertAt(i, key, recno);
    settleUp(tag, path, path.size() - 1);
    return true;
}

void TreeWriter::insert(Tag& tag, std::string_view key, uint32_t recno) {
    auto path = descend(tag, key, recno);
    Node& leaf = *path.back().node;
    int i = path.back().index;
    if (i < leaf.size() && leaf.key(i) == key && leaf.recs[static_cast<size_t>(i)] == recno) return;
    leaf.insertAt(i, key, recno);
    settleUp(tag, path, path.size() - 1);
}

// `run`: entries in order that all belong in the leaf at the end of `path`
// (none beyond its last entry, unless it is the last leaf).
void TreeWriter::mergeIntoLeaf(Tag& tag, Path& path,
                               const std::vector<std::pair<std::string_view, uint32_t>>& run) {
    Node& leaf = *path.back().node;
    const std::size_t kl = static_cast<size_t>(tag.kl);
    // Made in buffers kept from leaf to leaf: the leaf's old ones take their place.
    std::string& keys = mergeKeys_;
    std::vector<uint32_t>& recs = mergeRecs_;
    keys.clear();
    recs.clear();
    keys.reserve(leaf.keys.size() + run.size() * kl);
    recs.reserve(leaf.recs.size() + run.size());
    // The leaf's entries go over in stretches, each up to the next new entry
    // (found by a binary search): a run of a few keys into a full leaf
    // compares a few keys, not all of the leaf's.
    const char* had = leaf.keys.data();
    const std::size_t n = leaf.recs.size();
    std::size_t a = 0;
    for (std::size_t b = 0; b < run.size(); ++b) {
        if (b > 0 && run[b] == run[b - 1]) continue;  // an entry queued twice goes in once
        const char* key = run[b].first.data();
        const uint32_t rec = run[b].second;
        std::size_t lo = a, hi = n;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (compareEntries(had + mid * kl, leaf.recs[mid], key, rec, kl) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        keys.append(had + a * kl, (lo - a) * kl);
        recs.insert(recs.end(), leaf.recs.begin() + static_cast<std::ptrdiff_t>(a),
                    leaf.recs.begin() + static_cast<std::ptrdiff_t>(lo));
        a = lo;
        // Already there: it goes over with the stretch after.
        if (a < n && compareEntries(had + a * kl, leaf.recs[a], key, rec, kl) == 0) continue;
        keys.append(key, kl);
        recs.push_back(rec);
    }
    keys.append(had + a * kl, (n - a) * kl);
    recs.insert(recs.end(), leaf.recs.begin() + static_cast<std::ptrdiff_t>(a), leaf.recs.end());
    leaf.keys.swap(keys);
    leaf.recs.swap(recs);
    leaf.dirty = true;
    settleUp(tag, path, path.size() - 1);
}

bool TreeWriter::remove(Tag& tag, std::string_view key, uint32_t recno) {
    auto path = descend(tag, key, recno);
    Node& leaf = *path.back().node;
    int i = path.back().index;
    if (i >= leaf.size() || leaf.key(i) != key || leaf.recs[static_cast<size_t>(i)] != recno)
        return false;
    leaf.eraseAt(i);
    // The key after the one taken out shares fewer bytes with the key now
    // before it (or, first in the page, is stored whole): a full leaf may
    // no longer fit its page, and is cut like one that grew.
    if (!leaf.fits()) {
        settleUp(tag, path, path.size() - 1);
        return true;
    }
    fixAfterRemove(tag, path);
    return true;
}

// The entries of a node too big for its page, cut into pieces that each fit
// one: as few pieces as will do, about equally full. Returns where each piece
// after the first begins.
const std::vector<int>& TreeWriter::cutPoints(const Node& n) {
    const int count = n.size();
    std::vector<int>& cuts = cuts_;
    cuts.clear();
    if (!n.leaf()) {
        const int per = std::max(1, node::kInteriorArea / (n.kl + 8));
        const int pieces = (count + per - 1) / per;
        for (int k = 1; k < pieces; ++k)
            cuts.push_back(static_cast<int>(int64_t(count) * k / pieces));
        return cuts;
    }
    // As full as each page takes: always right, and tells how many pieces.
    LeafPacking fill(n.kl, n.pad);
    std::vector<int>&whole = cutWhole_, &after = cutAfter_, &full = cutFull_;
    whole.resize(size_t(count));
    after.resize(size_t(count));
    full.clear();
    for (int i = 0; i < count; ++i) {
        const size_t at = size_t(i);
        fill.measure(i > 0 ? n.key(i - 1) : std::string_view(), n.key(i), whole[at], after[at]);
        if (fill.add(whole[at], after[at], n.recs[at])) continue;
        full.push_back(i);
        fill.restart();
        fill.add(whole[at], after[at], n.recs[at]);
    }
    if (full.empty()) return full;
    // Then cut where the bytes divide evenly, if every piece still fits (the
    // first key of a piece is stored whole, so a cut may add bytes).
    const int pieces = static_cast<int>(full.size()) + 1;
    std::vector<int64_t>& upTo = cutUpTo_;
    upTo.assign(size_t(count) + 1, 0);
    for (int i = 0; i < count; ++i) upTo[size_t(i) + 1] = upTo[size_t(i)] + after[size_t(i)] + 4;
    for (int k = 1, i = 1; k < pieces; ++k, ++i) {
        while (i < count - 1 && upTo[size_t(i)] * pieces < upTo[size_t(count)] * k) ++i;
        if (i >= count) return full;
        cuts.push_back(i);
    }
    for (int k = 0, i = 0; k < pieces; ++k) {
        const int to = k + 1 < pieces ? cuts[size_t(k)] : count;
        fill.restart();
        for (; i < to; ++i)
            if (!fill.add(whole[size_t(i)], after[size_t(i)], n.recs[size_t(i)])) return full;
    }
    return cuts;
}

// After entries went into the node at path[level]: a node that no longer fits
// its page is cut into pieces, each in a page of its own after it, and the
// levels above take the pieces' separators (a new root when the old one was
// cut); a node that fits gives its parent its last entry as separator.
void TreeWriter::settleUp(Tag& tag, Path& path, std::size_t level) {
    for (;;) {
        Node& n = *path[level].node;
        std::vector<Node*>& pieces = pieces_;
        pieces.assign(1, &n);
        const std::vector<int>& cuts = cutPoints(n);
        if (!cuts.empty()) {
            const uint32_t right = n.right;
            std::vector<Node*> tail;
            for (auto c = cuts.rbegin(); c != cuts.rend(); ++c) {
                Node& m = store_.newNode(tag, n.leaf());
                n.moveTail(*c, m);
                tail.push_back(&m);
            }
            pieces.insert(pieces.end(), tail.rbegin(), tail.rend());
            for (std::size_t k = 1; k < pieces.size(); ++k) {
                pieces[k - 1]->right = pieces[k]->offset;
                pieces[k]->left = pieces[k - 1]->offset;
            }
            pieces.back()->right = right;
            if (right != kNone) {
                Node& r = store_.node(tag, right);
                r.left = pieces.back()->offset;
                r.dirty = true;
            }
        }
        // The packing rule's promise: every piece fits its page.
        for (const Node* piece : pieces) CDX_CHECK(piece->fits());
        if (level == 0) {
            if (pieces.size() == 1) return;
            n.attr &= static_cast<uint16_t>(~kAttrRoot);
            Node& r = store_.newNode(tag, false);
            for (std::size_t k = 0; k < pieces.size(); ++k)
                r.insertAt(static_cast<int>(k), pieces[k]->lastKey(), pieces[k]->lastRec(),
                           pieces[k]->offset);
            setRoot(tag, r);
            path.pushFront(Step{&r, 0});
            continue;  // the new root may need cutting in turn
        }
        Step& up = path[level - 1];
        up.node->setSeparator(up.index, n.lastKey(), n.lastRec());
        for (std::size_t k = 1; k < pieces.size(); ++k)
            up.node->insertAt(up.index + static_cast<int>(k), pieces[k]->lastKey(),
                              pieces[k]->lastRec(), pieces[k]->offset);
        --level;
    }
}

void TreeWriter::unlink(const Tag& tag, const Node& n) {
    if (n.left != kNone) {
        Node& l = store_.node(tag, n.left);
        l.right = n.right;
        l.dirty = true;
    }
    if (n.right != kNone) {
        Node& r = store_.node(tag, n.right);
        r.left = n.left;
        r.dirty = true;
    }
}

void TreeWriter::fixAfterRemove(Tag& tag, Path& path) {
    for (std::size_t level = path.size() - 1; level > 0; --level) {
        Node& n = *path[level].node;
        Node& p = *path[level - 1].node;
        const int j = path[level - 1].index;
        if (n.size() == 0) {
            unlink(tag, n);
            store_.freePage(tag, n.offset);
            p.eraseAt(j);
            continue;
        }
        // A node down to a third of its page joins a neighbour under the same parent
        // when the two fit in one page.
        const int area = n.leaf() ? node::kLeafArea : node::kInteriorArea;
        if (n.used() * 3 < area) {
            // `right` moved into `left`, its left neighbour at `at` - 1, when
            // the two fit in one page.
            auto joined = [&](Node& left, Node& right, int at) {
                Node both = left;
                both.keys += right.keys;
                both.recs.insert(both.recs.end(), right.recs.begin(), right.recs.end());
                if (!both.fits()) return false;
                right.moveTail(0, left);
                unlink(tag, right);
                store_.freePage(tag, right.offset);
                p.eraseAt(at);
                p.setSeparator(at - 1, left.lastKey(), left.lastRec());
                return true;
            };
            if (j > 0 && joined(store_.node(tag, p.kids[static_cast<size_t>(j - 1)]), n, j))
                continue;
            if (j + 1 < p.size() &&
                joined(n, store_.node(tag, p.kids[static_cast<size_t>(j + 1)]), j + 1))
                continue;
        }
        p.setSeparator(j, n.lastKey(), n.lastRec());
    }
    // A root left with one child gives way to it; a root left with none becomes an empty leaf.
    Node* r = &store_.node(tag, tag.root);
    while (!r->leaf() && r->size() == 1) {
        Node& c = store_.node(tag, r->kids[0]);
        uint32_t old = r->offset;
        setRoot(tag, c);
        store_.freePage(tag, old);
        r = &c;
    }
    if (!r->leaf() && r->size() == 0) {
        r->clear();
        r->attr = kAttrRoot | kAttrLeaf;
        r->left = r->right = kNone;
    }
}

void TreeWriter::freeTree(const Tag& tag, uint32_t root) {
    std::vector<uint32_t> level{root}, pages;
    std::unordered_set<uint32_t> seen;
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth)
            store_.damaged("albero dell'ordine " + tag.name + " troppo profondo");
        std::vector<uint32_t> below;
        for (uint32_t off : level) {
            if (!seen.insert(off).second)
                store_.damaged("pagina condivisa nell'ordine " + tag.name);
            pages.push_back(off);
            Node n = store_.copyOf(tag, off);
            if (!n.leaf()) below.insert(below.end(), n.kids.begin(), n.kids.end());
        }
        level.swap(below);
    }
    for (uint32_t off : pages) store_.freePage(tag, off);
}

// ---------------------------------------------------------------------------
// Bulk build: sorted entries written leaf by leaf, then each level above.

uint32_t TreeWriter::writeTree(const Tag& tag, const PackedEntries& entries) {
    struct Up {
        std::string key;
        uint32_t rec;
        uint32_t off;
    };
    // Pages come from the free list first (the old tree's pages, just freed), then
    // from the end of the file; runs of neighbouring pages go out in one write.
    std::vector<uint8_t> run;
    uint32_t runStart = 0;
    auto emit = [&](const Node& n) {
        if (!run.empty() && (n.offset != runStart + run.size() || run.size() >= (4u << 20))) {
            store_.writePage(runStart, run.data(), run.size());
            run.clear();
        }
        if (run.empty()) runStart = n.offset;
        run.resize(run.size() + kPage);
        encodeNode(n, run.data() + run.size() - kPage);
    };
    const int kl = tag.kl;
    std::vector<Up> level;
    Node leaf;
    leaf.attr = kAttrLeaf;
    leaf.kl = kl;
    leaf.pad = tag.pad();
    leaf.offset = store_.allocPage();
    LeafPacking fill(kl, tag.pad());
    auto close = [&](bool last) {
        leaf.right = last ? kNone : store_.allocPage();
        if (last && level.empty()) leaf.attr = kAttrRoot | kAttrLeaf;
        if (leaf.size() > 0)
            level.push_back({std::string(leaf.lastKey()), leaf.lastRec(), leaf.offset});
        emit(leaf);
        leaf.left = leaf.offset;
        leaf.offset = leaf.right;
        leaf.keys.clear();
        leaf.recs.clear();
        fill.restart();
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string_view key = entries.key(i);
        const uint32_t recno = entries.recnos[i];
        int whole = 0, after = 0;
        fill.measure(i > 0 ? entries.key(i - 1) : std::string_view(), key, whole, after);
        if (!fill.add(whole, after, recno)) {
            close(false);
            fill.add(whole, after, recno);
        }
        leaf.keys += key;
        leaf.recs.push_back(recno);
    }
    close(true);
    uint32_t root = leaf.left;  // the last leaf written, the root when it is the only one
    const std::size_t maxI = static_cast<size_t>(tag.maxInterior());
    while (level.size() > 1) {
        const std::size_t count = (level.size() + maxI - 1) / maxI;
        std::vector<uint32_t> offs(count);
        for (uint32_t& o : offs) o = store_.allocPage();
        std::vector<Up> upper;
        std::size_t at = 0;
        for (std::size_t k = 0; k < count; ++k) {
            std::size_t take = (level.size() - at + (count - k) - 1) / (count - k);
            Node in;
            in.attr = count == 1 ? kAttrRoot : 0;
            in.kl = kl;
            in.pad = tag.pad();
            in.offset = offs[k];
            in.left = k > 0 ? offs[k - 1] : kNone;
            in.right = k + 1 < count ? offs[k + 1] : kNone;
            for (std::size_t j = 0; j < take; ++j, ++at) {
                in.keys += level[at].key;
                in.recs.push_back(level[at].rec);
                in.kids.push_back(level[at].off);
            }
            upper.push_back({std::string(in.lastKey()), in.lastRec(), in.offset});
            emit(in);
            root = in.offset;
        }
        level.swap(upper);
    }
    if (!run.empty()) store_.writePage(runStart, run.data(), run.size());
    return root;
}

// ---------------------------------------------------------------------------
// Runs of sorted entries (the keys that waited for their order).

std::size_t TreeWriter::insertRun(Tag& tag, std::string_view keys,
                                  const std::vector<uint32_t>& recs,
                                  const std::vector<uint32_t>& order, std::size_t from) {
    const std::size_t kl = static_cast<size_t>(tag.kl);
    std::size_t i = from;
    Path path = descend(tag, {keys.data() + order[i] * kl, kl}, recs[order[i]]);
    const Node& leaf = *path.back().node;
    const bool last = leaf.right == kNone || leaf.size() == 0;
    std::vector<std::pair<std::string_view, uint32_t>>& run = run_;
    run.clear();
    do {
        run.push_back({{keys.data() + order[i] * kl, kl}, recs[order[i]]});
        ++i;
    } while (i < order.size() &&
             (last || compareEntries(keys.data() + order[i] * kl, recs[order[i]],
                                     leaf.lastKey().data(), leaf.lastRec(), kl) <= 0));
    mergeIntoLeaf(tag, path, run);
    return i;
}

void TreeWriter::setRoot(Tag& tag, Node& root) {
    root.attr |= kAttrRoot;
    root.dirty = true;
    tag.root = root.offset;
    tag.headerDirty = true;
}

void TreeWriter::encodeNode(const Node& n, uint8_t* page) const {
    try {
        encode(n, page);
    } catch (const BadPage& e) {
        store_.damaged("pagina " + std::to_string(n.offset) + ": " + e.what());
    }
}

std::size_t TreeWriter::build(Tag& t, PackedEntries& entries) {
    const std::size_t kl = static_cast<size_t>(t.kl);
    const std::size_t n = entries.size();
    if (n > 0 && (entries.keyLength != kl || entries.keys.size() != n * kl))
        throw std::invalid_argument("chiave di lunghezza errata per l'ordine " + t.name);
    for (const uint32_t r : entries.recnos)
        if (r == 0) throw std::invalid_argument("numero di record 0 per l'ordine " + t.name);
    auto before = [&](std::size_t a, std::size_t b) {
        const int c = compareBytes(entries.keys.data() + a * kl, entries.keys.data() + b * kl, kl);
        return c != 0 ? c < 0 : entries.recnos[a] < entries.recnos[b];
    };
    std::size_t unsorted = 1;
    while (unsorted < n && !before(unsorted, unsorted - 1)) ++unsorted;
    if (unsorted < n) {
        std::vector<uint32_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
        std::sort(order.begin(), order.end(), before);
        PackedEntries sorted{kl, {}, {}};
        sorted.keys.reserve(n * kl);
        sorted.recnos.reserve(n);
        for (const uint32_t i : order) {
            sorted.keys += entries.key(i);
            sorted.recnos.push_back(entries.recnos[i]);
        }
        entries = std::move(sorted);
    }
    std::size_t dropped = 0;
    if (t.unique() && n > 0) {
        // The first entry of each key stays, in place.
        std::size_t kept = 1;
        for (std::size_t i = 1; i < n; ++i) {
            if (entries.key(i) == entries.key(kept - 1)) continue;
            if (kept != i) {
                std::memcpy(entries.keys.data() + kept * kl, entries.keys.data() + i * kl, kl);
                entries.recnos[kept] = entries.recnos[i];
            }
            ++kept;
        }
        dropped = n - kept;
        entries.keys.resize(kept * kl);
        entries.recnos.resize(kept);
    }
    try {
        freeTree(t, t.root);
    } catch (const CdxError& e) {
        // A tree that does not hold together cannot say which pages are
        // its own: they are left where they are, reached by nothing.
        if (e.kind() != CdxError::Kind::Damaged) throw;
    }
    t.root = writeTree(t, entries);
    t.headerDirty = true;
    return dropped;
}

}  // namespace corvenzia::cdx
