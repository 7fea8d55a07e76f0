/*
 * Turns the bytes of an index page into a Node and back, and edits the entries of a Node in
 * memory. decode() rebuilds a leaf key from the bytes shared with the key before it, the bytes
 * stored in the page and the trailing pad bytes; encode() works those counts out again from the
 * full keys. leafLayout(), trailing() and common() serve both used() and encode(), which must go
 * on counting alike. The edits keep keys, recs and, in interior nodes, kids in step by index. They
 * do not check for room: fits() tells that, and encode() throws BadPage.
 */
#include "platform/data/cdx_page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/data/le_bytes.h"

namespace corvenzia::cdx {

using namespace bytes;

namespace {
int bitLength(uint32_t v) { return v == 0 ? 0 : 32 - std::countl_zero(v); }

// The first and the last sizeof(W) bytes of `n`, which overlap when `n` is
// under twice that: every byte read before any is written.
template <class W>
inline void copyEnds(char* to, const char* from, int n) {
    // `n` must lie between sizeof(W) and twice that: less would reach before the start, more would
    // leave a hole in the middle.
    W a, b;
    std::memcpy(&a, from, sizeof a);
    std::memcpy(&b, from + n - sizeof b, sizeof b);
    std::memcpy(to, &a, sizeof a);
    std::memcpy(to + n - sizeof b, &b, sizeof b);
}

// The pieces of a leaf's keys, a few bytes each, moved without a call.
inline void copyBytes(char* to, const char* from, int n) {
    // Each width serves lengths up to twice its own: for n = 11 the two words cover bytes 0-7 and
    // 3-10. Zero copies nothing.
    if (n > 16)
        std::memmove(to, from, static_cast<size_t>(n));
    else if (n >= 8)
        copyEnds<uint64_t>(to, from, n);
    else if (n >= 4)
        copyEnds<uint32_t>(to, from, n);
    else if (n >= 2)
        copyEnds<uint16_t>(to, from, n);
    else if (n == 1)
        *to = *from;
}
inline void fillBytes(char* to, char pad, int n) {
    // The product repeats the pad in all eight bytes (0x20 gives 0x2020202020202020), so byte
    // order does not matter. The cast keeps a pad above 0x7F from being sign-extended.
    const uint64_t w = 0x0101010101010101ULL * static_cast<uint8_t>(pad);
    if (n >= 8) {
        if (n > 16) {
            std::memset(to, pad, static_cast<size_t>(n));
            return;
        }
        std::memcpy(to, &w, 8);
        std::memcpy(to + n - 8, &w, 8);
    } else if (n >= 4) {
        std::memcpy(to, &w, 4);
        std::memcpy(to + n - 4, &w, 4);
    } else if (n >= 2) {
        std::memcpy(to, &w, 2);
        std::memcpy(to + n - 2, &w, 2);
    } else if (n == 1) {
        *to = pad;
    }
}
}  // namespace

LeafLayout leafLayout(int keyLength, uint32_t maxRec) {
    LeafLayout l;
    // Enough bits for the key length itself, not just for less than it, since a key made only of
    // pad bytes has a trailing count equal to its length.
    l.kb = bitLength(static_cast<uint32_t>(keyLength));
    int need = std::max(bitLength(maxRec), 1);
    // Rounded up to whole bytes. Key length 10 and record 1000 need 10 + 2 * 4 = 18 bits, so 3
    // bytes, and the record number then gets 24 - 8 = 16 bits.
    l.bpe = std::max(3, (need + 2 * l.kb + 7) / 8);
    // Spare bits go to the record number up to 32. With a key length of 3 and a 32-bit record
    // number, 5 bytes leave 36 bits, of which 4 stay unused.
    l.rb = std::min(32, l.bpe * 8 - 2 * l.kb);
    return l;
}

// Both count eight bytes at a time where they can: they run for every key of
// every page written.
int trailing(std::string_view key, char pad) {
    int n = static_cast<int>(key.size());
    int t = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t pads = 0x0101010101010101ULL * static_cast<uint8_t>(pad);
        for (; n - t >= 8; t += 8) {
            uint64_t w = 0;
            std::memcpy(&w, key.data() + (n - t - 8), 8);
            // In little-endian order the key's last byte is the word's highest, so leading zero
            // bits of the XOR count matching bytes from the end: "ABCDE" and three spaces give 25
            // zero bits, and 25 / 8 = 3.
            if (w != pads) return t + std::countl_zero(w ^ pads) / 8;
        }
    }
    while (t < n && key[static_cast<size_t>(n - 1 - t)] == pad) ++t;
    return t;
}

// `limit` must not exceed the length of either key, as the sizes are not looked at here.
int common(std::string_view a, std::string_view b, int limit) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; limit - i >= 8; i += 8) {
            uint64_t x = 0, y = 0;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            // Here the first byte is the lowest, so trailing zero bits count from the start:
            // "ROMA0001" and "ROMA0002" give 56 / 8 = 7.
            if (x != y) return i + std::countr_zero(x ^ y) / 8;
        }
    }
    while (i < limit && a[static_cast<size_t>(i)] == b[static_cast<size_t>(i)]) ++i;
    return i;
}

void Node::insertAt(int i, std::string_view k, uint32_t rec, uint32_t kid) {
    // Exactly kl bytes are taken from `k`, whatever its size, so it must hold at least that many.
    // `i` may equal size(), which appends.
    keys.insert(static_cast<size_t>(i) * kl, k.data(), static_cast<size_t>(kl));
    recs.insert(recs.begin() + i, rec);
    if (!leaf()) kids.insert(kids.begin() + i, kid);
    dirty = true;
}

void Node::eraseAt(int i) {
    keys.erase(static_cast<size_t>(i) * kl, static_cast<size_t>(kl));
    recs.erase(recs.begin() + i);
    if (!leaf()) kids.erase(kids.begin() + i);
    dirty = true;
}

void Node::setSeparator(int i, std::string_view k, uint32_t rec) {
    // An equal separator returns early so that the node is not marked dirty for nothing.
    if (key(i) == k && recs[static_cast<size_t>(i)] == rec) return;
    keys.replace(static_cast<size_t>(i) * kl, static_cast<size_t>(kl), k.data(),
                 static_cast<size_t>(kl));
    recs[static_cast<size_t>(i)] = rec;
    dirty = true;
}

void Node::moveTail(int from, Node& to) {
    // A leaf's entries in an interior node would leave it without child
    // pointers (and the other way round, a subtree without a parent).
    if (leaf() != to.leaf() || kl != to.kl) throw BadPage("nodi di livelli diversi affiancati");
    // The tail is copied in full before this node is cut, and `to` must hold the entries that come
    // before it in key order. The left and right links are not touched.
    to.keys.append(keys, static_cast<size_t>(from) * kl, std::string::npos);
    to.recs.insert(to.recs.end(), recs.begin() + from, recs.end());
    if (!leaf()) to.kids.insert(to.kids.end(), kids.begin() + from, kids.end());
    keys.resize(static_cast<size_t>(from) * kl);
    recs.resize(static_cast<size_t>(from));
    if (!leaf()) kids.resize(static_cast<size_t>(from));
    dirty = to.dirty = true;
}

void Node::clear() {
    // Only the entries go: offset, attributes, links, key length and pad stay.
    keys.clear();
    recs.clear();
    kids.clear();
    dirty = true;
}

int Node::used() const {
    // Each interior entry is a whole key, a 4-byte record number and a 4-byte child pointer, with
    // no compression.
    if (!leaf()) return size() * (kl + 8);
    uint32_t maxRec = 0;
    // The greatest record number sets the width of every entry. With key length 10, going from
    // 65535 to 65536 takes each entry from 3 to 4 bytes, so one insertion can cost far more than
    // its own key.
    for (uint32_t r : recs) maxRec = std::max(maxRec, r);
    LeafLayout l = leafLayout(kl, maxRec);
    int bytes = size() * l.bpe;
    for (int i = 0; i < size(); ++i) {
        int trail = trailing(key(i), pad);
        // The limit keeps shared and trailing bytes from being counted twice. For "AB" and two
        // spaces after an equal key, trail is 2 and dup stops at 2, not 4, so no key bytes are
        // stored.
        int dup = i == 0 ? 0 : common(key(i - 1), key(i), kl - trail);
        bytes += kl - dup - trail;
    }
    return bytes;
}

bool Node::fits() const { return used() <= (leaf() ? node::kLeafArea : node::kInteriorArea); }

void decode(const uint8_t* p, uint32_t offset, int kl, char pad, uint64_t fileEnd, Node& out) {
    // `out` is filled as the page is read, so after a BadPage its contents must not be used.
    out.offset = offset;
    out.attr = le16(p + node::kAttributes);
    int n = le16(p + node::kCount);
    out.left = le32(p + node::kLeft);
    out.right = le32(p + node::kRight);
    out.kl = kl;
    out.pad = pad;
    out.dirty = false;
    out.keys.clear();
    out.recs.clear();
    out.kids.clear();
    if (out.attr > 3) throw BadPage("tipo di nodo sconosciuto");
    // A node's room is used again for page after page (see NodeCache::emplace()):
    // grown to what this page needs, not to twice what it had, as a string
    // grows, so that it stays near the size of the largest page it held.
    const std::size_t bytes = static_cast<size_t>(n) * kl;
    if (out.keys.capacity() < bytes)
        out.keys = std::string(bytes, '\0');
    else
        out.keys.resize(bytes);
    out.recs.resize(static_cast<size_t>(n));
    if (out.leaf()) {
        int rb = p[node::kRecordBits], db = p[node::kDupBits], tb = p[node::kTrailBits];
        int bpe = p[node::kEntryBytes];
        if (bpe < 1 || bpe > 8 || rb > 32 || db > 16 || tb > 16 || rb + db + tb > bpe * 8)
            throw BadPage("formato delle voci non valido");
        if (node::kLeafEntries + n * bpe > static_cast<int>(kPage)) throw BadPage("troppe voci");
        const uint64_t rmask = rb == 32 ? 0xFFFFFFFFull : ((1ull << rb) - 1);
        const uint64_t dmask = (1ull << db) - 1, tmask = (1ull << tb) - 1;
        // Key bytes are laid from the end of the page downwards while the entries grow upwards
        // from the header; `floor` is where the entries end and the keys must stop.
        int pos = kPage;
        const int floor = node::kLeafEntries + n * bpe;
        char* k = out.keys.data();
        // An entry's bytes in one word where eight bytes lie within the page.
        const uint64_t emask = bpe == 8 ? ~0ull : (1ull << (8 * bpe)) - 1;
        for (int i = 0; i < n; ++i) {
            uint64_t v = 0;
            const int at = node::kLeafEntries + i * bpe;
            const uint8_t* e = p + at;
            // An entry starting in the last seven bytes of the page is put together byte by byte,
            // since an eight-byte load would read beyond it.
            if (at + 8 <= static_cast<int>(kPage)) {
                v = le64(e) & emask;
            } else {
                for (int b = bpe - 1; b >= 0; --b) v = (v << 8) | e[b];
            }
            uint32_t rec = static_cast<uint32_t>(v & rmask);
            int dup = static_cast<int>((v >> rb) & dmask);
            int trail = static_cast<int>((v >> (rb + db)) & tmask);
            // Checked before the subtraction, which would otherwise give a negative length.
            if (dup + trail > kl) throw BadPage("voce " + std::to_string(i) + " non valida");
            int nb = kl - dup - trail;
            pos -= nb;
            if (pos < floor) throw BadPage("chiavi oltre lo spazio del nodo");
            // The first key has no key before it in the buffer, so any shared count it carries is
            // filled with pad bytes.
            if (i > 0)
                copyBytes(k, k - kl, dup);  // shared with the key before
            else
                fillBytes(k, pad, dup);
            copyBytes(k + dup, reinterpret_cast<const char*>(p + pos), nb);
            fillBytes(k + dup + nb, pad, trail);
            out.recs[static_cast<size_t>(i)] = rec;
            k += kl;
        }
    } else {
        if (node::kInteriorEntries + n * (kl + 8) > static_cast<int>(kPage))
            throw BadPage("troppe voci");
        out.kids.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = p + node::kInteriorEntries + i * (kl + 8);
            std::memcpy(out.keys.data() + static_cast<size_t>(i) * kl, e, static_cast<size_t>(kl));
            // Interior entries hold their numbers big-endian, unlike the page header and the leaf
            // entries.
            out.recs[static_cast<size_t>(i)] = be32(e + kl);
            uint32_t kid = be32(e + kl + 4);
            // A child must start on a page boundary, past the first page and before the end of the
            // file.
            if (kid % kPage != 0 || kid < kPage || kid >= fileEnd)
                throw BadPage("puntatore fuori dal file");
            out.kids[static_cast<size_t>(i)] = kid;
        }
    }
}

std::string leafFieldsProblem(const uint8_t* p, int kl) {
    const int n = static_cast<int>(le16(p + node::kCount));
    const int rb = p[node::kRecordBits], db = p[node::kDupBits], tb = p[node::kTrailBits];
    const int bpe = p[node::kEntryBytes];
    // Shifting a 32-bit one by 32 is undefined, hence the separate case.
    const uint32_t rmask = rb == 32 ? 0xFFFFFFFFu : ((1u << rb) - 1);
    if (le32(p + node::kRecordMask) != rmask) return "maschera dei numeri di record errata";
    if (p[node::kDupMask] != ((1u << db) - 1) || p[node::kTrailMask] != ((1u << tb) - 1))
        return "maschere dei conteggi errate";
    int keyBytes = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t v = 0;
        const uint8_t* e = p + node::kLeafEntries + i * bpe;
        for (int b = bpe - 1; b >= 0; --b) v = (v << 8) | e[b];
        const int dup = static_cast<int>((v >> rb) & ((1ull << db) - 1));
        const int trail = static_cast<int>((v >> (rb + db)) & ((1ull << tb) - 1));
        // The counts can be subtracted without a check because decode() has already refused
        // entries where they exceed the key length.
        keyBytes += kl - dup - trail;
    }
    if (static_cast<int>(le16(p + node::kFreeSpace)) != node::kLeafArea - n * bpe - keyBytes)
        return "spazio libero indicato errato";
    return {};
}

void encode(const Node& n, uint8_t* p) {
    // Clears what the page held before, so the gap between entries and keys is written as zeros.
    std::memset(p, 0, kPage);
    putLe16(p + node::kAttributes, n.attr);
    putLe16(p + node::kCount, static_cast<uint32_t>(n.size()));
    putLe32(p + node::kLeft, n.left);
    putLe32(p + node::kRight, n.right);
    const int kl = n.kl;
    if (n.leaf()) {
        uint32_t maxRec = 0;
        for (uint32_t r : n.recs) maxRec = std::max(maxRec, r);
        LeafLayout l = leafLayout(kl, maxRec);
        putLe32(p + node::kRecordMask, l.rb == 32 ? 0xFFFFFFFFu : ((1u << l.rb) - 1));
        p[node::kDupMask] = static_cast<uint8_t>((1u << l.kb) - 1);
        p[node::kTrailMask] = static_cast<uint8_t>((1u << l.kb) - 1);
        p[node::kRecordBits] = static_cast<uint8_t>(l.rb);
        p[node::kDupBits] = static_cast<uint8_t>(l.kb);
        p[node::kTrailBits] = static_cast<uint8_t>(l.kb);
        p[node::kEntryBytes] = static_cast<uint8_t>(l.bpe);
        int pos = kPage;
        const int floor = node::kLeafEntries + n.size() * l.bpe;
        for (int i = 0; i < n.size(); ++i) {
            std::string_view k = n.key(i);
            int trail = trailing(k, n.pad);
            int dup = i == 0 ? 0 : common(n.key(i - 1), k, kl - trail);
            int nb = kl - dup - trail;
            pos -= nb;
            // Tested before the copy, so key bytes never land on the entry area. The page is left
            // part written when this throws.
            if (pos < floor) throw BadPage("nodo troppo pieno in scrittura");
            std::memcpy(p + pos, k.data() + dup, static_cast<size_t>(nb));
            // Record number in the low bits, then dup, then trail. With 16 and 4 bits, record 5,
            // dup 3 and trail 2 give 0x230005, stored as 05 00 23.
            uint64_t v = uint64_t(n.recs[static_cast<size_t>(i)]) | (uint64_t(dup) << l.rb) |
                         (uint64_t(trail) << (l.rb + l.kb));
            uint8_t* e = p + node::kLeafEntries + i * l.bpe;
            if constexpr (std::endian::native == std::endian::little)
                std::memcpy(e, &v, static_cast<size_t>(l.bpe));
            else
                for (int b = 0; b < l.bpe; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
        }
        // What lies between the end of the entries and the lowest key byte.
        putLe16(p + node::kFreeSpace, static_cast<uint32_t>(pos - floor));
    } else {
        if (!n.fits()) throw BadPage("nodo troppo pieno in scrittura");
        // Without this the loop below could read past the end of kids.
        if (n.kids.size() != n.recs.size()) throw BadPage("nodo interno senza i suoi puntatori");
        for (int i = 0; i < n.size(); ++i) {
            uint8_t* e = p + node::kInteriorEntries + i * (kl + 8);
            std::memcpy(e, n.key(i).data(), static_cast<size_t>(kl));
            putBe32(e + kl, n.recs[static_cast<size_t>(i)]);
            putBe32(e + kl + 4, n.kids[static_cast<size_t>(i)]);
        }
    }
}

bool readFreePage(const uint8_t* page, uint32_t& next) {
    next = le32(page + freepage::kNext);
    // Anything but zeros after the link means the page is not free. `next` has been set by then,
    // so it counts only when the result is true.
    for (uint32_t i = freepage::kNext + 4; i < kPage; ++i)
        if (page[i] != 0) return false;
    // Both 0 and kNone are taken as the end of the list, and the caller sees only kNone.
    if (next == 0 || next == kNone) {
        next = kNone;
        return true;
    }
    // Only the alignment is tested; whether the page lies within the file is for the caller to
    // check.
    return next % kPage == 0;
}

void writeFreePage(uint8_t* page, uint32_t next) {
    std::memset(page, 0, kPage);
    // The end of the list is stored as 0, which readFreePage() turns back into kNone.
    putLe32(page + freepage::kNext, next == kNone ? 0 : next);
}

}  // namespace corvenzia::cdx
