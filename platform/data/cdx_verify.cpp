// The check of a whole index file: every tree walked level by level, and the
// free list against the pages the trees reach.
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/data/cdx_cache.h"
#include "platform/data/cdx_format.h"
#include "platform/data/cdx_index.h"
#include "platform/data/cdx_page.h"
#include "platform/data/cdx_tag.h"

namespace corvenzia {

using namespace cdx;

namespace {
std::string where(uint32_t off) { return "pagina " + std::to_string(off); }
}  // namespace

// `owner`: the pages already reached, each with what reached it; a page reached
// twice, by one order or by two, is damage.
std::size_t CdxIndex::verifyTag(Tag& tag, std::unordered_map<uint32_t, std::string>& owner) {
    const std::string what = tag.name.empty() ? "l'elenco degli ordini" : "l'ordine " + tag.name;
    // The walk goes level by level: `level` holds the offsets of one depth from left to right,
    // `below` gathers the next. The checks of neighbour links and key order rest on that sequence.
    std::vector<uint32_t> level{tag.root};
    std::size_t count = 0;
    std::string prevKey;
    uint32_t prevRec = 0;
    bool any = false;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged(what + ": albero troppo profondo");
        std::vector<uint32_t> below;
        bool leaves = false;
        for (std::size_t i = 0; i < level.size(); ++i) {
            uint32_t off = level[i];
            // The page is claimed before it is read, so a link leading back up the tree ends here
            // instead of going round, and a link to a header, already entered by verify(), is
            // caught too.
            auto [at, fresh] = owner.try_emplace(off, what);
            if (!fresh)
                damaged(what + ": " + where(off) + " raggiunta due volte (anche da " + at->second +
                        ")");
            Node n = checkedCopy(tag, off);
            if (i == 0) leaves = n.leaf();
            if (n.leaf() != leaves) damaged(what + ": foglie a profondità diverse");
            if (bool(n.attr & kAttrRoot) != (depth == 0))
                damaged(what + ": " + where(off) + " segnata male come radice");
            // Neighbours must follow the parents' sequence: in a level {A, B, C}, B needs left A
            // and right C, while A's left and C's right are kNone.
            if (n.left != (i == 0 ? kNone : level[i - 1]) ||
                n.right != (i + 1 < level.size() ? level[i + 1] : kNone))
                damaged(what + ": collegamenti tra pagine vicine errati alla " + where(off));
            // Only a root that is itself a leaf may be empty: that is an order without entries.
            if (n.size() == 0 && !(depth == 0 && n.leaf()))
                damaged(what + ": " + where(off) + " vuota");
            if (leaves) {
                for (int k = 0; k < n.size(); ++k) {
                    std::string_view key = n.key(k);
                    uint32_t rec = n.recs[static_cast<size_t>(k)];
                    if (any) {
                        // The previous entry is kept across pages, so a leaf's first entry is
                        // compared with the last of the leaf before. For equal keys, records 7
                        // then 9 pass, 9 then 7 or 7 twice do not; in a unique order equal keys
                        // fail whatever the records.
                        int c = std::memcmp(prevKey.data(), key.data(), key.size());
                        if (c > 0 || (c == 0 && (tag.unique() || prevRec >= rec)))
                            damaged(what + ": chiavi fuori ordine alla " + where(off));
                    }
                    prevKey.assign(key);
                    prevRec = rec;
                    any = true;
                    ++count;
                }
            } else {
                for (int k = 0; k < n.size(); ++k) {
                    // A separator repeats the last key and record of its child: a child ending in
                    // key M, record 12 needs M and 12 here. The child itself is claimed when its
                    // own level is walked.
                    Node child = copyOf(tag, n.kids[static_cast<size_t>(k)]);
                    if (child.size() == 0 || child.lastKey() != n.key(k) ||
                        child.lastRec() != n.recs[static_cast<size_t>(k)])
                        damaged(what + ": separatore errato alla " + where(off));
                    below.push_back(n.kids[static_cast<size_t>(k)]);
                }
            }
        }
        if (leaves) return count;
        level.swap(below);
    }
}

// A page changed in the cache is newer than the file, so its cached copy is the one checked; an
// unchanged one is passed over in favour of readNode().
CdxIndex::Node CdxIndex::checkedCopy(const Tag& tag, uint32_t off) {
    if (Node* n = cache_->find(pageKey(tag.header, off)); n && n->dirty) return *n;
    return readNode(tag, off, true);
}

void CdxIndex::verifyTagList() {
    std::unordered_set<std::string> names;
    for (const Tag& t : tags_)
        if (!names.insert(t.name).second)
            damaged("l'ordine " + t.name + " compare due volte nell'elenco degli ordini");
}

// Every page of the free list holds what a free page holds and is reached by
// no tree and no header.
void CdxIndex::verifyFreeList(const std::unordered_map<uint32_t, std::string>& owner) {
    std::unordered_set<uint32_t> seen;
    const std::string what = "elenco delle pagine libere";
    for (uint32_t off = freeHead_; off != kNone;) {
        // The first two pages are the header's, so no free page starts below 2 * kPage. The sum is
        // made in 64 bits: in 32, an offset near the top would wrap to a small value and pass.
        if (off % kPage != 0 || off < 2 * kPage || uint64_t(off) + kPage > fileEnd_)
            damaged(what + ": " + where(off) + " fuori dal file");
        // Without this a chain A, B, A would never reach kNone.
        if (!seen.insert(off).second) damaged(what + ": catena circolare alla " + where(off));
        if (auto it = owner.find(off); it != owner.end())
            damaged(what + ": la " + where(off) + " è in uso da " + it->second);
        std::array<uint8_t, kPage> page{};
        readPage(off, page.data());
        uint32_t next = kNone;
        if (!readFreePage(page.data(), next))
            damaged(what + ": la " + where(off) + " non è libera");
        off = next;
    }
}

// Gives the entry count of each order, in the sequence of tags_; the directory's own count is
// dropped. Headers are claimed first, then the trees, and the free list comes last because it
// needs `owner` complete.
std::vector<std::size_t> CdxIndex::verify() {
    refresh();
    applyAllQueued(bool(beforeWrite_));
    verifyTagList();
    std::unordered_map<uint32_t, std::string> owner;
    owner.emplace(0, "l'intestazione");
    owner.emplace(kPage, "l'intestazione");
    for (const Tag& t : tags_) {
        const std::string what = "l'intestazione dell'ordine " + t.name;
        for (uint32_t off : {t.header, t.header + kPage})
            if (auto [at, fresh] = owner.try_emplace(off, what); !fresh)
                damaged(what + ": " + where(off) + " raggiunta due volte (anche da " + at->second +
                        ")");
    }
    verifyTag(*dir_, owner);
    std::vector<std::size_t> counts;
    for (Tag& t : tags_) counts.push_back(verifyTag(t, owner));
    verifyFreeList(owner);
    return counts;
}

// The short check: names, the directory's leaves, each order's root and the free list, without
// walking the orders' trees.
void CdxIndex::checkHeaders() {
    refresh();
    verifyTagList();
    // The directory's leaves, as the list of tags was read from them.
    uint32_t off = dir_->root;
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        Node n = checkedCopy(*dir_, off);
        if (n.leaf() || n.size() == 0) break;
        off = n.kids[0];
    }
    // Follows the leaves by their right links; `seen` ends the loop at a page already met.
    std::unordered_set<uint32_t> seen;
    while (off != kNone && seen.insert(off).second) off = checkedCopy(*dir_, off).right;
    for (const Tag& t : tags_) {
        Node n = checkedCopy(t, t.root);
        if (!(n.attr & kAttrRoot))
            damaged("la radice dell'ordine " + t.name + " non è segnata come tale");
    }
    // The free list alone, without the trees: each page must look free.
    verifyFreeList({});
}

}  // namespace corvenzia
