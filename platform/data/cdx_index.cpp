#include "platform/data/cdx_index.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "platform/data/cdx_cache.h"
#include "platform/data/cdx_checks.h"
#include "platform/data/cdx_format.h"
#include "platform/data/cdx_page.h"
#include "platform/data/cdx_tag.h"
#include "platform/data/cdx_tree.h"
#include "platform/data/le_bytes.h"
#include "platform/runtime/ascii.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/safe_file.h"
#include "platform/runtime/system_error_text.h"

namespace corvenzia {

using namespace cdx;
using namespace bytes;

namespace {

// About 1.5 KB each decoded: some 24 MB per open index at most, reached only
// by an index read that widely. Random seeks on an order of a million rows
// (some 13,000 pages) so find every page in memory once read, instead of
// taking the lock and reading a page again for a third of them.
constexpr std::size_t kCacheNodes = 16384;
// Pages dropped in a batch whose nodes' room serves the next pages read or
// made: an append of many rows then decodes and builds its pages without an
// allocation for each.
constexpr std::size_t kBatchSpares = 64;

std::string displayKey(std::string_view key, KeyKind kind) {
    if (kind == KeyKind::Character) {
        std::string_view k = key;
        while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
        return cp858ToUtf8(k);
    }
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : key) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string fileName(const std::filesystem::path& p) { return p.filename().string(); }

}  // namespace

// ---------------------------------------------------------------------------
// The page store of the tree writer: the cache, the free list and the file.

class CdxIndex::Pages final : public PageStore {
  public:
    explicit Pages(CdxIndex& index) : index_(index) {}
    Node& node(const Tag& tag, uint32_t offset) override { return index_.node(tag, offset); }
    Node* readable(const Tag& tag, uint32_t offset) override {
        return index_.readable(tag, offset);
    }
    Node copyOf(const Tag& tag, uint32_t offset) override { return index_.copyOf(tag, offset); }
    Node& newNode(const Tag& tag, bool leaf) override { return index_.newNode(tag, leaf); }
    uint32_t allocPage() override { return index_.allocPage(); }
    void freePage(const Tag& tag, uint32_t offset) override { index_.freePage(tag, offset); }
    void writePage(uint32_t offset, const uint8_t* bytes, std::size_t len) override {
        index_.writePage(offset, bytes, len);
    }
    [[noreturn]] void damaged(const std::string& what) const override { index_.damaged(what); }

  private:
    CdxIndex& index_;
};

// ---------------------------------------------------------------------------
// Opening and creating.

CdxIndex::CdxIndex(std::filesystem::path path, std::unique_ptr<PageFile> file, bool readOnly,
                   KindResolver kindOf)
    : path_(std::move(path)),
      file_(std::move(file)),
      readOnly_(readOnly),
      kindOf_(std::move(kindOf)),
      memoryReads_(file_->seenWithoutLock()),
      dir_(std::make_unique<Tag>()),
      cache_(std::make_unique<NodeCache>(kCacheNodes)),
      pages_(std::make_unique<Pages>(*this)),
      tree_(std::make_unique<TreeWriter>(*pages_)) {}

CdxIndex::~CdxIndex() = default;

namespace {

// The first page of a tag header (or of the directory header) and its expression page.
void buildHeader(uint8_t* h, uint32_t root, int keyLength, uint8_t options,
                 const std::string& expression) {
    std::memset(h, 0, header::kSize);
    putLe32(h + header::kRoot, root);
    putLe16(h + header::kKeyLength, static_cast<uint32_t>(keyLength));
    h[header::kOptions] = options;
    h[header::kSignature] = 1;
    uint32_t len = static_cast<uint32_t>(expression.size()) + 1;  // with its NUL
    putLe16(h + header::kForStart, len);  // the empty FOR expression follows the key expression
    putLe16(h + header::kForLength, 1);
    putLe16(h + header::kKeyStart, 0);
    putLe16(h + header::kKeyTextLength, len);
    std::memcpy(h + header::kPool, expression.data(), expression.size());
}

}  // namespace

std::unique_ptr<CdxIndex> CdxIndex::make(std::filesystem::path path, std::unique_ptr<PageFile> file,
                                         bool readOnly, KindResolver kindOf) {
    return std::unique_ptr<CdxIndex>(
        new CdxIndex(std::move(path), std::move(file), readOnly, std::move(kindOf)));
}

std::unique_ptr<CdxIndex> CdxIndex::create(const std::filesystem::path& path, KindResolver kindOf,
                                           bool aside) {
    bool readOnly = false;
    int error = 0;
    auto file = openPageFile(path, true, readOnly, error);
    if (!file)
        throw CdxError(CdxError::Kind::Io, "Impossibile creare l'indice " + fileName(path) + ": " +
                                               systemErrorText(error));
    auto index = make(path, std::move(file), false, std::move(kindOf));
    // Directory header, then the directory's root: an empty leaf.
    std::vector<uint8_t> bytes(3 * kPage, 0);
    buildHeader(bytes.data(), 2 * kPage, kTagNameLength, kOptDirectory | kOptCompound | kOptCompact,
                "");
    Node root;
    root.offset = 2 * kPage;
    root.attr = kAttrRoot | kAttrLeaf;
    root.kl = kTagNameLength;
    index->encodeNode(root, bytes.data() + 2 * kPage);
    index->writePage(0, bytes.data(), bytes.size());
    index->loadHeader();
    index->loadTags();
    if (!aside) index->takeName();
    return index;
}

std::unique_ptr<CdxIndex> CdxIndex::open(const std::filesystem::path& path, KindResolver kindOf) {
    bool readOnly = false;
    int error = 0;
    auto file = openPageFile(path, false, readOnly, error);
    if (!file) {
        if (error == ENOENT)
            throw CdxError(CdxError::Kind::Io, "L'indice " + fileName(path) + " non esiste");
        throw CdxError(CdxError::Kind::Io, "Impossibile aprire l'indice " + fileName(path) + ": " +
                                               systemErrorText(error));
    }
    auto index = make(path, std::move(file), readOnly, std::move(kindOf));
    index->loadHeader();
    index->loadTags();
    return index;
}

std::unique_ptr<CdxIndex> CdxIndex::open(std::unique_ptr<PageFile> file,
                                         const std::filesystem::path& path, KindResolver kindOf) {
    auto index = make(path, std::move(file), false, std::move(kindOf));
    index->loadHeader();
    index->loadTags();
    return index;
}

void CdxIndex::damaged(const std::string& what) const {
    throw CdxError(CdxError::Kind::Damaged,
                   "L'indice " + fileName(path_) + " è danneggiato: " + what);
}

void CdxIndex::checkModes() const {
    CDX_CHECK(!memoryOnly_ || (!deferring() && !writing_));
    // A stamp written through in a batch (changeBegins()) leaves the batch
    // for a moment with keys still waiting and pages touched: only the bytes
    // kept for a rollback are bound to a change or a batch.
    CDX_CHECK(deferring() || writing_ || before_.empty());
}

void CdxIndex::readPage(uint32_t offset, uint8_t* buf, std::size_t len) const {
    std::size_t got = 0;
    try {
        got = file_->read(offset, buf, len);
    } catch (const PageFileError& e) {
        throw CdxError(CdxError::Kind::Io,
                       "Lettura non riuscita dall'indice " + fileName(path_) + ": " + e.what());
    }
    if (got < len) damaged("pagina " + std::to_string(offset) + " oltre la fine del file");
}

void CdxIndex::writePage(uint32_t offset, const uint8_t* buf, std::size_t len) {
    if (beforeWrite_) beforeWrite_();
    CDX_CHECK(held_ != Held::Shared);
    keepBefore(offset, len);
    // Counted before the write: a refused one may still have put part of
    // its bytes past the end.
    writtenEnd_ = std::max<uint64_t>(writtenEnd_, uint64_t(offset) + len);
    try {
        file_->write(offset, buf, len);
    } catch (const PageFileError& e) {
        throw CdxError(CdxError::Kind::Io,
                       "Scrittura non riuscita sull'indice " + fileName(path_) + ": " + e.what());
    }
}

void CdxIndex::keepBefore(uint32_t offset, std::size_t len) {
    const uint64_t end = std::min<uint64_t>(uint64_t(offset) + len, committedEnd_);
    if (offset >= end) return;
    const std::size_t at = beforeBytes_.size();
    beforeBytes_.resize(at + static_cast<std::size_t>(end - offset));
    std::size_t got = 0;
    try {
        got = file_->read(offset, reinterpret_cast<uint8_t*>(beforeBytes_.data() + at),
                          static_cast<std::size_t>(end - offset));
    } catch (const PageFileError& e) {
        beforeBytes_.resize(at);
        throw CdxError(CdxError::Kind::Io,
                       "Lettura non riuscita dall'indice " + fileName(path_) + ": " + e.what());
    }
    beforeBytes_.resize(at + got);
    if (got > 0) before_.push_back({offset, at, got});
}

bool CdxIndex::rollBack() {
    bool whole = true;
    for (auto k = before_.rbegin(); k != before_.rend(); ++k) {
        try {
            file_->write(k->offset, reinterpret_cast<const uint8_t*>(beforeBytes_.data() + k->at),
                         k->len);
        } catch (const PageFileError&) {
            whole = false;
        }
    }
    before_.clear();
    beforeBytes_.clear();
    if (writtenEnd_ > committedEnd_) {
        try {
            file_->truncate(committedEnd_);
        } catch (const PageFileError&) {
            whole = false;
        }
    }
    writtenEnd_ = committedEnd_;
    return whole;
}

void CdxIndex::settled() {
    before_.clear();
    beforeBytes_.clear();
    committedEnd_ = std::max(committedEnd_, writtenEnd_);
    writtenEnd_ = committedEnd_;
}

void CdxIndex::loadHeader() {
    uint64_t size = 0;
    try {
        size = file_->size();
    } catch (const PageFileError& e) {
        throw CdxError(CdxError::Kind::Io,
                       "Lettura non riuscita dall'indice " + fileName(path_) + ": " + e.what());
    }
    fileEnd_ = size / kPage * kPage;
    // Nothing written since, as far as this handle knows: the file as it
    // stands is the last committed state.
    committedEnd_ = writtenEnd_ = size;
    before_.clear();
    beforeBytes_.clear();
    if (fileEnd_ < 3 * kPage) damaged("file troppo corto");
    Tag& d = *dir_;
    readPage(0, d.head.data());
    d.name.clear();
    d.header = 0;
    d.root = le32(d.head.data() + header::kRoot);
    d.kl = le16(d.head.data() + header::kKeyLength);
    d.options = d.head[header::kOptions];
    d.kind = KeyKind::Character;
    d.headerDirty = false;
    if (d.kl < 1 || d.kl > kMaxKeyLength || !(d.options & kOptCompact))
        damaged("intestazione dell'elenco degli ordini non valida");
    if (d.root % kPage != 0 || d.root < kPage || d.root >= fileEnd_)
        damaged("radice dell'elenco degli ordini fuori dal file");
    uint32_t free = le32(d.head.data() + header::kFreeList);
    freeHead_ = (free == 0 || free == kNone) ? kNone : free;
    counter_ = be32(d.head.data() + header::kCounter);
    headDirty_ = false;
}

CdxIndex::Tag CdxIndex::readTagHeader(uint32_t offset, const std::string& name) {
    if (offset % kPage != 0 || offset < kPage || offset + 2 * kPage > fileEnd_)
        damaged("intestazione dell'ordine " + name + " fuori dal file");
    Tag t;
    std::array<uint8_t, header::kSize> buf{};
    readPage(offset, buf.data(), buf.size());
    std::memcpy(t.head.data(), buf.data(), kPage);
    t.name = name;
    t.header = offset;
    t.root = le32(buf.data() + header::kRoot);
    t.kl = le16(buf.data() + header::kKeyLength);
    t.options = buf[header::kOptions];
    if (t.kl < 1 || t.kl > kMaxKeyLength) damaged("lunghezza della chiave dell'ordine " + name);
    if (!(t.options & kOptCompact)) damaged("l'ordine " + name + " non è in formato compatto");
    if (le16(buf.data() + header::kDescending) != 0) damaged("l'ordine " + name + " è discendente");
    // An order that holds only the rows of a condition is not an order of the
    // table: the file was written by another program, or damaged.
    if (t.options & kOptFor) damaged("l'ordine " + name + " ha una condizione FOR");
    uint32_t pos = le16(buf.data() + header::kKeyStart);
    uint32_t len = le16(buf.data() + header::kKeyTextLength);
    if (pos + len > kPage) damaged("espressione dell'ordine " + name);
    const char* expr = reinterpret_cast<const char*>(buf.data() + header::kPool + pos);
    t.expression.assign(expr, strnlen(expr, len));
    if (t.root % kPage != 0 || t.root < kPage || t.root >= fileEnd_)
        damaged("radice dell'ordine " + name + " fuori dal file");
    auto known = knownKinds_.find(name);
    t.kind = known != knownKinds_.end() ? known->second
             : kindOf_                  ? kindOf_(t.expression)
                                        : KeyKind::Character;
    return t;
}

void CdxIndex::loadTags() {
    tags_.clear();
    Tag& d = *dir_;
    // Down the left edge of the directory, then along its leaves.
    uint32_t off = d.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged("elenco degli ordini troppo profondo");
        Node& n = node(d, off);
        if (n.leaf()) break;
        if (n.size() == 0) damaged("nodo vuoto nell'elenco degli ordini");
        off = n.kids[0];
    }
    std::unordered_set<uint32_t> seen;
    while (off != kNone) {
        if (!seen.insert(off).second) damaged("catena circolare nell'elenco degli ordini");
        Node& n = node(d, off);
        if (!n.leaf()) damaged("foglia attesa nell'elenco degli ordini");
        for (int i = 0; i < n.size(); ++i) {
            std::string name(n.key(i));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
            tags_.push_back(readTagHeader(n.recs[static_cast<size_t>(i)], name));
        }
        off = n.right;
    }
}

// ---------------------------------------------------------------------------
// The stamp of the table in step.

CdxStamp CdxIndex::stamp() const {
    const uint8_t* h = dir_->head.data();
    CdxStamp s;
    s.present = le32(h + stamp::kMagic) == stamp::kMagicValue;
    if (!s.present) return s;
    s.pending = le32(h + stamp::kPending);
    s.table.records = le32(h + stamp::kRecords);
    s.table.size = le64(h + stamp::kSize);
    s.table.modifiedNs = static_cast<int64_t>(le64(h + stamp::kModified));
    return s;
}

// Computed on the header as writing() reads it again, so the counts of several
// workstations add up.
void CdxIndex::writeStamp(Pending change, const TableFileState* table) {
    writing([&] {
        uint8_t* h = dir_->head.data();
        uint32_t pending = 0;
        if (le32(h + stamp::kMagic) != stamp::kMagicValue) {
            std::memset(h + stamp::kMagic, 0, stamp::kModified + 8 - stamp::kMagic);
            putLe32(h + stamp::kMagic, stamp::kMagicValue);
        } else {
            pending = le32(h + stamp::kPending);
        }
        if (change == Pending::Add) ++pending;
        if (change == Pending::Remove && pending > 0) --pending;
        if (change == Pending::Clear) pending = 0;
        putLe32(h + stamp::kPending, pending);
        if (table) {
            putLe32(h + stamp::kRecords, table->records);
            putLe64(h + stamp::kSize, table->size);
            putLe64(h + stamp::kModified, static_cast<uint64_t>(table->modifiedNs));
        }
        headDirty_ = true;
    });
}

// Written through even in a deferred batch: a crash after it must find the mark.
void CdxIndex::changeBegins() {
    const Batch was = batch_;
    const bool waiting = !touched_.empty() || !queued_.empty();
    if (was == Batch::Deferring) batch_ = Batch::Off;
    try {
        writeStamp(Pending::Add, nullptr);
    } catch (...) {
        // The failure took back what the batch held too: its end says so.
        if (was == Batch::Deferring) batch_ = waiting ? Batch::Lost : Batch::Off;
        throw;
    }
    batch_ = was;
}
void CdxIndex::changeEnds(const TableFileState& table) { writeStamp(Pending::Remove, &table); }
void CdxIndex::rowsWritten(const TableFileState& table) { writeStamp(Pending::Keep, &table); }
// Every order was just built or checked against the rows: whatever a
// failure made the index forget before is no longer missing.
void CdxIndex::markInStep(const TableFileState& table) {
    writeStamp(Pending::Clear, &table);
    broken_ = false;
    if (batch_ == Batch::Lost) batch_ = Batch::Off;
}

void CdxIndex::takeName() {
    try {
        file_->takeName();
    } catch (const PageFileError& e) {
        throw CdxError(CdxError::Kind::Io,
                       "Scrittura non riuscita sull'indice " + fileName(path_) + ": " + e.what());
    }
}

// ---------------------------------------------------------------------------
// Pages.

void CdxIndex::encodeNode(const Node& n, uint8_t* page) const {
    try {
        encode(n, page);
    } catch (const BadPage& e) {
        damaged("pagina " + std::to_string(n.offset) + ": " + e.what());
    }
}

// ---------------------------------------------------------------------------
// Page cache, allocation, writing.

CdxIndex::Node& CdxIndex::node(const Tag& tag, uint32_t offset) {
    const uint64_t key = pageKey(tag.header, offset);
    Node* n = cache_->find(key);
    if (!n) {
        checkPageOffset(offset);
        std::array<uint8_t, kPage> page;
        readPage(offset, page.data());
        n = &cache_->emplace(key);
        try {
            decodePage(tag, offset, page.data(), false, *n);
        } catch (...) {
            cache_->erase(key);
            throw;
        }
    }
    CDX_CHECK(n->offset == offset && n->kl == tag.kl);
    CDX_CHECK(!n->dirty || n->touched || deferring());
    // Listed once: the walk down reaches the same root and branches on every change.
    if (writing_ && !n->touched) {
        touched_.push_back(key);
        n->touched = true;
    }
    return *n;
}

CdxIndex::Node* CdxIndex::readable(const Tag& tag, uint32_t offset) {
    if (!memoryOnly_) return &node(tag, offset);
    Node* n = cache_->find(pageKey(tag.header, offset));
    if (!n) missed_ = true;
    return n;
}

bool CdxIndex::pageInFile(uint32_t offset) const {
    return offset % kPage == 0 && offset >= kPage && uint64_t(offset) + kPage <= fileEnd_;
}

void CdxIndex::checkPageOffset(uint32_t offset) const {
    if (!pageInFile(offset)) damaged("pagina " + std::to_string(offset) + " fuori dal file");
}

CdxIndex::Node CdxIndex::readNode(const Tag& tag, uint32_t offset, bool strict) {
    checkPageOffset(offset);
    std::array<uint8_t, kPage> page{};
    readPage(offset, page.data());
    Node n;
    decodePage(tag, offset, page.data(), strict, n);
    return n;
}

void CdxIndex::decodePage(const Tag& tag, uint32_t offset, const uint8_t* page, bool strict,
                          Node& n) {
    try {
        decode(page, offset, tag.kl, tag.pad(), fileEnd_, n);
        if (strict && n.leaf())
            if (const std::string problem = leafFieldsProblem(page, tag.kl); !problem.empty())
                throw BadPage(problem);
    } catch (const BadPage& e) {
        damaged("pagina " + std::to_string(offset) +
                (tag.name.empty() ? " dell'elenco degli ordini" : " dell'ordine " + tag.name) +
                ": " + e.what());
    }
}

void CdxIndex::readAround(const Tag& tag, const Node& parent) {
    // The leaves of one parent lie near each other in a file built or grown
    // page by page: one read of at most this much brings them all.
    constexpr uint32_t kSpan = 64 * 1024;
    uint32_t lo = UINT32_MAX, hi = 0;
    for (const uint32_t kid : parent.kids) {
        if (!pageInFile(kid)) return;
        if (cache_->peek(pageKey(tag.header, kid))) continue;
        lo = std::min(lo, kid);
        hi = std::max(hi, kid);
    }
    if (lo > hi || hi - lo >= kSpan) return;
    std::vector<uint8_t> span(hi - lo + kPage);
    try {
        if (file_->read(lo, span.data(), span.size()) < span.size()) return;
    } catch (const PageFileError&) {
        return;
    }
    for (const uint32_t kid : parent.kids) {
        const uint64_t key = pageKey(tag.header, kid);
        if (kid < lo || kid > hi || cache_->peek(key)) continue;
        Node& n = cache_->emplace(key);
        try {
            decode(span.data() + (kid - lo), kid, tag.kl, tag.pad(), fileEnd_, n);
        } catch (const BadPage&) {
            cache_->erase(key);  // for the read that comes to it to report
        }
    }
}

bool CdxIndex::isFreePage(uint32_t off, uint32_t& next) {
    if (off % kPage != 0 || off < 2 * kPage || uint64_t(off) + kPage > fileEnd_) return false;
    // The pages this handle knows to be live never are free.
    if (off == dir_->root) return false;
    for (const Tag& t : tags_)
        if (off == t.header || off == t.header + kPage || off == t.root) return false;
    if (cache_->find(pageKey(0, off))) return false;
    for (const Tag& t : tags_)
        if (cache_->find(pageKey(t.header, off))) return false;
    std::array<uint8_t, kPage> page{};
    readPage(off, page.data());
    return readFreePage(page.data(), next);
}

uint32_t CdxIndex::allocPage() {
    if (freeHead_ != kNone) {
        const uint32_t off = freeHead_;
        uint32_t next = kNone;
        auto pending = pendingFree_.find(off);
        if (pending != pendingFree_.end()) {
            next = pending->second;
            pendingFree_.erase(pending);
        } else if (!isFreePage(off, next)) {
            // The list names a page that is not free (a damaged file): it is
            // left alone, and so is the rest of the list; pages come from the
            // end of the file instead.
            next = kNone;
            freeHead_ = kNone;
            headDirty_ = true;
            return allocPage();
        }
        freeHead_ = next;
        headDirty_ = true;
        return off;
    }
    uint32_t off = static_cast<uint32_t>(fileEnd_);
    fileEnd_ += kPage;
    return off;
}

void CdxIndex::freePage(const Tag& tag, uint32_t offset) {
    cache_->erase(pageKey(tag.header, offset));
    pendingFree_[offset] = freeHead_;
    freeHead_ = offset;
    headDirty_ = true;
}

CdxIndex::Node& CdxIndex::newNode(const Tag& tag, bool leaf) {
    const uint32_t offset = allocPage();
    const uint64_t key = pageKey(tag.header, offset);
    Node& n = cache_->emplace(key);
    n.clear();
    n.offset = offset;
    n.attr = leaf ? kAttrLeaf : 0;
    n.left = n.right = kNone;
    n.kl = tag.kl;
    n.pad = tag.pad();
    n.touched = true;
    touched_.push_back(key);
    return n;
}

void CdxIndex::beginWrite() {
    if (readOnly_)
        throw CdxError(CdxError::Kind::ReadOnly,
                       "L'indice " + fileName(path_) + " è aperto in sola lettura");
    // Another handle only grows the file when it writes, which moves the counter:
    // refresh() then reads the file's end again with everything else.
    refresh();
}

void CdxIndex::flush() {
    bool wrote = false;
    std::array<uint8_t, kPage> page{};
    for (auto& [off, next] : pendingFree_) {
        writeFreePage(page.data(), next);
        writePage(off, page.data());
        wrote = true;
    }
    pendingFree_.clear();
    // Only pages this operation reached can have changed. In file order, so
    // neighbouring pages go out in one write.
    std::vector<Node*> dirty;
    for (uint64_t key : touched_) {
        Node* n = cache_->peek(key);
        if (n) n->touched = false;
        if (n && n->dirty) {
            dirty.push_back(n);
            n->dirty = false;  // each once
        }
    }
    touched_.clear();
    std::sort(dirty.begin(), dirty.end(),
              [](const Node* a, const Node* b) { return a->offset < b->offset; });
    std::vector<uint8_t> run;
    run.reserve(std::min<std::size_t>(dirty.size() * kPage, 1u << 20));
    uint32_t runStart = 0;
    for (std::size_t i = 0; i < dirty.size(); ++i) {
        if (run.empty()) runStart = dirty[i]->offset;
        run.resize(run.size() + kPage);
        encodeNode(*dirty[i], run.data() + run.size() - kPage);
        if (i + 1 == dirty.size() || dirty[i + 1]->offset != dirty[i]->offset + kPage ||
            run.size() >= (1u << 20)) {
            writePage(runStart, run.data(), run.size());
            run.clear();
        }
        wrote = true;
    }
    for (Tag& t : tags_) {
        if (!t.headerDirty) continue;
        putLe32(t.head.data() + header::kRoot, t.root);
        writePage(t.header, t.head.data());
        t.headerDirty = false;
        wrote = true;
    }
    if (wrote || headDirty_ || dir_->headerDirty) {
        ++counter_;
        Tag& d = *dir_;
        putLe32(d.head.data() + header::kRoot, d.root);
        putLe32(d.head.data() + header::kFreeList, freeHead_ == kNone ? 0 : freeHead_);
        putBe32(d.head.data() + header::kCounter, counter_);
        writePage(0, d.head.data());
        d.headerDirty = false;
        headDirty_ = false;
        ++epoch_;
    }
    settled();
    CDX_CHECK(touched_.empty() && pendingFree_.empty() && before_.empty());
}

void CdxIndex::trimCache() { cache_->trim(); }

void CdxIndex::lockTaken(Lock kind) {
    counterFresh_ = false;
    held_ = Held::Nothing;
    refresh();
    counterFresh_ = true;
    held_ = kind == Lock::Exclusive ? Held::Exclusive : Held::Shared;
}

void CdxIndex::lockTakenForWrite() { held_ = Held::Exclusive; }

void CdxIndex::lockReleased() {
    counterFresh_ = false;
    held_ = Held::Nothing;
}

void CdxIndex::checkMemoryRead() const { CDX_CHECK(held_ == Held::Nothing); }

void CdxIndex::deferWrites(std::size_t maxPages, std::size_t maxQueued) {
    if (deferring()) return;
    maxPages_ = maxPages;
    maxQueued_ = maxQueued;
    const bool fresh = counterFresh_;
    counterFresh_ = false;
    refresh();
    counterFresh_ = fresh;
    batch_ = Batch::Deferring;
    // Room for the waiting pages beside the usual ones, so that finding a page
    // to drop never has to step over them.
    cache_->setCapacity(kCacheNodes + maxPages_, kBatchSpares);
}

void CdxIndex::flushDeferred() {
    if (batch_ == Batch::Lost) {
        batch_ = Batch::Off;
        throw CdxError(CdxError::Kind::Io, "Le modifiche all'indice " + fileName(path_) +
                                               " non sono state tutte scritte");
    }
    if (!deferring()) return;
    if (!queued_.empty()) writing([&] { applyAllQueued(true); });
    batch_ = Batch::Off;
    cache_->setCapacity(kCacheNodes);
    if (touched_.empty() && pendingFree_.empty() && !headDirty_) {
        cache_->trimClean();
        return;
    }
    try {
        // Nobody else should have written meanwhile; if a stamp did, the
        // counter still moves past it, so every other handle reads again.
        uint8_t b[header::kCounter + 4];
        readPage(0, b, sizeof b);
        counter_ = std::max(counter_, be32(b + header::kCounter));
        flush();
    } catch (...) {
        forgetChanges();
        throw;
    }
    cache_->trimClean();
    checkModes();
    // Where faults are looked for, every batch is checked whole once written.
    if (indexChecks()) verify();
}

bool CdxIndex::counterUnchanged() {
    uint8_t b[header::kCounter + 4];
    if (!file_->readMapped(0, b, sizeof b)) readPage(0, b, sizeof b);
    return be32(b + header::kCounter) == counter_;
}

bool CdxIndex::refresh() {
    // A read from memory alone looks at the counter once, after its pages.
    if (memoryOnly_) return false;
    // After a failed rollback what is in memory may not be what the file
    // holds, whatever the counter says.
    if (broken_ && !deferring()) {
        invalidate();
        return true;
    }
    if (counterFresh_ || deferring()) return false;
    if (counterUnchanged()) return false;
    invalidate();
    return true;
}

void CdxIndex::invalidate() {
    // Outside a refresh, which a batch never makes, only a failure forgets.
    if (deferring()) batch_ = Batch::Lost;
    dropQueued();
    cache_->setCapacity(kCacheNodes);
    cache_->clear();
    touched_.clear();
    pendingFree_.clear();
    loadHeader();
    loadTags();
    ++epoch_;
}

// ---------------------------------------------------------------------------
// Tags.

namespace {

void checkName(const std::string& name) {
    bool ok = !name.empty() && name.size() <= 10;
    for (char c : name) ok = ok && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) throw std::invalid_argument("nome di ordine non valido: \"" + name + "\"");
}

}  // namespace

CdxIndex::Tag& CdxIndex::tagRef(std::string_view name) {
    return const_cast<Tag&>(static_cast<const CdxIndex*>(this)->tagRef(name));
}

const CdxIndex::Tag& CdxIndex::tagRef(std::string_view name) const {
    for (const Tag& t : tags_)
        if (t.name == name) return t;
    std::string n = upperAscii(name);
    for (const Tag& t : tags_)
        if (t.name == n) return t;
    throw CdxError(CdxError::Kind::NoSuchTag,
                   "L'ordine " + n + " non esiste nell'indice " + fileName(path_));
}

std::vector<CdxTagSpec> CdxIndex::tags() const {
    std::vector<CdxTagSpec> out;
    for (const Tag& t : tags_) out.push_back(tag(t.name));
    return out;
}

bool CdxIndex::hasTag(std::string_view name) const {
    std::string n = upperAscii(name);
    return std::any_of(tags_.begin(), tags_.end(), [&](const Tag& t) { return t.name == n; });
}

CdxTagSpec CdxIndex::tag(std::string_view name) const {
    const Tag& t = tagRef(name);
    return CdxTagSpec{t.name, t.expression, t.kl, t.unique(), t.kind};
}

// A failed change: the file is put back as it was at the last commit (the
// header written at the end of a flush), then read again, so that memory and
// file hold the same. When the disk refuses even that, the index is left to
// be rebuilt (needsRebuild()).
void CdxIndex::forgetChanges() {
    touched_.clear();
    pendingFree_.clear();
    if (!rollBack()) broken_ = true;
    try {
        invalidate();
    } catch (...) {
        broken_ = true;
    }
}

void CdxIndex::discardDeferred() {
    const bool was = deferring();
    batch_ = Batch::Off;
    if (!was) return;
    dropQueued();
    cache_->setCapacity(kCacheNodes);
    forgetChanges();
}

void CdxIndex::writing(const std::function<void()>& change) {
    CDX_CHECK(!memoryOnly_);
    if (!writing_) checkModes();
    beginWrite();
    writing_ = true;
    auto forget = [&] {
        writing_ = false;
        forgetChanges();
    };
    try {
        change();
        if (!deferring() || touched_.size() > maxPages_)
            flush();
        else
            ++epoch_;  // cursors of this handle find their place again
        writing_ = false;
    } catch (const std::invalid_argument&) {
        writing_ = false;  // refused before anything changed
        throw;
    } catch (const CdxError& e) {
        if (e.kind() == CdxError::Kind::DuplicateKey) {
            writing_ = false;  // refused before anything changed
            throw;
        }
        forget();
        throw;
    } catch (const BadPage& e) {
        forget();
        damaged(e.what());
    } catch (...) {
        forget();
        throw;
    }
    trimCache();
}

void CdxIndex::applyQueued(Tag& tag, bool mayWrite) {
    auto found = queued_.find(tag.header);
    if (found == queued_.end()) return;
    const Queue q = std::move(found->second);
    queued_.erase(found);
    queuedBytes_ -= q.keys.size() + q.recs.size() * sizeof(uint32_t);
    const std::size_t kl = static_cast<size_t>(tag.kl);
    // Sorted by the first eight key bytes held as a number beside each entry,
    // the rest of the key read only on a tie.
    struct Sorting {
        uint64_t head;
        uint32_t at;
    };
    std::vector<Sorting> sorting(q.recs.size());
    for (uint32_t i = 0; i < sorting.size(); ++i)
        sorting[i] = {keyHead(q.keys.data() + i * kl, kl), i};
    std::sort(sorting.begin(), sorting.end(), [&](const Sorting& x, const Sorting& y) {
        if (x.head != y.head) return x.head < y.head;
        const int c = kl <= 8 ? 0
                              : std::memcmp(q.keys.data() + x.at * kl + 8,
                                            q.keys.data() + y.at * kl + 8, kl - 8);
        return c != 0 ? c < 0 : q.recs[x.at] < q.recs[y.at];
    });
    std::vector<uint32_t> order(sorting.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = sorting[i].at;
    sorting = {};
    const bool wasWriting = writing_;
    writing_ = true;
    try {
        for (std::size_t i = 0; i < order.size();) {
            // The keys that go into one leaf, all at once.
            i = tree_->insertRun(tag, q.keys, q.recs, order, i);
            // Between two leaves the tree holds together: the pages changed so
            // far may go out, so that they never grow past the bound.
            if (mayWrite && touched_.size() > maxPages_) flush();
            trimCache();
        }
    } catch (...) {
        writing_ = wasWriting;
        forgetChanges();
        throw;
    }
    writing_ = wasWriting;
    ++epoch_;
}

void CdxIndex::applyAllQueued(bool mayWrite) {
    for (Tag& t : tags_) applyQueued(t, mayWrite);
}

void CdxIndex::dropQueued() {
    queued_.clear();
    queuedBytes_ = 0;
}

void CdxIndex::addTag(const CdxTagSpec& spec) {
    std::string name = upperAscii(spec.name);
    checkName(name);
    if (spec.keyLength < 1 || spec.keyLength > kMaxKeyLength)
        throw std::invalid_argument("lunghezza di chiave non valida per l'ordine " + name);
    if (spec.expression.size() + 2 > kPage)
        throw std::invalid_argument("espressione troppo lunga per l'ordine " + name);
    writing([&] {
        if (hasTag(name))
            throw CdxError(CdxError::Kind::TagExists,
                           "L'ordine " + name + " esiste già nell'indice " + fileName(path_));
        Tag t;
        t.name = name;
        t.expression = spec.expression;
        t.header = static_cast<uint32_t>(fileEnd_);
        fileEnd_ += 2 * kPage;
        t.kl = spec.keyLength;
        t.options = kOptCompound | kOptCompact | (spec.unique ? kOptUnique : 0);
        t.kind = spec.kind;
        knownKinds_[name] = spec.kind;
        Node& root = newNode(t, true);
        root.attr = kAttrRoot | kAttrLeaf;
        t.root = root.offset;
        std::array<uint8_t, 2 * kPage> h{};
        buildHeader(h.data(), t.root, t.kl, t.options, t.expression);
        writePage(t.header, h.data(), h.size());
        tree_->insert(*dir_, charKeyPartRaw(name, static_cast<size_t>(dir_->kl)), t.header);
    });
    loadTags();
}

void CdxIndex::removeTag(std::string_view name) {
    writing([&] {
        Tag t = tagRef(name);
        if (auto q = queued_.find(t.header); q != queued_.end()) {
            queuedBytes_ -= q->second.keys.size() + q->second.recs.size() * sizeof(uint32_t);
            queued_.erase(q);
        }
        if (!tree_->remove(*dir_, charKeyPartRaw(t.name, static_cast<size_t>(dir_->kl)), t.header))
            damaged("l'ordine " + t.name + " manca dall'elenco degli ordini");
        tree_->freeTree(t, t.root);
        freePage(t, t.header);
        freePage(t, t.header + kPage);
    });
    loadTags();
}

// ---------------------------------------------------------------------------
// Tree operations.

cdx::Path CdxIndex::descend(Tag& tag, std::string_view key, uint32_t recno) {
    return tree_->descend(tag, key, recno);
}

// A decoded copy of a page that does not stay in the cache (for walks over a whole tree).
CdxIndex::Node CdxIndex::copyOf(const Tag& tag, uint32_t offset) {
    if (Node* n = cache_->find(pageKey(tag.header, offset))) return *n;
    return readNode(tag, offset);
}

std::size_t CdxIndex::bulkBuild(std::string_view tagName, const std::vector<CdxEntry>& entries) {
    const Tag& t = tagRef(tagName);
    return bulkBuild(tagName, packEntries(entries, static_cast<std::size_t>(t.kl), t.name));
}

std::size_t CdxIndex::bulkBuild(std::string_view tagName, PackedEntries entries) {
    std::size_t dropped = 0;
    writing([&] {
        Tag& t = tagRef(tagName);
        dropped = tree_->build(t, entries);
        // The new contents replace whatever waited to go in.
        if (auto q = queued_.find(t.header); q != queued_.end()) {
            queuedBytes_ -= q->second.keys.size() + q->second.recs.size() * sizeof(uint32_t);
            queued_.erase(q);
        }
    });
    return dropped;
}

// ---------------------------------------------------------------------------
// Single-key maintenance.

namespace {

void checkKey(std::string_view key, int kl, const std::string& tag, uint32_t recno) {
    if (static_cast<int>(key.size()) != kl)
        throw std::invalid_argument("chiave di lunghezza errata per l'ordine " + tag);
    if (recno == 0) throw std::invalid_argument("numero di record 0 per l'ordine " + tag);
}

}  // namespace

void CdxIndex::insert(std::string_view tagName, std::string_view key, uint32_t recno) {
    if (deferring() && !readOnly_) {
        Tag& t = tagRef(tagName);
        if (!t.unique()) {
            // Waits with the others for its order (see deferWrites()).
            checkKey(key, t.kl, t.name, recno);
            Queue& q = queued_[t.header];
            q.keys.append(key);
            q.recs.push_back(recno);
            queuedBytes_ += key.size() + sizeof(uint32_t);
            ++epoch_;  // no cursor steps past it within its page
            if (queuedBytes_ > maxQueued_) writing([&] { applyAllQueued(true); });
            return;
        }
    }
    writing([&] {
        Tag& t = tagRef(tagName);
        checkKey(key, t.kl, t.name, recno);
        if (!t.unique()) {
            tree_->insert(t, key, recno);
            return;
        }
        if (!tree_->insertNew(t, key, recno))
            throw CdxError(CdxError::Kind::DuplicateKey, "Chiave duplicata: l'ordine " + t.name +
                                                             " dell'indice " + fileName(path_) +
                                                             " contiene già la chiave \"" +
                                                             displayKey(key, t.kind) + "\"");
    });
}

bool CdxIndex::remove(std::string_view tagName, std::string_view key, uint32_t recno) {
    bool removed = false;
    writing([&] {
        Tag& t = tagRef(tagName);
        checkKey(key, t.kl, t.name, recno);
        applyQueued(t, true);
        removed = tree_->remove(t, key, recno);
    });
    return removed;
}

void CdxIndex::update(std::string_view tagName, std::string_view oldKey, std::string_view newKey,
                      uint32_t recno) {
    writing([&] {
        Tag& t = tagRef(tagName);
        checkKey(oldKey, t.kl, t.name, recno);
        checkKey(newKey, t.kl, t.name, recno);
        if (oldKey == newKey) return;
        applyQueued(t, true);
        if (t.unique() && tree_->hasKey(t, newKey))
            throw CdxError(CdxError::Kind::DuplicateKey, "Chiave duplicata: l'ordine " + t.name +
                                                             " dell'indice " + fileName(path_) +
                                                             " contiene già la chiave \"" +
                                                             displayKey(newKey, t.kind) + "\"");
        tree_->remove(t, oldKey, recno);
        tree_->insert(t, newKey, recno);
    });
}

}  // namespace corvenzia
