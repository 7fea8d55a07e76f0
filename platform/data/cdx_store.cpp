#include "platform/data/cdx_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/data/cdx_index.h"
#include "platform/data/lock_manager.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/system_error_text.h"

namespace corvenzia {

namespace fs = std::filesystem;

namespace {

// The index lock: one byte of the CDX file far past its pages.
constexpr off_t kIndexLockByte = 0x7FFFFFFE;

class CdxOrderStore final : public OrderStore {
  public:
    CdxOrderStore(std::unique_ptr<CdxIndex> cdx, std::string table)
        : cdx_(std::move(cdx)),
          table_(std::move(table)),
          waitMs_(static_cast<int>(
              Settings::instance().integer(setting::kLockWaitMs, LockManager::kDefaultWaitMs))) {
        cdx_->setBeforeWrite([this] { lockForWrite(); });
    }

    // The shared lock is taken when a read first needs the file: a step
    // within the page in memory reads nothing and needs none, nor does a
    // read that the pages in memory suffice for while the change counter
    // stands (see read()).
    bool lockShared() override {
        sharedWanted_ = true;
        return true;
    }
    // Under the table's file lock no other workstation writes this file, and
    // most changes only wait in memory: the exclusive lock is taken when a
    // page is about to be written (lockForWrite), not for every row.
    bool lockExclusive() override { return batch_ || lock(F_WRLCK); }
    void unlock() override {
        sharedWanted_ = false;
        if (!held_) return;
        struct flock fl = region(F_UNLCK);
        fcntl(cdx_->nativeHandle(), F_OFD_SETLK, &fl);
        held_ = writeHeld_ = false;
        cdx_->lockReleased();
    }
    void beginBatch() override {
        cdx_->deferWrites();
        batch_ = true;
    }
    void endBatch() override {
        struct Ends {
            bool& batch;
            ~Ends() { batch = false; }
        } ends{batch_};
        guarded([&] {
            cdx_->flushDeferred();
            return true;
        });
    }

    void beginRowChange() override {
        if (batch_ || rowChange_) return;
        guarded([&] {
            cdx_->deferWrites();
            return true;
        });
        rowChange_ = true;
    }
    void endRowChange() override {
        if (!rowChange_) return;
        rowChange_ = false;
        guarded([&] {
            cdx_->flushDeferred();
            return true;
        });
    }
    void dropRowChange() override {
        if (!rowChange_) return;
        rowChange_ = false;
        cdx_->discardDeferred();
    }
    bool needsRebuild() const override { return cdx_->needsRebuild(); }

    bool lowerBound(const std::string& tag, std::string_view key, uint32_t recno,
                    IndexEntry& out) override {
        aheadOf_ = nullptr;  // the telling of rows ahead starts again
        return guarded([&] {
            CdxCursor& c = cursor(tag);
            read([&] {
                if (recno == 0)
                    c.seek(key);
                else
                    c.seekEntry(key, recno);
            });
            return take(c, out);
        });
    }
    bool first(const std::string& tag, IndexEntry& out) override {
        aheadOf_ = nullptr;
        return guarded([&] {
            CdxCursor& c = cursor(tag);
            read([&] { c.first(); });
            return take(c, out);
        });
    }
    bool last(const std::string& tag, IndexEntry& out) override {
        aheadOf_ = nullptr;
        return guarded([&] {
            CdxCursor& c = cursor(tag);
            read([&] { c.last(); });
            return take(c, out);
        });
    }
    // A step goes from `from`, not from where the cursor rests, so that it
    // may be made again after a read from memory that could not be finished.
    bool next(const std::string& tag, const IndexEntry& from, IndexEntry& out) override {
        CdxCursor& c = cursor(tag);
        if (on(c, from) && c.nextInPage()) {
            lookAhead(c, true);
            return take(c, out);
        }
        const bool stepped = on(c, from);
        const bool found = guarded([&] {
            read([&] {
                if (on(c, from)) {
                    c.next();
                } else if (c.seekEntry(from.key, from.recno)) {
                    c.next();
                }  // else it rests on the next greater entry already
            });
            return take(c, out);
        });
        lookAhead(c, stepped);
        return found;
    }
    size_t upcoming(uint32_t* out, size_t max) override {
        const size_t n = std::min(max, soonCount_);
        std::copy(soon_, soon_ + n, out);
        soonCount_ = 0;
        return n;
    }
    bool prev(const std::string& tag, const IndexEntry& from, IndexEntry& out) override {
        aheadOf_ = nullptr;
        CdxCursor& c = cursor(tag);
        if (on(c, from) && c.prevInPage()) return take(c, out);
        return guarded([&] {
            read([&] {
                if (on(c, from) || c.seekEntry(from.key, from.recno) || c.valid())
                    c.prev();
                else
                    c.last();  // past the last entry: the last is the one before
            });
            return take(c, out);
        });
    }
    void insert(const std::string& tag, std::string_view key, uint32_t recno) override {
        guarded([&] {
            cdx_->insert(tag, key, recno);
            return true;
        });
    }
    void remove(const std::string& tag, std::string_view key, uint32_t recno) override {
        guarded([&] { return cdx_->remove(tag, key, recno); });
    }
    void build(const std::string& tag, PackedEntries entries) override {
        guarded([&] {
            cdx_->bulkBuild(tag, std::move(entries));
            return true;
        });
    }
    std::vector<IndexEntry> all(const std::string& tag) override {
        reading();
        std::vector<IndexEntry> out;
        guarded([&] {
            CdxCursor& c = cursor(tag);
            for (bool ok = c.first(); ok && c.valid(); ok = c.next())
                out.push_back({c.key(), c.recno()});
            return true;
        });
        return out;
    }
    std::vector<std::pair<std::string, std::string>> tags() override {
        std::vector<std::pair<std::string, std::string>> out;
        guarded([&] {
            for (const auto& t : cdx_->tags()) out.push_back({t.name, t.expression});
            return true;
        });
        return out;
    }
    void verify() override {
        guarded([&] {
            cdx_->verify();
            return true;
        });
    }
    void beginChange() override {
        guarded([&] {
            cdx_->changeBegins();
            return true;
        });
    }
    void endChange(const TableFileState& table) override {
        guarded([&] {
            cdx_->changeEnds(table);
            return true;
        });
    }
    void rowsWritten(const TableFileState& table) override {
        guarded([&] {
            cdx_->rowsWritten(table);
            return true;
        });
    }
    void markInStep(const TableFileState& table) override {
        guarded([&] {
            cdx_->markInStep(table);
            cdx_->takeName();  // a rebuilt file replaces the old one only now
            return true;
        });
    }
    Step stepWith(const TableFileState& table, std::string& why) override {
        try {
            cdx_->checkHeaders();
        } catch (const CdxError& e) {
            why = e.what();
            return Step::Damaged;
        }
        const CdxStamp s = cdx_->stamp();
        return s.present && s.pending == 0 && s.table == table ? Step::InStep : Step::Unknown;
    }

  private:
    struct flock region(short type) const {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = kIndexLockByte;
        fl.l_len = 1;
        return fl;
    }

    bool lock(short type, bool readCounter = true) {
        using clock = std::chrono::steady_clock;
        const auto until = clock::now() + std::chrono::milliseconds(waitMs_);
        for (;;) {
            struct flock fl = region(type);
            if (fcntl(cdx_->nativeHandle(), F_OFD_SETLK, &fl) == 0) break;
            if (errno != EAGAIN && errno != EACCES && errno != EINTR)
                throw DataError(table_, std::string("blocco dell'indice non riuscito: ") +
                                            systemErrorText(errno));
            if (clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        held_ = true;
        writeHeld_ = type == F_WRLCK;
        if (!readCounter) {
            cdx_->lockTakenForWrite();
            return true;
        }
        try {
            guarded([&] {
                cdx_->lockTaken(type == F_WRLCK ? CdxIndex::Lock::Exclusive
                                                : CdxIndex::Lock::Shared);
                return true;
            });
        } catch (...) {
            unlock();
            throw;
        }
        return true;
    }

    // Nothing is written without the exclusive lock. In a batch the index
    // keeps what it read (no other handle writes meanwhile), so taking it
    // reads nothing again.
    void lockForWrite() {
        if (!batch_ || writeHeld_) return;
        if (!lock(F_WRLCK, false)) throw DataError(table_, kIndexBusy);
    }

    // A read of the cursors. Where the shared lock is wanted and not yet
    // taken, the pages in memory are tried first: when they hold all it needs
    // and nothing was written since they were read, it needs no lock (see
    // CdxIndex::readFromMemory). Otherwise the lock is taken and the read
    // made again from the file.
    template <class F>
    void read(F&& f) {
        if (sharedWanted_ && !held_ && cdx_->readFromMemory(f)) return;
        reading();
        f();
    }

    // A read about to need the file: the shared lock wanted by the caller is
    // taken now.
    void reading() {
        if (!sharedWanted_ || held_) return;
        if (!lock(F_RDLCK)) throw DataError(table_, kIndexBusy);
    }

    // A walk asks for the same tag at every step: the last one found is
    // kept (the map's elements stay where they are).
    CdxCursor& cursor(const std::string& tag) {
        if (lastCursor_ && same(lastCursor_->first, tag)) return lastCursor_->second;
        auto it = cursors_.find(tag);
        if (it == cursors_.end()) it = cursors_.emplace(tag, cdx_->cursor(tag)).first;
        lastCursor_ = &*it;
        return it->second;
    }

    // The rows of the entries some steps past the cursor, from the pages in
    // memory (see CdxCursor::following()): what a walk reads next (see
    // upcoming()). They are told in groups, kGroup entries at a time between
    // kAhead and kAhead + kGroup steps ahead, so each is told once, that far
    // before the walk comes to it; after anything but a step onwards by one
    // entry (`stepped`) the telling starts again from the cursor.
    void lookAhead(CdxCursor& c, bool stepped) {
        if (!stepped || aheadOf_ != &c) {
            aheadOf_ = &c;
            told_ = 0;
            soonCount_ = 0;
        } else if (told_ > 0) {
            --told_;
        }
        if (told_ > kAhead) return;
        const size_t want = std::min(kSoon - soonCount_, kAhead + kGroup - told_);
        if (want == 0) return;
        const size_t n = c.following(told_, soon_ + soonCount_, want);
        soonCount_ += n;
        told_ += n;
        if (n == 0) told_ = kAhead + kGroup;  // nothing more in memory: a group later
    }

    static bool on(const CdxCursor& c, const IndexEntry& e) {
        return c.valid() && c.recno() == e.recno && same(c.key(), e.key);
    }
    // Equal bytes, compared a word at a time: a walk compares a key and a
    // tag name at every step, too short for a call to pay.
    static bool same(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        const size_t n = a.size();
        size_t i = 0;
        for (uint64_t x, y; i + 8 <= n; i += 8) {
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return false;
        }
        if (n >= 8) {  // the last word, overlapping the one before
            uint64_t x, y;
            std::memcpy(&x, a.data() + n - 8, 8);
            std::memcpy(&y, b.data() + n - 8, 8);
            return x == y;
        }
        for (; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    static bool take(const CdxCursor& c, IndexEntry& out) {
        if (!c.valid()) return false;
        if (out.key.size() == c.key().size())  // a walk's: in place
            std::memcpy(out.key.data(), c.key().data(), out.key.size());
        else
            out.key = c.key();
        out.recno = c.recno();
        return true;
    }

    // Index faults become the table's errors, with the index's own words.
    template <class F>
    bool guarded(F&& f) {
        try {
            return f();
        } catch (const CdxError& e) {
            throw DataError(table_, std::string("indice ") + table_ + ".CDX: " + e.what());
        }
    }

    std::unique_ptr<CdxIndex> cdx_;
    std::string table_;
    int waitMs_;
    std::map<std::string, CdxCursor> cursors_;
    std::pair<const std::string, CdxCursor>* lastCursor_ = nullptr;
    static constexpr size_t kGroup = 8;
    static constexpr size_t kAhead = 16;
    static constexpr size_t kSoon = kAhead + kGroup;
    const CdxCursor* aheadOf_ = nullptr;  // the cursor told of (see lookAhead())
    size_t told_ = 0;                     // entries past it whose rows were told
    uint32_t soon_[kSoon] = {};           // rows told since upcoming() was asked
    size_t soonCount_ = 0;
    bool sharedWanted_ = false;  // lockShared() called, the lock not taken yet
    bool held_ = false;          // the lock is held
    bool writeHeld_ = false;     // exclusively
    bool batch_ = false;         // between beginBatch() and endBatch()
    bool rowChange_ = false;     // between beginRowChange() and endRowChange()
};

fs::path cdxPath(const TableDef& def, const fs::path& folder) {
    return folder / (def.name + ".CDX");
}

std::unique_ptr<OrderStore> openCdx(const TableDef& def, DbfFile& dbf, const fs::path& folder) {
    const fs::path p = cdxPath(def, folder);
    if (!fs::exists(p))
        throw DataError(def.name, "manca l'indice " + p.filename().string() +
                                      ": eseguire la ricostruzione indici");
    std::unique_ptr<CdxIndex> cdx;
    try {
        cdx = CdxIndex::open(p);
        for (const auto& o : def.orders)
            if (!cdx->hasTag(o.tag) || cdx->tag(o.tag).expression != o.key.text() ||
                cdx->tag(o.tag).keyLength != o.key.length(dbf) ||
                cdx->tag(o.tag).unique != o.unique)
                throw DataError(
                    def.name,
                    "l'indice " + p.filename().string() +
                        " non corrisponde al dizionario dati: eseguire la ricostruzione indici");
    } catch (const CdxError& e) {
        throw DataError(def.name, std::string("indice danneggiato (") + e.what() +
                                      "): eseguire la ricostruzione indici");
    }
    return std::make_unique<CdxOrderStore>(std::move(cdx), def.name);
}

std::unique_ptr<OrderStore> createCdx(const TableDef& def, DbfFile& dbf, const fs::path& folder) {
    try {
        auto cdx = CdxIndex::create(cdxPath(def, folder), {}, true);
        // The table now has its index file: other programs are told so.
        dbf.setStructuralIndex();
        for (const auto& o : def.orders)
            cdx->addTag(
                CdxTagSpec{o.tag, o.key.text(), o.key.length(dbf), o.unique, KeyKind::Character});
        return std::make_unique<CdxOrderStore>(std::move(cdx), def.name);
    } catch (const CdxError& e) {
        throw DataError(def.name, std::string("impossibile creare l'indice: ") + e.what());
    }
}

}  // namespace

IndexFiles cdxIndexFiles() { return IndexFiles{&openCdx, &createCdx}; }

}  // namespace corvenzia
