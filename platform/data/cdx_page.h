// One page of a compound index in memory, decoded, and its codec: the bytes of
// a leaf (compact entries with shared and trailing bytes left out) or of an
// interior node to a Node and back. Knows nothing of files, trees or caches.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/cdx_format.h"

namespace corvenzia::cdx {

// A page whose bytes do not hold together; the text says what, for a message.
class BadPage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Node {
    uint32_t offset = 0;
    uint16_t attr = 0;
    uint32_t left = kNone;
    uint32_t right = kNone;
    int kl = 0;
    char pad = ' ';    // the byte that trailing compression leaves out
    std::string keys;  // size() * kl bytes
    std::vector<uint32_t> recs;
    std::vector<uint32_t> kids;  // interior nodes only
    bool dirty = false;
    bool touched = false;  // already listed among the pages the changes under way reached

    bool leaf() const { return attr & kAttrLeaf; }
    // Bytes the entries take in the page, and whether they fit in it.
    int used() const;
    bool fits() const;
    int size() const { return static_cast<int>(recs.size()); }
    std::string_view key(int i) const {
        return {keys.data() + static_cast<size_t>(i) * static_cast<size_t>(kl),
                static_cast<size_t>(kl)};
    }
    std::string_view lastKey() const { return key(size() - 1); }
    uint32_t lastRec() const { return recs.back(); }

    void insertAt(int i, std::string_view k, uint32_t rec, uint32_t kid = 0);
    void eraseAt(int i);
    // Sets the separator of entry i (an interior node) when it differs.
    void setSeparator(int i, std::string_view k, uint32_t rec);
    // Moves entries [from, size()) to the end of `to`, a node of the same kind.
    void moveTail(int from, Node& to);
    void clear();
};

// A place in a node: the node and one of its entries (in an interior node on
// the way down, the one whose child is taken).
struct Step {
    Node* node;
    int index;
};

// The path from a root down to a leaf entry, a Step per level, the root's
// first. Held in place, with no allocation (a seek makes one): no tree is
// deeper than kMaxDepth, and a change adds one level above its root at most.
class Path {
  public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    Step& operator[](std::size_t i) { return steps_[i]; }
    Step& back() { return steps_[size_ - 1]; }
    const Step& back() const { return steps_[size_ - 1]; }
    void clear() { size_ = 0; }
    void push_back(Step s) {
        if (size_ == kCapacity) throw BadPage("albero troppo profondo");
        steps_[size_++] = s;
    }
    void pushFront(Step s) {
        if (size_ == kCapacity) throw BadPage("albero troppo profondo");
        for (std::size_t i = size_; i > 0; --i) steps_[i] = steps_[i - 1];
        steps_[0] = s;
        ++size_;
    }

  private:
    static constexpr std::size_t kCapacity = kMaxDepth + 8;
    Step steps_[kCapacity];
    std::size_t size_ = 0;
};

// Bytes per leaf entry and record-number bits for a leaf whose greatest record
// number is maxRec: the duplicate and trailing counts each take as many bits as
// the key length needs, the record number the rest, never fewer than three bytes.
struct LeafLayout {
    int kb = 0;   // bits of the duplicate count and of the trailing count
    int rb = 0;   // bits of the record number
    int bpe = 0;  // bytes per entry
};
LeafLayout leafLayout(int keyLength, uint32_t maxRec);

// Trailing pad bytes of a key, and bytes two keys share from the start (up to limit).
int trailing(std::string_view key, char pad);
int common(std::string_view a, std::string_view b, int limit);

// Page bytes to a node of key length kl; child pointers must lie before fileEnd.
// Throws BadPage.
void decode(const uint8_t* page, uint32_t offset, int kl, char pad, uint64_t fileEnd, Node& out);
// The bookkeeping of a leaf page that decode() does not need but other
// programs read: its free space and its three masks, which must agree with its
// entries and bit counts. Empty when they do, else what is wrong. The page
// must decode with key length kl.
std::string leafFieldsProblem(const uint8_t* page, int kl);
// A node to page bytes (kPage of them). Throws BadPage when it does not fit.
void encode(const Node& n, uint8_t* page);

// What a free page holds: the next free page (kNone at the end). False when
// the bytes are not those of a free page.
bool readFreePage(const uint8_t* page, uint32_t& next);
void writeFreePage(uint8_t* page, uint32_t next);

}  // namespace corvenzia::cdx
