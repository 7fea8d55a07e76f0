// The B-tree of an order, as pages of a store: the walk down to a leaf entry
// and every change of the tree (insert, the cut of a page that no longer fits,
// the packing rule, removal, the bulk build of a whole order). It knows
// nothing of files, locks, caches or the change counter: those belong to the
// index handle (cdx_index.h), which is the store its pages come from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/cdx_page.h"
#include "platform/data/cdx_tag.h"
#include "platform/data/cdx_types.h"
#include "platform/data/packed_entries.h"

namespace corvenzia::cdx {

// Where the writer gets and puts its pages. What it may rely on: a page's Node
// stays where it is in memory from the first time a change reaches it until
// that change ends (nothing is evicted meanwhile), and a page it marks dirty
// reaches the file with the change.
class PageStore {
  public:
    // A page of the order (decoded with its key length), for reading or
    // changing: a change that reaches it writes it if it is marked dirty.
    virtual Node& node(const Tag& tag, uint32_t offset) = 0;
    // node(), or, when the store reads from memory alone, the page in memory
    // and nullptr when it is not there.
    virtual Node* readable(const Tag& tag, uint32_t offset) = 0;
    // A decoded copy that does not stay in memory (walks over a whole tree).
    virtual Node copyOf(const Tag& tag, uint32_t offset) = 0;
    // A new, empty page of the order, dirty.
    virtual Node& newNode(const Tag& tag, bool leaf) = 0;
    // A page's place for the bulk build, which writes the page itself.
    virtual uint32_t allocPage() = 0;
    // The page goes to the free list; its Node is gone.
    virtual void freePage(const Tag& tag, uint32_t offset) = 0;
    // Encoded pages straight to the file (the bulk build's).
    virtual void writePage(uint32_t offset, const uint8_t* bytes, std::size_t len) = 0;
    // Throws CdxError::Kind::Damaged naming the file and `what`.
    [[noreturn]] virtual void damaged(const std::string& what) const = 0;

  protected:
    ~PageStore() = default;
};

// What every change leaves, and verify() checks: every leaf lies at the same
// depth; each level's nodes are linked to their neighbours left and right
// (kNone at the ends); the root alone is marked as such, and only a root that
// is a leaf may be empty; an interior entry is its child's last entry (key
// and record number); keys ascend through the leaves, equal keys by record
// number, and a unique order holds each key once; every node fits its page.
// Packing: a node that no longer fits is cut into as few pieces as will do,
// about equally full (cutPoints()); a node down to a third of its page after
// a removal joins a neighbour under the same parent when both fit in one; the
// bulk build fills each leaf as full as it takes.
class TreeWriter {
  public:
    explicit TreeWriter(PageStore& store) : store_(store) {}
    TreeWriter(const TreeWriter&) = delete;
    TreeWriter& operator=(const TreeWriter&) = delete;

    // The path from the root to the lower bound of (key, recno); a key shorter
    // than the order's lands on the first key beginning with it. Empty when a
    // read from memory alone misses a page.
    Path descend(const Tag& tag, std::string_view key, uint32_t recno);
    // True when the order holds the key (of the full length).
    bool hasKey(const Tag& tag, std::string_view key);

    void insert(Tag& tag, std::string_view key, uint32_t recno);
    // For a unique order: false, changing nothing, when the order holds the
    // key already; else the entry goes in (one walk down for both).
    bool insertNew(Tag& tag, std::string_view key, uint32_t recno);
    // False when the entry was not there.
    bool remove(Tag& tag, std::string_view key, uint32_t recno);
    // Entries in index order (`keys` holds `count` keys of the order's length
    // one after the other, taken in the order `order` gives, with `recs` their
    // record numbers), from `from` on: those that belong in the leaf where the
    // first of them goes go in together. Returns where the rest begin.
    std::size_t insertRun(Tag& tag, std::string_view keys, const std::vector<uint32_t>& recs,
                          const std::vector<uint32_t>& order, std::size_t from);

    // Every page of the tree under `root` freed.
    void freeTree(const Tag& tag, uint32_t root);
    // Replaces the order's whole contents: sorts the entries (when they are
    // not in order already) and writes the tree bottom up, the old tree's
    // pages freed first (those of a tree that does not hold together are
    // left where they are). A unique order keeps the first record of each
    // key; the result is the number of entries left out for that reason.
    // Throws std::invalid_argument before anything changes when an entry
    // does not suit the order.
    std::size_t build(Tag& tag, PackedEntries& entries);

  private:
    void mergeIntoLeaf(Tag& tag, Path& path,
                       const std::vector<std::pair<std::string_view, uint32_t>>& run);
    const std::vector<int>& cutPoints(const Node& n);
    void settleUp(Tag& tag, Path& path, std::size_t level);
    void fixAfterRemove(Tag& tag, Path& path);
    void setRoot(Tag& tag, Node& root);
    void unlink(const Tag& tag, const Node& n);
    uint32_t writeTree(const Tag& tag, const PackedEntries& entries);
    void encodeNode(const Node& n, uint8_t* page) const;

    PageStore& store_;
    // Buffers kept from page to page by insertRun(), mergeIntoLeaf(),
    // cutPoints() and settleUp().
    std::vector<std::pair<std::string_view, uint32_t>> run_;
    std::string mergeKeys_;
    std::vector<uint32_t> mergeRecs_;
    std::vector<int> cuts_, cutWhole_, cutAfter_, cutFull_;
    std::vector<int64_t> cutUpTo_;
    std::vector<Node*> pieces_;
};

}  // namespace corvenzia::cdx
