// Where everything lies in a compound index file, and why. The file is made of
// 512-byte pages and every pointer in it is a byte offset from its start.
//
//   page 0 and 1    the tag directory's header (a tag header like any other)
//   then            tag headers (two pages each), tree nodes and free pages,
//                   in whatever order they were allocated
//
// Numbers in headers and leaves are little-endian; the record numbers and child
// pointers of interior nodes are big-endian, and so is the change counter.
#pragma once

#include <cstdint>

namespace corvenzia::cdx {

constexpr uint32_t kPage = 512;
// "No page": the end of a sibling chain, an empty free list.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Keys longer than this leave too few per interior node to make a tree.
constexpr int kMaxKeyLength = 240;

// --- a tag header (and the directory's, at offset 0): two pages -------------
namespace header {
constexpr int kRoot = 0;        // 4: offset of the tree's root node
constexpr int kFreeList = 4;    // 4: first free page (0 or kNone: none); the directory's only
constexpr int kCounter = 8;     // 4, big-endian: bumped by every write, so other
                                // handles know their cached pages are stale
constexpr int kKeyLength = 12;  // 2
constexpr int kOptions = 14;    // 1: the kOpt* flags below
constexpr int kSignature = 15;  // 1: written as 1
// Bytes 16..501 are reserved by the format and left zero by other writers. The
// directory header keeps there the stamp of the table it was last brought in
// step with (see stamp below).
constexpr int kDescending = 502;     // 2: 0 ascending; we read only ascending tags
constexpr int kForStart = 504;       // 2: where the FOR expression starts in the pool
constexpr int kForLength = 506;      // 2: its length with the NUL (1: none)
constexpr int kKeyStart = 508;       // 2: where the key expression starts in the pool
constexpr int kKeyTextLength = 510;  // 2: its length with the NUL
constexpr int kPool = 512;           // the second page: the expression texts, NUL-terminated
constexpr int kSize = 2 * static_cast<int>(kPage);
}  // namespace header

// Tag options (header::kOptions).
constexpr uint8_t kOptUnique = 0x01;     // the first record of each key only
constexpr uint8_t kOptFor = 0x08;        // has a FOR clause (we write none)
constexpr uint8_t kOptCompact = 0x20;    // compact leaves: the only kind we read
constexpr uint8_t kOptCompound = 0x40;   // part of a compound file
constexpr uint8_t kOptDirectory = 0x80;  // the tag directory itself

// The directory's key: a tag name blank-padded to 10 bytes; its "record number"
// is the offset of the tag's header.
constexpr int kTagNameLength = 10;

// --- a node (leaf or interior): one page -------------------------------------
namespace node {
constexpr int kAttributes = 0;  // 2: kAttr* below, added
constexpr int kCount = 2;       // 2: number of keys
constexpr int kLeft = 4;        // 4: left sibling on the same level, kNone at the edge
constexpr int kRight = 8;       // 4: right sibling
// Interior: entries from here, each key bytes + record number + child pointer
// (both big-endian); the child holds keys up to and including the entry's.
constexpr int kInteriorEntries = 12;
constexpr int kInteriorArea = 500;
// Leaf: the bit layout of its entries, then the entries from the front and the
// key bytes packed from the end of the page backwards.
constexpr int kFreeSpace = 12;   // 2: bytes left between entries and key bytes
constexpr int kRecordMask = 14;  // 4
constexpr int kDupMask = 18;     // 1
constexpr int kTrailMask = 19;   // 1
constexpr int kRecordBits = 20;  // 1
constexpr int kDupBits = 21;     // 1
constexpr int kTrailBits = 22;   // 1
constexpr int kEntryBytes = 23;  // 1
constexpr int kLeafEntries = 24;
constexpr int kLeafArea = 488;  // bytes 24..511
}  // namespace node

constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

// --- a free page ---------------------------------------------------------------
// Freed pages form a chain from the directory's header::kFreeList: the first 4
// bytes name the next free page (0 at the end), the rest of the page is zero.
// No live page looks like that (a node's siblings and a tag header's key length
// are never zero), so a page that does not is never handed out again.
namespace freepage {
constexpr int kNext = 0;
}  // namespace freepage

// --- the stamp of the table in step ------------------------------------------------
// Kept in the reserved bytes of the directory header. Every writer counts a
// change in before it writes a row whose keys move (or a new row) and out once
// every order holds the row's keys, with the table's record count then. A file
// whose count of changes under way is zero and whose record count is the
// table's was left in step; one with a change still counted (a writer stopped
// half way), or without a stamp (written by another program, or before the
// stamp existed), must be checked key by key.
// With the record count go the table file's length and last-write time as this
// program saw them after its last write, so a row written since by a program
// that does not keep the index shows too.
namespace stamp {
constexpr int kMagic = 16;                    // 4: kMagicValue when the stamp is present
constexpr int kRecords = 20;                  // 4: the table's record count at the last change
constexpr int kPending = 24;                  // 4: changes under way
constexpr int kSize = 28;                     // 8: the table file's length then
constexpr int kModified = 36;                 // 8: its last-write time then, in nanoseconds
constexpr uint32_t kMagicValue = 0x315A4443;  // "CDZ1"
}  // namespace stamp

// Pages reached going down from a root; deeper means a damaged file.
constexpr int kMaxDepth = 64;

}  // namespace corvenzia::cdx
