// The compound index file of a table (TABLE.CDX): several orders (tags) in one
// file of 512-byte pages. A tag directory lists the tags by name; each tag has a
// 1024-byte header holding its key length, options and key expression text, and a
// B-tree whose interior nodes carry whole keys and whose leaves are compact:
// every key keeps only the bytes after those it shares with the key before it and
// before its trailing pad bytes, beside a bit-packed record number.
//
// Entries are (key, record number) pairs kept in key order, equal keys by record
// number. Several handles (workstations) may share one file: a writer bumps the
// change counter in the file header on every write, and a reader that takes the
// index lock calls refresh() so it drops what it cached from before. Locking
// itself belongs to the caller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/data/cdx_types.h"
#include "platform/data/index_key.h"
#include "platform/data/packed_entries.h"
#include "platform/data/page_file.h"
#include "platform/data/table_state.h"

namespace corvenzia {

namespace cdx {
struct Node;
class Path;
struct Step;
struct Tag;
class NodeCache;
class TreeWriter;
}  // namespace cdx

// What a tag is: its name (up to 10 characters, kept upper case), the key
// expression text stored with it, its fixed key length, whether it refuses a
// second row with the same key, and what its key bytes are made of.
struct CdxTagSpec {
    std::string name;
    std::string expression;
    int keyLength = 0;
    bool unique = false;
    KeyKind kind = KeyKind::Character;
};

// What the file says of the table it was last brought in step with (see
// cdx_format.h): present false for a file without a stamp.
struct CdxStamp {
    bool present = false;
    uint32_t pending = 0;  // changes under way
    TableFileState table;
};

class CdxIndex;

// A position in one order. After a seek that finds nothing the cursor rests on the
// first greater key (or past the last); valid() says whether it rests on an entry.
// A cursor survives changes to the index: it finds its place again by its key and
// record number. first(), last() and the seeks look at the change counter first
// (refresh()); next() and prev() do when they leave the page in memory, so a walk
// reads no page that another handle has changed since. A cursor must not outlive
// its index.
class CdxCursor {
  public:
    bool first();
    bool last();
    // Exact seek with a key of the full length, or a shorter key that lands on the
    // first key beginning with it. True when such a key exists.
    bool seek(std::string_view key);
    // Lands on exactly this entry; false (resting on the next greater entry) when absent.
    bool seekEntry(std::string_view key, uint32_t recno);
    bool next();
    bool prev();
    // A step that stays in the page in memory, with nothing read from the
    // file and nothing changed since: true when it could be made.
    bool nextInPage() { return stepInPage(1); }
    bool prevInPage() { return stepInPage(-1); }
    // The record numbers of the entries `skip` + 1 .. `skip` + `max` places
    // past the cursor's, from its page and the pages after it that are in
    // memory: the rows a walk onwards meets next, for bringing them near. A
    // hint only: nothing is read or checked, it stops at the first page not
    // in memory, and it may be stale.
    std::size_t following(std::size_t skip, uint32_t* out, std::size_t max);

    bool valid() const { return valid_; }
    const std::string& key() const { return key_; }
    uint32_t recno() const { return recno_; }
    const std::string& tag() const { return tag_; }

  private:
    friend class CdxIndex;
    CdxCursor(CdxIndex* index, std::string tag) : index_(index), tag_(std::move(tag)) {}
    bool stepInPage(int direction);
    // The entries of the leaf the cursor rests on copied out, once the cursor
    // steps within it, so a walk's steps look nothing up: true when they are
    // (or now are) those of the page in memory.
    bool pageCopied();

    CdxIndex* index_;
    std::string tag_;
    bool valid_ = false;
    std::string key_;
    uint32_t recno_ = 0;
    uint32_t leaf_ = 0;
    uint32_t tagHeader_ = 0;
    int pos_ = 0;
    uint64_t epoch_ = 0;
    // After moving past either end, where the cursor went: -1 before the first, +1 after the last.
    int end_ = 0;
    // See pageCopied(): the copy's page and epoch (0: none), keys, record
    // numbers and the pages beside it.
    uint32_t copyLeaf_ = 0;
    uint64_t copyEpoch_ = 0;
    int copyKl_ = 0;
    std::string copyKeys_;
    std::vector<uint32_t> copyRecs_;
    uint32_t copyRight_ = 0;
    // Leaves the cursor came to by steps since it was last put in place:
    // how far a walk reads ahead (see CdxIndex::step).
    int stepped_ = 0;
};

// What the code of the index relies on (checked where cdx_checks.h says):
//
// Locks, held by the caller (the order store): a read of cursors holds the
// index lock shared, or none in readFromMemory(); every change, stamp and
// flushDeferred() holds it exclusively, or the table is open here alone (the
// start-up check, a new file), and deferWrites() .. flushDeferred() happen
// under the table's file lock or within one row's change under the exclusive
// lock, so that no other handle writes the file meanwhile. lockTaken() and
// lockReleased() bracket the time the counter may be trusted without reading,
// and with lockTakenForWrite() tell which lock is held: a page written under
// the shared lock, or a read from memory alone under either, is a fault.
//
// Modes: a batch is off, deferring, or lost (a failure forgot what it held;
// flushDeferred() says so once): never deferring and lost at once. Keys wait
// in `queued_` only in
// a batch. A read from memory alone never happens in a batch or inside a
// change. Outside a change and a batch no bytes are kept for a rollback:
// everything reached the file at the last commit.
//
// Cache: a page is cached under (its order's header, its offset), decoded
// with that order's key length; it holds the file's bytes at the last commit
// or, when dirty, a change not yet written, which is then listed in
// `touched_`. Nothing is evicted while a change holds pointers to pages,
// only by trim() between changes (dirty pages are never evicted): the page
// store the tree writer (cdx_tree.h) changes the trees through is this
// cache, which so keeps the promise that store makes.
class CdxIndex {
  public:
    // Says which kind of key bytes an existing tag holds, from its expression text
    // (the file does not record it). Without one, every tag is taken as character.
    using KindResolver = std::function<KeyKind(std::string_view expression)>;

    // A new, empty compound file, made under a fresh name; it replaces an
    // existing file of its name (never writing through a link there) at once,
    // or with `aside` only at takeName(), once it is complete: a rebuild that
    // fails half-way then leaves the old file as it was.
    static std::unique_ptr<CdxIndex> create(const std::filesystem::path& path,
                                            KindResolver kindOf = {}, bool aside = false);
    // An existing file, read-write when allowed, else read-only.
    static std::unique_ptr<CdxIndex> open(const std::filesystem::path& path,
                                          KindResolver kindOf = {});
    // The same over bytes from elsewhere (memory, in tests); `path` names it in messages.
    static std::unique_ptr<CdxIndex> open(std::unique_ptr<PageFile> file,
                                          const std::filesystem::path& path,
                                          KindResolver kindOf = {});
    ~CdxIndex();
    CdxIndex(const CdxIndex&) = delete;
    CdxIndex& operator=(const CdxIndex&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool readOnly() const { return readOnly_; }
    // The open file, for the caller's index lock.
    int nativeHandle() const { return file_->nativeHandle(); }

    // Tags in name order.
    std::vector<CdxTagSpec> tags() const;
    bool hasTag(std::string_view name) const;
    CdxTagSpec tag(std::string_view name) const;
    void addTag(const CdxTagSpec& spec);
    void removeTag(std::string_view name);

    // Key maintenance. Each change first re-reads the change counter (so a handle
    // never writes over pages another one changed), and is written through, with
    // the counter moved on, before it returns; a change that fails writes nothing.
    // A key has exactly the tag's key length. A unique tag refuses a key it already
    // holds (CdxError::Kind::DuplicateKey) and changes nothing.
    void insert(std::string_view tag, std::string_view key, uint32_t recno);
    // False when the entry was not there.
    bool remove(std::string_view tag, std::string_view key, uint32_t recno);
    // The row's key changed from oldKey to newKey.
    void update(std::string_view tag, std::string_view oldKey, std::string_view newKey,
                uint32_t recno);
    // Replaces the tag's whole contents: sorts the entries and writes the tree bottom
    // up. A unique tag keeps the first record of each key; the result is the number of
    // entries it left out for that reason.
    std::size_t bulkBuild(std::string_view tag, PackedEntries entries);
    std::size_t bulkBuild(std::string_view tag, const std::vector<CdxEntry>& entries);

    CdxCursor cursor(std::string_view tag);
    // True when the tag holds a key that begins with `key`.
    bool contains(std::string_view tag, std::string_view key);

    // Walks every tag and checks its pages (kinds, sizes, order of keys across
    // pages, sibling links, separators, no page in two places) and the free
    // list (free pages only, none of them reached from a tree). Returns the
    // number of entries per tag in tag order; throws CdxError::Kind::Damaged
    // naming what is wrong.
    std::vector<std::size_t> verify();
    // The checks that need no walk of the trees: every tag's root page reads
    // as a node, and the free list is a chain of free pages. Throws like verify().
    void checkHeaders();

    // The stamp of the table this file was last in step with (as last read;
    // refresh() first for another handle's). changeBegins() before a change of
    // rows and keys, changeEnds() after it, rowsWritten() after a write that
    // moved no key; markInStep() once a walk or a rebuild found every order in
    // step. Each is written through like any change.
    CdxStamp stamp() const;
    void changeBegins();
    void changeEnds(const TableFileState& table);
    void rowsWritten(const TableFileState& table);
    void markInStep(const TableFileState& table);
    // A file made by create() is written under a fresh name; this gives it
    // the index's own name once it holds every key (see PageFile::takeName).
    void takeName();

    // The file's change counter as this handle last saw or wrote it.
    uint32_t changeCounter() const { return counter_; }
    // Re-reads the counter from the file; when another handle has written since,
    // drops every cached page and re-reads the tags. True when it had to.
    bool refresh();
    // True when a change failed and the file could not be put back as it was
    // before it (the disk refused that too): the orders must be built again
    // before they are trusted. A markInStep() after the rebuild clears it.
    bool needsRebuild() const { return broken_; }
    // Drops every cached page unconditionally.
    void invalidate();

    // The caller took the index lock (shared or exclusive): the counter is
    // read once now, and not again until lockReleased(), since no other handle
    // can write meanwhile.
    enum class Lock { Shared, Exclusive };
    void lockTaken(Lock kind);
    // In a batch the caller takes the exclusive lock only once a page is to
    // be written (see setBeforeWrite()): nothing is read again then, since
    // the table's file lock kept every other writer out meanwhile.
    void lockTakenForWrite();
    void lockReleased();

    // A read of cursors (seeks, steps, the first or last entry) made without
    // the index lock, from the pages in memory alone: true when it could be.
    // It reads nothing of the file but the change counter, after the pages:
    // a writer writes its pages first and the counter last, so while the
    // counter says what it said when those pages were read they are the
    // file's last committed state, whatever a writer is in the middle of.
    // False, with the cursors possibly moved, when a page is not in memory,
    // the counter moved, changes wait in memory, or the file lies where
    // only the lock brings other machines' writes in (a network share): the
    // caller takes the lock and makes the read again.
    template <class Read>
    bool readFromMemory(Read&& read);

    // While deferred, changes stay in the pages in memory (at most
    // `maxPages` of them, beyond which they are written at the next change)
    // and reach the file together at the next flushDeferred(), the caller's
    // exclusive lock held. For a caller that holds the table's file lock, so
    // no other handle writes this file meanwhile; other handles read the file
    // as it was before the batch.
    //
    // A new key of an order that allows equal keys does not even go into the
    // pages at once: it waits beside them, and the keys waiting for an order
    // go in together, in key order, each leaf reached once for all of them,
    // when the order is next read or changed otherwise, at flushDeferred(),
    // or once `maxQueued` bytes of them (keys and record numbers) wait.
    void deferWrites(std::size_t maxPages = kDeferredPages, std::size_t maxQueued = kQueuedBytes);
    // Throws (Io) when a failure during the batch made the index forget
    // changes that were waiting, even if that failure was reported already.
    void flushDeferred();
    // Forgets the changes waiting in memory without writing them and ends
    // the deferral: the index is again what the file holds.
    void discardDeferred();
    // Some 6 MB decoded. Waiting keys go in leaf after leaf and the changed
    // pages go out by the few thousand, while still near in memory: 100,000
    // rows appended to six orders of a million rows take half the memory and
    // less time so than with tens of thousands waiting, although the pages
    // above the leaves are written more than once.
    static constexpr std::size_t kDeferredPages = 4096;
    static constexpr std::size_t kQueuedBytes = std::size_t(32) << 20;  // 32 MB
    // Called before any page reaches the file. A caller that takes the
    // exclusive lock only once something is to be written takes it here;
    // with it installed, a read of an order whose keys wait may write pages
    // too, so that the changed pages stay within the bound.
    void setBeforeWrite(std::function<void()> hook) { beforeWrite_ = std::move(hook); }

  private:
    friend class CdxCursor;
    using Node = cdx::Node;
    using Tag = cdx::Tag;
    using Step = cdx::Step;
    using Path = cdx::Path;
    // The page store the tree writer works on: this handle's cache and file.
    class Pages;

    CdxIndex(std::filesystem::path path, std::unique_ptr<PageFile> file, bool readOnly,
             KindResolver kindOf);
    static std::unique_ptr<CdxIndex> make(std::filesystem::path path,
                                          std::unique_ptr<PageFile> file, bool readOnly,
                                          KindResolver kindOf);

    void loadHeader();
    void loadTags();
    Tag readTagHeader(uint32_t offset, const std::string& name);
    Tag& tagRef(std::string_view name);
    const Tag& tagRef(std::string_view name) const;

    Node& node(const Tag& tag, uint32_t offset);
    // The page for a read: node(), or in a read from memory alone the page in
    // memory, nullptr (and the miss noted) when it is not there.
    Node* readable(const Tag& tag, uint32_t offset);
    bool counterUnchanged();
    // The page at `offset` read and decoded from the file, bypassing the cache;
    // `strict`: a leaf's free space and masks must agree with its entries too.
    Node readNode(const Tag& tag, uint32_t offset, bool strict = false);
    bool pageInFile(uint32_t offset) const;
    void checkPageOffset(uint32_t offset) const;
    void decodePage(const Tag& tag, uint32_t offset, const uint8_t* page, bool strict, Node& n);
    // The children of `parent` not in memory yet, read into it together; see
    // position().
    void readAround(const Tag& tag, const Node& parent);
    Node& newNode(const Tag& tag, bool leaf);
    void freePage(const Tag& tag, uint32_t offset);
    uint32_t allocPage();
    // True when the page at `offset` may be handed out: it lies in the file, is
    // no header or root and none of this handle's live pages, and holds what a
    // free page holds; `next` is the following free page.
    bool isFreePage(uint32_t offset, uint32_t& next);
    void readPage(uint32_t offset, uint8_t* buf, std::size_t len = 512) const;
    // Every write goes through here: the bytes it replaces are kept first
    // (see keepBefore()), so that a change the disk refuses half way can be
    // taken back.
    void writePage(uint32_t offset, const uint8_t* buf, std::size_t len = 512);
    // The file's bytes in [offset, offset + len) that lie within its length
    // at the last commit, kept (a page kept twice goes back as first kept).
    void keepBefore(uint32_t offset, std::size_t len);
    // The file as it was at the last commit: the kept bytes written back and
    // the pages added since cut off. False when the disk refused that too.
    bool rollBack();
    // A commit: the header naming the pages written since is on the file.
    void settled();
    void encodeNode(const Node& node, uint8_t* page) const;

    enum class Pending { Add, Remove, Keep, Clear };
    void writeStamp(Pending change, const TableFileState* table);
    void beginWrite();
    void flush();
    void trimCache();
    [[noreturn]] void damaged(const std::string& what) const;
    // The invariants of the modes above, where the code passes from one
    // operation to the next.
    void checkModes() const;
    // A read from memory alone is made by a caller that holds no lock.
    void checkMemoryRead() const;

    void writing(const std::function<void()>& change);
    // After a change failed: its pages dropped and the file read again.
    void forgetChanges();
    // The keys waiting for `tag` put into its pages (see deferWrites());
    // `mayWrite`: the caller holds the exclusive lock, so pages can be written
    // on the way to keep the changed ones within the bound.
    void applyQueued(Tag& tag, bool mayWrite);
    void applyAllQueued(bool mayWrite);
    void dropQueued();
    // A decoded copy of a page that does not stay in the cache.
    Node copyOf(const Tag& tag, uint32_t offset);
    // The path from the root to the leaf entry; empty when a read from memory
    // alone misses a page.
    Path descend(Tag& tag, std::string_view key, uint32_t recno);
    std::size_t verifyTag(Tag& tag, std::unordered_map<uint32_t, std::string>& owner);
    // A page as the file holds it, checked strictly; one with changes not yet
    // written as it is in memory.
    Node checkedCopy(const Tag& tag, uint32_t offset);
    // What the list of tags must be: no name twice.
    void verifyTagList();
    void verifyFreeList(const std::unordered_map<uint32_t, std::string>& owner);

    // Cursor support: position at the lower bound of (key, recno); prefix when the key is short.
    bool position(CdxCursor& c, std::string_view key, uint32_t recno, bool exactEntry);
    bool step(CdxCursor& c, int direction);
    // Puts the cursor on entry `pos` of the leaf, or on the nearest entry
    // beyond it in `direction` (1 onwards, -1 backwards) along the leaf chain;
    // at the end of the chain the cursor is left past that end.
    void settle(CdxCursor& c, const Tag& tag, uint32_t leaf, int pos, int direction = 1);
    bool edge(CdxCursor& c, bool lastOne);

    std::filesystem::path path_;
    std::unique_ptr<PageFile> file_;
    bool readOnly_ = false;
    KindResolver kindOf_;
    std::unordered_map<std::string, KeyKind> knownKinds_;  // tags this handle added
    std::unique_ptr<uint8_t[]> head_;  // first page of the file: directory header
    uint32_t counter_ = 0;
    uint32_t freeHead_ = 0;
    uint64_t fileEnd_ = 0;
    uint64_t epoch_ = 1;
    bool headDirty_ = false;
    // The change under way, as the file sees it. Between two commits (the
    // header written at the end of flush()) a change overwrites pages that
    // the last committed header still reaches and appends new ones; the
    // bytes it overwrote are kept in `before_`, so a write the disk refuses
    // leaves the file, once they are put back and the new pages cut off,
    // byte for byte as it was at the last commit.
    uint64_t committedEnd_ = 0;  // the file's length at the last commit
    uint64_t writtenEnd_ = 0;    // the end of the furthest write since
    // Each write's old bytes, in the order of the writes, all in one buffer
    // kept from change to change; a page written twice is put back from its
    // first copy, since the copies go back last first.
    struct Kept {
        uint32_t offset;
        std::size_t at;  // in beforeBytes_
        std::size_t len;
    };
    std::vector<Kept> before_;
    std::string beforeBytes_;
    bool broken_ = false;                                 // a rollback failed: see needsRebuild()
    std::unordered_map<uint32_t, uint32_t> pendingFree_;  // freed this operation -> next free
    bool writing_ = false;       // inside a change: remember the pages it reaches
    bool counterFresh_ = false;  // the lock is held and the counter was read under it
    // The lock lockTaken() was told of, until lockReleased(); nothing when
    // none was (the caller may hold one it took without reading the counter).
    enum class Held { Nothing, Shared, Exclusive };
    Held held_ = Held::Nothing;
    // The batch (deferWrites() .. flushDeferred()): off; deferring, changes
    // waiting in memory; or lost, a failure having forgotten changes that
    // waited, which flushDeferred() then reports.
    enum class Batch { Off, Deferring, Lost };
    Batch batch_ = Batch::Off;
    bool deferring() const { return batch_ == Batch::Deferring; }
    bool memoryReads_ = false;  // reads without the lock allowed (a local file)
    bool memoryOnly_ = false;   // inside readFromMemory()
    bool missed_ = false;       // ... and a page was not in memory
    // Pages (cache keys) reached by the changes under way; a page's `touched`
    // lists it once while it stays in the cache.
    std::vector<uint64_t> touched_;
    // Keys waiting to go into their order, by the order's header offset.
    struct Queue {
        std::string keys;  // recs.size() keys of the order's length, one after the other
        std::vector<uint32_t> recs;
    };
    std::unordered_map<uint32_t, Queue> queued_;
    std::size_t queuedBytes_ = 0;
    std::size_t maxPages_ = kDeferredPages;  // deferWrites()'s bounds
    std::size_t maxQueued_ = kQueuedBytes;
    std::function<void()> beforeWrite_;
    std::unique_ptr<Tag> dir_;
    std::vector<Tag> tags_;
    std::unique_ptr<cdx::NodeCache> cache_;
    std::unique_ptr<Pages> pages_;
    std::unique_ptr<cdx::TreeWriter> tree_;  // works on *pages_
};

template <class Read>
bool CdxIndex::readFromMemory(Read&& read) {
    if (!memoryReads_ || deferring() || broken_) return false;
    checkMemoryRead();
    struct Scope {
        bool& on;
        ~Scope() { on = false; }
    } scope{memoryOnly_};
    memoryOnly_ = true;
    missed_ = false;
    read();
    memoryOnly_ = false;
    return !missed_ && counterUnchanged();
}

}  // namespace corvenzia
