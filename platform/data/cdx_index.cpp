#include "platform/data/cdx_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <list>
#include <unordered_set>

#include "platform/runtime/codepage.h"

namespace corvenzia {

namespace {

constexpr uint32_t kPage = 512;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int kLeafArea = 488;      // bytes 24..511 of a leaf
constexpr int kInteriorArea = 500;  // bytes 12..511 of an interior node
constexpr int kMaxKeyLength = 240;
constexpr int kMaxDepth = 64;
constexpr std::size_t kCacheNodes = 4096;

constexpr uint16_t kAttrRoot = 1;
constexpr uint16_t kAttrLeaf = 2;

constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;
constexpr uint8_t kOptDirectory = 0x80;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void putBe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

int bitLength(uint32_t v) { return v == 0 ? 0 : 32 - std::countl_zero(v); }

// Bytes per leaf entry and record-number bits for a leaf whose greatest record
// number is maxRec: the duplicate and trailing counts each take as many bits as
// the key length needs, the record number the rest, never fewer than three bytes.
struct LeafLayout {
    int kb = 0;   // bits of the duplicate count and of the trailing count
    int rb = 0;   // bits of the record number
    int bpe = 0;  // bytes per entry
};
LeafLayout leafLayout(int keyLength, uint32_t maxRec) {
    LeafLayout l;
    l.kb = bitLength(static_cast<uint32_t>(keyLength));
    int need = std::max(bitLength(maxRec), 1);
    l.bpe = std::max(3, (need + 2 * l.kb + 7) / 8);
    l.rb = std::min(32, l.bpe * 8 - 2 * l.kb);
    return l;
}

int trailing(std::string_view key, char pad) {
    int n = static_cast<int>(key.size());
    int t = 0;
    while (t < n && key[static_cast<size_t>(n - 1 - t)] == pad) ++t;
    return t;
}

int common(std::string_view a, std::string_view b, int limit) {
    int i = 0;
    while (i < limit && a[static_cast<size_t>(i)] == b[static_cast<size_t>(i)]) ++i;
    return i;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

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
// Pages held in memory, decoded.

struct CdxIndex::Node {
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

    bool leaf() const { return attr & kAttrLeaf; }
    // Bytes the entries take in the page, and whether they fit in it.
    int used() const;
    bool fits() const;
    int size() const { return static_cast<int>(recs.size()); }
    std::string_view key(int i) const {
        return {keys.data() + static_cast<size_t>(i) * static_cast<size_t>(kl), static_cast<size_t>(kl)};
    }
    std::string_view lastKey() const { return key(size() - 1); }
    uint32_t lastRec() const { return recs.back(); }

    void insertAt(int i, std::string_view k, uint32_t rec, uint32_t kid = 0) {
        keys.insert(static_cast<size_t>(i) * kl, k.data(), static_cast<size_t>(kl));
        recs.insert(recs.begin() + i, rec);
        if (!leaf()) kids.insert(kids.begin() + i, kid);
        dirty = true;
    }
    void eraseAt(int i) {
        keys.erase(static_cast<size_t>(i) * kl, static_cast<size_t>(kl));
        recs.erase(recs.begin() + i);
        if (!leaf()) kids.erase(kids.begin() + i);
        dirty = true;
    }
    // Sets the separator of entry i (an interior node) when it differs.
    void setSeparator(int i, std::string_view k, uint32_t rec) {
        if (key(i) == k && recs[static_cast<size_t>(i)] == rec) return;
        keys.replace(static_cast<size_t>(i) * kl, static_cast<size_t>(kl), k.data(), static_cast<size_t>(kl));
        recs[static_cast<size_t>(i)] = rec;
        dirty = true;
    }
    // Moves entries [from, size()) to the end of `to`.
    void moveTail(int from, Node& to) {
        to.keys.append(keys, static_cast<size_t>(from) * kl, std::string::npos);
        to.recs.insert(to.recs.end(), recs.begin() + from, recs.end());
        if (!leaf()) to.kids.insert(to.kids.end(), kids.begin() + from, kids.end());
        keys.resize(static_cast<size_t>(from) * kl);
        recs.resize(static_cast<size_t>(from));
        if (!leaf()) kids.resize(static_cast<size_t>(from));
        dirty = to.dirty = true;
    }
    void clear() {
        keys.clear();
        recs.clear();
        kids.clear();
        dirty = true;
    }
};

struct CdxIndex::Tag {
    std::string name;  // upper case, no padding
    std::string expression;
    uint32_t header = 0;
    uint32_t root = 0;
    int kl = 0;
    uint8_t options = 0;
    KeyKind kind = KeyKind::Character;
    bool headerDirty = false;
    std::array<uint8_t, kPage> head{};  // first page of the tag header

    bool unique() const { return options & kOptUnique; }
    char pad() const { return keyPadByte(kind); }
    int maxInterior() const { return kInteriorArea / (kl + 8); }
};

// Least recently used decoded pages. Entries are stable in memory: nothing is
// evicted in the middle of an operation, only by trim() once it has been written.
class CdxIndex::NodeCache {
public:
    explicit NodeCache(std::size_t capacity) : capacity_(capacity) {}

    Node* find(uint32_t offset) {
        auto it = map_.find(offset);
        if (it == map_.end()) return nullptr;
        lru_.splice(lru_.begin(), lru_, it->second);
        return &*it->second;
    }
    Node& put(Node&& n) {
        erase(n.offset);
        lru_.push_front(std::move(n));
        map_[lru_.front().offset] = lru_.begin();
        return lru_.front();
    }
    void erase(uint32_t offset) {
        auto it = map_.find(offset);
        if (it == map_.end()) return;
        lru_.erase(it->second);
        map_.erase(it);
    }
    void clear() {
        lru_.clear();
        map_.clear();
    }
    void trim() {
        while (lru_.size() > capacity_ && !lru_.back().dirty) {
            map_.erase(lru_.back().offset);
            lru_.pop_back();
        }
    }

private:
    std::size_t capacity_;
    std::list<Node> lru_;
    std::unordered_map<uint32_t, std::list<Node>::iterator> map_;
};

// ---------------------------------------------------------------------------
// Opening and creating.

CdxIndex::CdxIndex(std::filesystem::path path, int fd, bool readOnly, KindResolver kindOf)
    : path_(std::move(path)),
      fd_(fd),
      readOnly_(readOnly),
      kindOf_(std::move(kindOf)),
      dir_(std::make_unique<Tag>()),
      cache_(std::make_unique<NodeCache>(kCacheNodes)) {}

CdxIndex::~CdxIndex() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// The first page of a tag header (or of the directory header) and its expression page.
void buildHeader(uint8_t* h, uint32_t root, int keyLength, uint8_t options,
                 const std::string& expression) {
    std::memset(h, 0, 2 * kPage);
    put32(h + 0, root);
    put16(h + 12, static_cast<uint32_t>(keyLength));
    h[14] = options;
    h[15] = 1;
    uint32_t len = static_cast<uint32_t>(expression.size()) + 1;  // with its NUL
    put16(h + 504, len);       // the empty FOR expression follows the key expression
    put16(h + 506, 1);
    put16(h + 508, 0);
    put16(h + 510, len);
    std::memcpy(h + kPage, expression.data(), expression.size());
}

}  // namespace

std::unique_ptr<CdxIndex> CdxIndex::create(const std::filesystem::path& path, KindResolver kindOf) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw CdxError(CdxError::Kind::Io, "Impossibile creare l'indice " + fileName(path) + ": " +
                                               std::strerror(errno));
    std::unique_ptr<CdxIndex> index(new CdxIndex(path, fd, false, std::move(kindOf)));
    // Directory header, then the directory's root: an empty leaf.
    std::vector<uint8_t> file(3 * kPage, 0);
    buildHeader(file.data(), 2 * kPage, 10, kOptDirectory | kOptCompound | kOptCompact, "");
    Node root;
    root.offset = 2 * kPage;
    root.attr = kAttrRoot | kAttrLeaf;
    root.kl = 10;
    index->encode(root, file.data() + 2 * kPage);
    index->writePage(0, file.data(), file.size());
    index->loadHeader();
    index->loadTags();
    return index;
}

std::unique_ptr<CdxIndex> CdxIndex::open(const std::filesystem::path& path, KindResolver kindOf) {
    bool readOnly = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        readOnly = true;
    }
    if (fd < 0) {
        if (errno == ENOENT)
            throw CdxError(CdxError::Kind::Io, "L'indice " + fileName(path) + " non esiste");
        throw CdxError(CdxError::Kind::Io, "Impossibile aprire l'indice " + fileName(path) + ": " +
                                               std::strerror(errno));
    }
    std::unique_ptr<CdxIndex> index(new CdxIndex(path, fd, readOnly, std::move(kindOf)));
    index->loadHeader();
    index->loadTags();
    return index;
}

void CdxIndex::damaged(const std::string& what) const {
    throw CdxError(CdxError::Kind::Damaged, "L'indice " + fileName(path_) + " è danneggiato: " + what);
}

void CdxIndex::readPage(uint32_t offset, uint8_t* buf, std::size_t len) const {
    std::size_t done = 0;
    while (done < len) {
        ssize_t r = ::pread(fd_, buf + done, len - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0)
            throw CdxError(CdxError::Kind::Io, "Lettura non riuscita dall'indice " + fileName(path_) +
                                                   ": " + std::strerror(errno));
        if (r == 0) damaged("pagina " + std::to_string(offset) + " oltre la fine del file");
        done += static_cast<std::size_t>(r);
    }
}

void CdxIndex::writePage(uint32_t offset, const uint8_t* buf, std::size_t len) {
    std::size_t done = 0;
    while (done < len) {
        ssize_t r = ::pwrite(fd_, buf + done, len - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0)
            throw CdxError(CdxError::Kind::Io, "Scrittura non riuscita sull'indice " + fileName(path_) +
                                                   ": " + std::strerror(errno));
        done += static_cast<std::size_t>(r);
    }
}

void CdxIndex::loadHeader() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        throw CdxError(CdxError::Kind::Io, "Lettura non riuscita dall'indice " + fileName(path_));
    fileEnd_ = static_cast<uint64_t>(st.st_size) / kPage * kPage;
    if (fileEnd_ < 3 * kPage) damaged("file troppo corto");
    Tag& d = *dir_;
    readPage(0, d.head.data());
    d.name.clear();
    d.header = 0;
    d.root = le32(d.head.data());
    d.kl = le16(d.head.data() + 12);
    d.options = d.head[14];
    d.kind = KeyKind::Character;
    d.headerDirty = false;
    if (d.kl < 1 || d.kl > kMaxKeyLength || !(d.options & kOptCompact))
        damaged("intestazione dell'elenco degli ordini non valida");
    if (d.root % kPage != 0 || d.root < kPage || d.root >= fileEnd_)
        damaged("radice dell'elenco degli ordini fuori dal file");
    uint32_t free = le32(d.head.data() + 4);
    freeHead_ = (free == 0 || free == kNone) ? kNone : free;
    counter_ = be32(d.head.data() + 8);
    headDirty_ = false;
}

CdxIndex::Tag CdxIndex::readTagHeader(uint32_t offset, const std::string& name) {
    if (offset % kPage != 0 || offset < kPage || offset + 2 * kPage > fileEnd_)
        damaged("intestazione dell'ordine " + name + " fuori dal file");
    Tag t;
    std::array<uint8_t, 2 * kPage> buf{};
    readPage(offset, buf.data(), buf.size());
    std::memcpy(t.head.data(), buf.data(), kPage);
    t.name = name;
    t.header = offset;
    t.root = le32(buf.data());
    t.kl = le16(buf.data() + 12);
    t.options = buf[14];
    if (t.kl < 1 || t.kl > kMaxKeyLength) damaged("lunghezza della chiave dell'ordine " + name);
    if (!(t.options & kOptCompact)) damaged("l'ordine " + name + " non è in formato compatto");
    if (le16(buf.data() + 502) != 0) damaged("l'ordine " + name + " è discendente");
    uint32_t pos = le16(buf.data() + 508);
    uint32_t len = le16(buf.data() + 510);
    if (pos + len > kPage) damaged("espressione dell'ordine " + name);
    const char* expr = reinterpret_cast<const char*>(buf.data() + kPage + pos);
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
        for (int i = 0; i < n.size(); ++i) {
            std::string name(n.key(i));
            while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
            tags_.push_back(readTagHeader(n.recs[static_cast<size_t>(i)], name));
        }
        off = n.right;
    }
}

// ---------------------------------------------------------------------------
// Page encoding.

void CdxIndex::decode(const Tag& tag, uint32_t offset, const uint8_t* p, Node& out) const {
    out.offset = offset;
    out.attr = le16(p);
    int n = le16(p + 2);
    out.left = le32(p + 4);
    out.right = le32(p + 8);
    out.kl = tag.kl;
    out.pad = tag.pad();
    out.dirty = false;
    out.keys.clear();
    out.recs.clear();
    out.kids.clear();
    auto where = [&] {
        return "pagina " + std::to_string(offset) + (tag.name.empty() ? "" : " dell'ordine " + tag.name);
    };
    if (out.attr > 3) damaged(where() + ": tipo di nodo sconosciuto");
    const int kl = tag.kl;
    out.keys.resize(static_cast<size_t>(n) * kl);
    out.recs.resize(static_cast<size_t>(n));
    if (out.leaf()) {
        int rb = p[20], db = p[21], tb = p[22], bpe = p[23];
        if (bpe < 1 || bpe > 8 || rb > 32 || db > 16 || tb > 16 || rb + db + tb > bpe * 8)
            damaged(where() + ": formato delle voci non valido");
        if (24 + n * bpe > static_cast<int>(kPage)) damaged(where() + ": troppe voci");
        const uint64_t rmask = rb == 32 ? 0xFFFFFFFFull : ((1ull << rb) - 1);
        const uint64_t dmask = (1ull << db) - 1, tmask = (1ull << tb) - 1;
        int pos = kPage;
        const int floor = 24 + n * bpe;
        char* k = out.keys.data();
        for (int i = 0; i < n; ++i) {
            uint64_t v = 0;
            const uint8_t* e = p + 24 + i * bpe;
            for (int b = bpe - 1; b >= 0; --b) v = (v << 8) | e[b];
            uint32_t rec = static_cast<uint32_t>(v & rmask);
            int dup = static_cast<int>((v >> rb) & dmask);
            int trail = static_cast<int>((v >> (rb + db)) & tmask);
            if (dup + trail > kl) damaged(where() + ": voce " + std::to_string(i) + " non valida");
            int nb = kl - dup - trail;
            pos -= nb;
            if (pos < floor) damaged(where() + ": chiavi oltre lo spazio del nodo");
            if (i > 0)
                std::memcpy(k, k - kl, static_cast<size_t>(dup));  // shared with the key before
            else
                std::memset(k, tag.pad(), static_cast<size_t>(dup));
            std::memcpy(k + dup, p + pos, static_cast<size_t>(nb));
            std::memset(k + dup + nb, tag.pad(), static_cast<size_t>(trail));
            out.recs[static_cast<size_t>(i)] = rec;
            k += kl;
        }
    } else {
        if (12 + n * (kl + 8) > static_cast<int>(kPage)) damaged(where() + ": troppe voci");
        out.kids.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const uint8_t* e = p + 12 + i * (kl + 8);
            std::memcpy(out.keys.data() + static_cast<size_t>(i) * kl, e, static_cast<size_t>(kl));
            out.recs[static_cast<size_t>(i)] = be32(e + kl);
            uint32_t kid = be32(e + kl + 4);
            if (kid % kPage != 0 || kid < kPage || kid >= fileEnd_)
                damaged(where() + ": puntatore fuori dal file");
            out.kids[static_cast<size_t>(i)] = kid;
        }
    }
}

int CdxIndex::Node::used() const {
    if (!leaf()) return size() * (kl + 8);
    uint32_t maxRec = 0;
    for (uint32_t r : recs) maxRec = std::max(maxRec, r);
    LeafLayout l = leafLayout(kl, maxRec);
    int bytes = size() * l.bpe;
    for (int i = 0; i < size(); ++i) {
        int trail = trailing(key(i), pad);
        int dup = i == 0 ? 0 : common(key(i - 1), key(i), kl - trail);
        bytes += kl - dup - trail;
    }
    return bytes;
}

bool CdxIndex::Node::fits() const { return used() <= (leaf() ? kLeafArea : kInteriorArea); }

void CdxIndex::encode(const Node& n, uint8_t* p) const {
    std::memset(p, 0, kPage);
    put16(p, n.attr);
    put16(p + 2, static_cast<uint32_t>(n.size()));
    put32(p + 4, n.left);
    put32(p + 8, n.right);
    const int kl = n.kl;
    if (n.leaf()) {
        uint32_t maxRec = 0;
        for (uint32_t r : n.recs) maxRec = std::max(maxRec, r);
        LeafLayout l = leafLayout(kl, maxRec);
        put32(p + 14, l.rb == 32 ? 0xFFFFFFFFu : ((1u << l.rb) - 1));
        p[18] = static_cast<uint8_t>((1u << l.kb) - 1);
        p[19] = static_cast<uint8_t>((1u << l.kb) - 1);
        p[20] = static_cast<uint8_t>(l.rb);
        p[21] = static_cast<uint8_t>(l.kb);
        p[22] = static_cast<uint8_t>(l.kb);
        p[23] = static_cast<uint8_t>(l.bpe);
        int pos = kPage;
        for (int i = 0; i < n.size(); ++i) {
            std::string_view k = n.key(i);
            int trail = trailing(k, n.pad);
            int dup = i == 0 ? 0 : common(n.key(i - 1), k, kl - trail);
            int nb = kl - dup - trail;
            pos -= nb;
            if (pos < 24 + n.size() * l.bpe) damaged("nodo troppo pieno in scrittura");
            std::memcpy(p + pos, k.data() + dup, static_cast<size_t>(nb));
            uint64_t v = uint64_t(n.recs[static_cast<size_t>(i)]) | (uint64_t(dup) << l.rb) |
                         (uint64_t(trail) << (l.rb + l.kb));
            uint8_t* e = p + 24 + i * l.bpe;
            for (int b = 0; b < l.bpe; ++b) e[b] = static_cast<uint8_t>(v >> (8 * b));
        }
        put16(p + 12, static_cast<uint32_t>(pos - 24 - n.size() * l.bpe));
    } else {
        if (!n.fits()) damaged("nodo troppo pieno in scrittura");
        for (int i = 0; i < n.size(); ++i) {
            uint8_t* e = p + 12 + i * (kl + 8);
            std::memcpy(e, n.key(i).data(), static_cast<size_t>(kl));
            putBe32(e + kl, n.recs[static_cast<size_t>(i)]);
            putBe32(e + kl + 4, n.kids[static_cast<size_t>(i)]);
        }
    }
}

// ---------------------------------------------------------------------------
// Page cache, allocation, writing.

CdxIndex::Node& CdxIndex::node(const Tag& tag, uint32_t offset) {
    if (writing_) touched_.push_back(offset);
    if (Node* n = cache_->find(offset)) return *n;
    return cache_->put(readNode(tag, offset));
}

CdxIndex::Node CdxIndex::readNode(const Tag& tag, uint32_t offset) {
    if (offset % kPage != 0 || offset < kPage || uint64_t(offset) + kPage > fileEnd_)
        damaged("pagina " + std::to_string(offset) + " fuori dal file");
    std::array<uint8_t, kPage> page{};
    readPage(offset, page.data());
    Node n;
    decode(tag, offset, page.data(), n);
    return n;
}

uint32_t CdxIndex::allocPage() {
    if (freeHead_ != kNone) {
        uint32_t off = freeHead_;
        uint32_t next;
        auto pending = pendingFree_.find(off);
        if (pending != pendingFree_.end()) {
            next = pending->second;
            pendingFree_.erase(pending);
        } else {
            if (off % kPage != 0 || off < kPage || uint64_t(off) + kPage > fileEnd_)
                damaged("elenco delle pagine libere");
            uint8_t b[4];
            readPage(off, b, 4);
            next = le32(b);
            if (next == 0) next = kNone;
        }
        freeHead_ = next;
        headDirty_ = true;
        return off;
    }
    uint32_t off = static_cast<uint32_t>(fileEnd_);
    fileEnd_ += kPage;
    return off;
}

void CdxIndex::freePage(uint32_t offset) {
    cache_->erase(offset);
    pendingFree_[offset] = freeHead_;
    freeHead_ = offset;
    headDirty_ = true;
}

CdxIndex::Node& CdxIndex::newNode(const Tag& tag, bool leaf) {
    Node n;
    n.offset = allocPage();
    n.attr = leaf ? kAttrLeaf : 0;
    n.kl = tag.kl;
    n.pad = tag.pad();
    n.dirty = true;
    touched_.push_back(n.offset);
    return cache_->put(std::move(n));
}

void CdxIndex::setRoot(Tag& tag, Node& root) {
    root.attr |= kAttrRoot;
    root.dirty = true;
    tag.root = root.offset;
    tag.headerDirty = true;
}

void CdxIndex::beginWrite() {
    if (readOnly_)
        throw CdxError(CdxError::Kind::ReadOnly, "L'indice " + fileName(path_) + " è aperto in sola lettura");
    // Another handle only grows the file when it writes, which moves the counter:
    // refresh() then reads the file's end again with everything else.
    refresh();
}

void CdxIndex::flush() {
    bool wrote = false;
    std::array<uint8_t, kPage> page{};
    for (auto& [off, next] : pendingFree_) {
        page.fill(0);
        put32(page.data(), next == kNone ? 0 : next);
        writePage(off, page.data());
        wrote = true;
    }
    pendingFree_.clear();
    // Only pages this operation reached can have changed.
    for (uint32_t off : touched_) {
        Node* n = cache_->find(off);
        if (!n || !n->dirty) continue;
        encode(*n, page.data());
        writePage(n->offset, page.data());
        n->dirty = false;
        wrote = true;
    }
    touched_.clear();
    for (Tag& t : tags_) {
        if (!t.headerDirty) continue;
        put32(t.head.data(), t.root);
        writePage(t.header, t.head.data());
        t.headerDirty = false;
        wrote = true;
    }
    if (wrote || headDirty_ || dir_->headerDirty) {
        ++counter_;
        Tag& d = *dir_;
        put32(d.head.data(), d.root);
        put32(d.head.data() + 4, freeHead_ == kNone ? 0 : freeHead_);
        putBe32(d.head.data() + 8, counter_);
        writePage(0, d.head.data());
        d.headerDirty = false;
        headDirty_ = false;
        ++epoch_;
    }
}

void CdxIndex::trimCache() { cache_->trim(); }

bool CdxIndex::refresh() {
    uint8_t b[12];
    readPage(0, b, sizeof b);
    if (be32(b + 8) == counter_) return false;
    invalidate();
    return true;
}

void CdxIndex::invalidate() {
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

int compareAt(const std::string_view k, uint32_t rec, std::string_view key, uint32_t recno, int kl) {
    int c = key.empty() ? 0 : std::memcmp(k.data(), key.data(), key.size());
    if (c != 0) return c;
    if (static_cast<int>(key.size()) < kl) return 0;  // a shorter key: the first that begins with it
    return rec < recno ? -1 : (rec > recno ? 1 : 0);
}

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
    std::string n = upper(name);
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
    std::string n = upper(name);
    return std::any_of(tags_.begin(), tags_.end(), [&](const Tag& t) { return t.name == n; });
}

CdxTagSpec CdxIndex::tag(std::string_view name) const {
    const Tag& t = tagRef(name);
    return CdxTagSpec{t.name, t.expression, t.kl, t.unique(), t.kind};
}

void CdxIndex::writing(const std::function<void()>& change) {
    beginWrite();
    writing_ = true;
    touched_.clear();
    try {
        change();
        flush();
        writing_ = false;
    } catch (...) {
        writing_ = false;
        touched_.clear();
        // Nothing of a failed change reaches the file but what flush() already wrote:
        // forget it all and read the file again.
        try {
            invalidate();
        } catch (...) {
        }
        throw;
    }
    trimCache();
}

void CdxIndex::addTag(const CdxTagSpec& spec) {
    std::string name = upper(spec.name);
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
        insertEntry(*dir_, charKeyPartRaw(name, static_cast<size_t>(dir_->kl)), t.header);
    });
    loadTags();
}

void CdxIndex::removeTag(std::string_view name) {
    writing([&] {
        Tag t = tagRef(name);
        if (!removeEntry(*dir_, charKeyPartRaw(t.name, static_cast<size_t>(dir_->kl)), t.header))
            damaged("l'ordine " + t.name + " manca dall'elenco degli ordini");
        freeTree(t, t.root);
        freePage(t.header);
        freePage(t.header + kPage);
    });
    loadTags();
}

// ---------------------------------------------------------------------------
// Tree operations.

std::vector<CdxIndex::Step> CdxIndex::descend(Tag& tag, std::string_view key, uint32_t recno) {
    std::vector<Step> path;
    uint32_t off = tag.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged("albero dell'ordine " + tag.name + " troppo profondo");
        Node& n = node(tag, off);
        int lo = 0, hi = n.size();
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (compareAt(n.key(mid), n.recs[static_cast<size_t>(mid)], key, recno, tag.kl) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (n.leaf()) {
            path.push_back({&n, lo});
            return path;
        }
        if (n.size() == 0) damaged("nodo interno vuoto nell'ordine " + tag.name);
        if (lo == n.size()) lo = n.size() - 1;  // past every key: the rightmost child
        path.push_back({&n, lo});
        off = n.kids[static_cast<size_t>(lo)];
    }
}

bool CdxIndex::hasKey(Tag& tag, std::string_view key) {
    auto path = descend(tag, key, 0);
    Node& leaf = *path.back().node;
    int i = path.back().index;
    if (i < leaf.size()) return leaf.key(i) == key;
    if (leaf.right == kNone) return false;
    Node& r = node(tag, leaf.right);
    return r.size() > 0 && r.key(0) == key;
}

void CdxIndex::insertEntry(Tag& tag, std::string_view key, uint32_t recno) {
    auto path = descend(tag, key, recno);
    Node& leaf = *path.back().node;
    int i = path.back().index;
    if (i < leaf.size() && leaf.key(i) == key && leaf.recs[static_cast<size_t>(i)] == recno) return;
    leaf.insertAt(i, key, recno);
    fixAfterInsert(tag, path);
}

bool CdxIndex::removeEntry(Tag& tag, std::string_view key, uint32_t recno) {
    auto path = descend(tag, key, recno);
    Node& leaf = *path.back().node;
    int i = path.back().index;
    if (i >= leaf.size() || leaf.key(i) != key || leaf.recs[static_cast<size_t>(i)] != recno) return false;
    leaf.eraseAt(i);
    fixAfterRemove(tag, path);
    return true;
}

void CdxIndex::fixAfterInsert(Tag& tag, std::vector<Step>& path) {
    for (std::size_t level = path.size(); level-- > 0;) {
        Node& n = *path[level].node;
        if (!n.fits()) {
            splitNode(tag, path, level);
            continue;
        }
        if (level > 0) path[level - 1].node->setSeparator(path[level - 1].index, n.lastKey(), n.lastRec());
    }
}

// Whether entries [a, b) of a node would fit in a page of their own.
bool CdxIndex::rangeFits(const Node& n, int a, int b) {
    Node t;
    t.attr = n.attr;
    t.kl = n.kl;
    t.pad = n.pad;
    t.keys.assign(n.keys, static_cast<size_t>(a) * n.kl, static_cast<size_t>(b - a) * n.kl);
    t.recs.assign(n.recs.begin() + a, n.recs.begin() + b);
    return t.fits();
}

void CdxIndex::splitNode(Tag& tag, std::vector<Step>& path, std::size_t level) {
    Node& n = *path[level].node;
    // Cut where both halves hold about the same bytes, then move the cut until both fit
    // (the first key of the right half is stored whole, so it may grow).
    std::vector<int> bytes(static_cast<size_t>(n.size()));
    int total = 0;
    for (int i = 0; i < n.size(); ++i) {
        int b = n.kl + 8;
        if (n.leaf()) {
            int trail = trailing(n.key(i), n.pad);
            int dup = i == 0 ? 0 : common(n.key(i - 1), n.key(i), n.kl - trail);
            b = n.kl - dup - trail + 4;
        }
        bytes[static_cast<size_t>(i)] = b;
        total += b;
    }
    int best = 1, acc = bytes[0];
    while (best < n.size() - 1 && acc + bytes[static_cast<size_t>(best)] <= total / 2)
        acc += bytes[static_cast<size_t>(best++)];
    int cut = -1;
    for (int d = 0; cut < 0 && d < n.size(); ++d) {
        for (int c : {best - d, best + d})
            if (cut < 0 && c >= 1 && c < n.size() && rangeFits(n, 0, c) && rangeFits(n, c, n.size())) cut = c;
    }
    if (cut < 0) damaged("divisione di un nodo dell'ordine " + tag.name + " non riuscita");
    Node& m = newNode(tag, n.leaf());
    n.moveTail(cut, m);
    m.left = n.offset;
    m.right = n.right;
    if (n.right != kNone) {
        Node& r = node(tag, n.right);
        r.left = m.offset;
        r.dirty = true;
    }
    n.right = m.offset;
    n.dirty = m.dirty = true;
    if (level == 0) {
        n.attr &= static_cast<uint16_t>(~kAttrRoot);
        Node& r = newNode(tag, false);
        r.insertAt(0, n.lastKey(), n.lastRec(), n.offset);
        r.insertAt(1, m.lastKey(), m.lastRec(), m.offset);
        setRoot(tag, r);
    } else {
        Step& up = path[level - 1];
        up.node->setSeparator(up.index, n.lastKey(), n.lastRec());
        up.node->insertAt(up.index + 1, m.lastKey(), m.lastRec(), m.offset);
    }
}

void CdxIndex::unlink(const Tag& tag, const Node& n) {
    if (n.left != kNone) {
        Node& l = node(tag, n.left);
        l.right = n.right;
        l.dirty = true;
    }
    if (n.right != kNone) {
        Node& r = node(tag, n.right);
        r.left = n.left;
        r.dirty = true;
    }
}

void CdxIndex::fixAfterRemove(Tag& tag, std::vector<Step>& path) {
    for (std::size_t level = path.size() - 1; level > 0; --level) {
        Node& n = *path[level].node;
        Node& p = *path[level - 1].node;
        const int j = path[level - 1].index;
        if (n.size() == 0) {
            unlink(tag, n);
            freePage(n.offset);
            p.eraseAt(j);
            continue;
        }
        // A node down to a third of its page joins a neighbour under the same parent
        // when the two fit in one page.
        const int area = n.leaf() ? kLeafArea : kInteriorArea;
        if (n.used() * 3 < area) {
            if (j > 0) {
                Node& l = node(tag, p.kids[static_cast<size_t>(j - 1)]);
                Node both = l;
                both.keys += n.keys;
                both.recs.insert(both.recs.end(), n.recs.begin(), n.recs.end());
                if (both.fits()) {
                    n.moveTail(0, l);
                    unlink(tag, n);
                    freePage(n.offset);
                    p.eraseAt(j);
                    p.setSeparator(j - 1, l.lastKey(), l.lastRec());
                    continue;
                }
            }
            if (j + 1 < p.size()) {
                Node& r = node(tag, p.kids[static_cast<size_t>(j + 1)]);
                Node both = n;
                both.keys += r.keys;
                both.recs.insert(both.recs.end(), r.recs.begin(), r.recs.end());
                if (both.fits()) {
                    r.moveTail(0, n);
                    unlink(tag, r);
                    freePage(r.offset);
                    p.eraseAt(j + 1);
                    p.setSeparator(j, n.lastKey(), n.lastRec());
                    continue;
                }
            }
        }
        p.setSeparator(j, n.lastKey(), n.lastRec());
    }
    // A root left with one child gives way to it; a root left with none becomes an empty leaf.
    Node* r = &node(tag, tag.root);
    while (!r->leaf() && r->size() == 1) {
        Node& c = node(tag, r->kids[0]);
        uint32_t old = r->offset;
        setRoot(tag, c);
        freePage(old);
        r = &c;
    }
    if (!r->leaf() && r->size() == 0) {
        r->clear();
        r->attr = kAttrRoot | kAttrLeaf;
        r->left = r->right = kNone;
    }
}

// A decoded copy of a page that does not stay in the cache (for walks over a whole tree).
CdxIndex::Node CdxIndex::copyOf(const Tag& tag, uint32_t offset) {
    if (Node* n = cache_->find(offset)) return *n;
    return readNode(tag, offset);
}

void CdxIndex::freeTree(const Tag& tag, uint32_t root) {
    std::vector<uint32_t> level{root}, pages;
    std::unordered_set<uint32_t> seen;
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth) damaged("albero dell'ordine " + tag.name + " troppo profondo");
        std::vector<uint32_t> below;
        for (uint32_t off : level) {
            if (!seen.insert(off).second) damaged("pagina condivisa nell'ordine " + tag.name);
            pages.push_back(off);
            Node n = copyOf(tag, off);
            if (!n.leaf()) below.insert(below.end(), n.kids.begin(), n.kids.end());
        }
        level.swap(below);
    }
    for (uint32_t off : pages) freePage(off);
}

// ---------------------------------------------------------------------------
// Bulk build: sorted entries written leaf by leaf, then each level above.

uint32_t CdxIndex::writeTree(const Tag& tag, const std::vector<CdxEntry>& entries) {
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
            writePage(runStart, run.data(), run.size());
            run.clear();
        }
        if (run.empty()) runStart = n.offset;
        run.resize(run.size() + kPage);
        encode(n, run.data() + run.size() - kPage);
    };
    const int kl = tag.kl;
    std::vector<Up> level;
    Node leaf;
    leaf.attr = kAttrLeaf;
    leaf.kl = kl;
    leaf.pad = tag.pad();
    leaf.offset = allocPage();
    int keyBytes = 0;
    uint32_t maxRec = 0;
    auto close = [&](bool last) {
        leaf.right = last ? kNone : allocPage();
        if (last && level.empty()) leaf.attr = kAttrRoot | kAttrLeaf;
        if (leaf.size() > 0) level.push_back({std::string(leaf.lastKey()), leaf.lastRec(), leaf.offset});
        emit(leaf);
        leaf.left = leaf.offset;
        leaf.offset = leaf.right;
        leaf.keys.clear();
        leaf.recs.clear();
        keyBytes = 0;
        maxRec = 0;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CdxEntry& e = entries[i];
        int trail = trailing(e.key, leaf.pad);
        int dup = leaf.size() == 0 ? 0 : common(entries[i - 1].key, e.key, kl - trail);
        int bpe = leafLayout(kl, std::max(maxRec, e.recno)).bpe;
        if (leaf.size() > 0 && (leaf.size() + 1) * bpe + keyBytes + (kl - dup - trail) > kLeafArea) {
            close(false);
            dup = 0;
        }
        leaf.keys += e.key;
        leaf.recs.push_back(e.recno);
        keyBytes += kl - dup - trail;
        maxRec = std::max(maxRec, e.recno);
    }
    close(true);
    uint32_t root = leaf.left;  // the last leaf written, the root when it is the only one
    const std::size_t maxI = static_cast<size_t>(tag.maxInterior());
    while (level.size() > 1) {
        const std::size_t count = (level.size() + maxI - 1) / maxI;
        std::vector<uint32_t> offs(count);
        for (uint32_t& o : offs) o = allocPage();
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
    if (!run.empty()) writePage(runStart, run.data(), run.size());
    return root;
}

std::size_t CdxIndex::bulkBuild(std::string_view tagName, std::vector<CdxEntry> entries) {
    std::size_t dropped = 0;
    writing([&] {
        Tag& t = tagRef(tagName);
        const std::size_t kl = static_cast<size_t>(t.kl);
        for (const CdxEntry& e : entries) {
            if (e.key.size() != kl)
                throw std::invalid_argument("chiave di lunghezza errata per l'ordine " + t.name);
            if (e.recno == 0) throw std::invalid_argument("numero di record 0 per l'ordine " + t.name);
        }
        std::sort(entries.begin(), entries.end(), [kl](const CdxEntry& a, const CdxEntry& b) {
            int c = std::memcmp(a.key.data(), b.key.data(), kl);
            return c != 0 ? c < 0 : a.recno < b.recno;
        });
        if (t.unique()) {
            auto end = std::unique(entries.begin(), entries.end(),
                                   [](const CdxEntry& a, const CdxEntry& b) { return a.key == b.key; });
            dropped = static_cast<size_t>(entries.end() - end);
            entries.erase(end, entries.end());
        }
        freeTree(t, t.root);
        t.root = writeTree(t, entries);
        t.headerDirty = true;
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
    writing([&] {
        Tag& t = tagRef(tagName);
        checkKey(key, t.kl, t.name, recno);
        if (t.unique() && hasKey(t, key))
            throw CdxError(CdxError::Kind::DuplicateKey,
                           "Chiave duplicata: l'ordine " + t.name + " dell'indice " + fileName(path_) +
                               " contiene già la chiave \"" + displayKey(key, t.kind) + "\"");
        insertEntry(t, key, recno);
    });
}

bool CdxIndex::remove(std::string_view tagName, std::string_view key, uint32_t recno) {
    bool removed = false;
    writing([&] {
        Tag& t = tagRef(tagName);
        checkKey(key, t.kl, t.name, recno);
        removed = removeEntry(t, key, recno);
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
        if (t.unique() && hasKey(t, newKey))
            throw CdxError(CdxError::Kind::DuplicateKey,
                           "Chiave duplicata: l'ordine " + t.name + " dell'indice " + fileName(path_) +
                               " contiene già la chiave \"" + displayKey(newKey, t.kind) + "\"");
        removeEntry(t, oldKey, recno);
        insertEntry(t, newKey, recno);
    });
}

// ---------------------------------------------------------------------------
// Cursors.

CdxCursor CdxIndex::cursor(std::string_view tagName) { return CdxCursor(this, tagRef(tagName).name); }

bool CdxIndex::contains(std::string_view tagName, std::string_view key) { return cursor(tagName).seek(key); }

void CdxIndex::settle(CdxCursor& c, const Tag& tag, uint32_t leaf, int pos, int direction) {
    const bool back = direction < 0;
    c.epoch_ = epoch_;
    for (uint64_t guard = 0;; ++guard) {
        Node& n = node(tag, leaf);
        if (!n.leaf()) damaged("foglia attesa nell'ordine " + tag.name);
        if (back && pos >= n.size()) pos = n.size() - 1;
        if (back ? pos >= 0 : pos < n.size()) {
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
    if (static_cast<int>(key.size()) > t.kl || (exactEntry && static_cast<int>(key.size()) != t.kl))
        throw std::invalid_argument("chiave di lunghezza errata per l'ordine " + t.name);
    auto path = descend(t, key, recno);
    settle(c, t, path.back().node->offset, path.back().index);
    trimCache();
    if (!c.valid_) return false;
    return exactEntry ? (c.key_ == key && c.recno_ == recno) : keyBeginsWith(c.key_, key);
}

bool CdxIndex::edge(CdxCursor& c, bool lastOne) {
    refresh();
    Tag& t = tagRef(c.tag_);
    uint32_t off = t.root;
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) damaged("albero dell'ordine " + t.name + " troppo profondo");
        Node& n = node(t, off);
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

bool CdxIndex::step(CdxCursor& c, int direction) {
    if (!c.valid_) {
        // From before the first entry forward is the first; from past the last back is the last.
        if (direction > 0 && c.end_ < 0) return edge(c, false);
        if (direction < 0 && c.end_ > 0) return edge(c, true);
        return false;
    }
    if (c.epoch_ == epoch_) {
        // Within the page in memory nothing is read from the file.
        if (Node* n = cache_->find(c.leaf_)) {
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
    if (c.epoch_ != epoch_) {
        // The index changed under the cursor: find its entry (or where it was) again.
        auto path = descend(t, c.key_, c.recno_);
        Node& n = *path.back().node;
        int i = path.back().index;
        bool here = i < n.size() && n.key(i) == c.key_ && n.recs[static_cast<size_t>(i)] == c.recno_;
        if (direction > 0)
            settle(c, t, n.offset, here ? i + 1 : i);
        else
            settle(c, t, n.offset, i - 1, -1);
    } else if (direction > 0) {
        settle(c, t, c.leaf_, c.pos_ + 1);
    } else {
        settle(c, t, c.leaf_, c.pos_ - 1, -1);
    }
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

// ---------------------------------------------------------------------------
// Check of a whole file.

std::size_t CdxIndex::verifyTag(Tag& tag) {
    const std::string what = tag.name.empty() ? "l'elenco degli ordini" : "l'ordine " + tag.name;
    std::vector<uint32_t> level{tag.root};
    std::unordered_set<uint32_t> seen;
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
            if (!seen.insert(off).second) damaged(what + ": pagina " + std::to_string(off) + " raggiunta due volte");
            Node n = copyOf(tag, off);
            if (i == 0) leaves = n.leaf();
            if (n.leaf() != leaves) damaged(what + ": foglie a profondità diverse");
            if (bool(n.attr & kAttrRoot) != (depth == 0)) damaged(what + ": pagina " + std::to_string(off) + " segnata male come radice");
            if (n.left != (i == 0 ? kNone : level[i - 1]) || n.right != (i + 1 < level.size() ? level[i + 1] : kNone))
                damaged(what + ": collegamenti tra pagine vicine errati alla pagina " + std::to_string(off));
            if (n.size() == 0 && !(depth == 0 && n.leaf())) damaged(what + ": pagina " + std::to_string(off) + " vuota");
            if (leaves) {
                for (int k = 0; k < n.size(); ++k) {
                    std::string_view key = n.key(k);
                    uint32_t rec = n.recs[static_cast<size_t>(k)];
                    if (any) {
                        int c = std::memcmp(prevKey.data(), key.data(), key.size());
                        if (c > 0 || (c == 0 && (tag.unique() || prevRec >= rec)))
                            damaged(what + ": chiavi fuori ordine alla pagina " + std::to_string(off));
                    }
                    prevKey.assign(key);
                    prevRec = rec;
                    any = true;
                    ++count;
                }
            } else {
                for (int k = 0; k < n.size(); ++k) {
                    Node child = copyOf(tag, n.kids[static_cast<size_t>(k)]);
                    if (child.size() == 0 || child.lastKey() != n.key(k) ||
                        child.lastRec() != n.recs[static_cast<size_t>(k)])
                        damaged(what + ": separatore errato alla pagina " + std::to_string(off));
                    below.push_back(n.kids[static_cast<size_t>(k)]);
                }
            }
        }
        if (leaves) return count;
        level.swap(below);
    }
}

std::vector<std::size_t> CdxIndex::verify() {
    refresh();
    verifyTag(*dir_);
    std::vector<std::size_t> counts;
    for (Tag& t : tags_) counts.push_back(verifyTag(t));
    return counts;
}

}  // namespace corvenzia
