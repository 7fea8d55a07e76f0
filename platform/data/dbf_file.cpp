#include "platform/data/dbf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "platform/data/le_bytes.h"
#include "platform/runtime/ascii.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/safe_file.h"
#include "platform/runtime/system_error_text.h"

namespace corvenzia {

namespace {

// The slot of fieldSlots_ a packed name hashes to.
size_t slotOf(const std::array<uint64_t, 2>& key) {
    return static_cast<size_t>(
        ((key[0] ^ (key[1] * 0x9E3779B97F4A7C15ULL)) * 0xFF51AFD7ED558CCDULL) >> 58);
}

uint64_t load(const char* p, size_t n) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);  // n fixed at each call: no library call
    return w;
}

// A field name of up to 15 bytes, upper-cased as the header's names are, with
// its length in the last byte, into two words; false for a longer name. The
// bytes are fetched in overlapping fixed-size loads (an overlap sets the same
// byte to the same value), as this runs for every field read by name.
bool packName(std::string_view name, std::array<uint64_t, 2>& key) {
    const size_t n = name.size();
    if (n >= sizeof key) return false;
    const char* p = name.data();
    uint64_t w0 = 0, w1 = 0;
    if (n >= 8) {
        w0 = load(p, 8);
        if (n > 8) w1 = load(p + n - 8, 8) >> (8 * (16 - n));
    } else if (n >= 4) {
        w0 = load(p, 4) | (load(p + n - 4, 4) << (8 * (n - 4)));
    } else {
        for (size_t i = 0; i < n; ++i) w0 |= load(p + i, 1) << (8 * i);
    }
    key[0] = upperAsciiWord(w0);
    key[1] = upperAsciiWord(w1) | (static_cast<uint64_t>(n) << 56);
    return true;
}

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr char kTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr size_t kWindowBytes = 256 * 1024;

// Version bytes of the xBase family whose header and records we read: plain
// tables, tables with memo files, and the later variant with a backlink.
bool knownVersion(uint8_t v) {
    switch (v) {
        case 0x03:
        case 0x83:
        case 0x8B:
        case 0xF5:
        case 0x30:
        case 0x31:
        case 0xFB:
            return true;
        default:
            return false;
    }
}

// 0x02 is code page 850 and also stands for 858; 0x12 is 850 too; 0x00 says
// nothing, and the tables of this system are 858 whatever the mark.
bool knownCodePage(uint8_t mark) { return mark == 0x00 || mark == 0x02 || mark == 0x12; }

std::string hex2(unsigned v) {
    static const char* digits = "0123456789ABCDEF";
    std::string s = "0x";
    s += digits[(v >> 4) & 0xF];
    s += digits[v & 0xF];
    return s;
}

using bytes::le16;
using bytes::le32;
using bytes::putLe16;
using bytes::putLe32;

void putDate(unsigned char* p) {
    Date d = Date::today();
    p[0] = static_cast<unsigned char>(d.year() - 1900);
    p[1] = static_cast<unsigned char>(d.month());
    p[2] = static_cast<unsigned char>(d.day());
}

std::string upper(std::string_view s) { return upperAscii(s); }

bool validName(const std::string& n) {
    if (n.empty() || n.size() > 10) return false;
    for (char c : n) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string openErrorText(int err, const std::filesystem::path& path) {
    std::string file = "\"" + path.string() + "\"";
    switch (err) {
        case ENOENT:
            return "il file " + file + " non esiste";
        case EACCES:
        case EPERM:
            return "accesso negato al file " + file;
        case EEXIST:
            return "il file " + file + " esiste già";
        case EROFS:
            return "il file " + file + " è su un disco in sola lettura";
        default:
            return "impossibile aprire il file " + file + ": " + fileErrorText(err);
    }
}

// Checks one field as a table may hold it; returns the fault or an empty text.
std::string fieldFault(const FieldDef& f) {
    switch (f.type) {
        case FieldType::Character:
            if (f.length < 1 || f.length > 255)
                return "larghezza non valida (" + std::to_string(f.length) + ")";
            break;
        case FieldType::Numeric:
            if (f.length < 1 || f.length > 20)
                return "larghezza non valida (" + std::to_string(f.length) + ")";
            if (f.decimals < 0 || (f.decimals > 0 && f.decimals >= f.length))
                return "decimali non validi (" + std::to_string(f.decimals) + ")";
            break;
        case FieldType::Date:
            if (f.length != 8)
                return "larghezza non valida per una data (" + std::to_string(f.length) + ")";
            break;
        case FieldType::Logical:
            if (f.length != 1)
                return "larghezza non valida per un logico (" + std::to_string(f.length) + ")";
            break;
    }
    return {};
}

// Parses a numeric field's text: blanks, optional sign, digits, optional point.
// All blanks read 0. Kept here rather than in Decimal::parse because a walk
// decodes millions of them; texts it cannot take exactly go the slow way.
bool parseNumber(std::string_view s, Decimal& out) {
    static_assert(Decimal::kScale == 8, "the table of powers below ends at the scale");
    static constexpr int64_t kPow10[] = {1,      10,      100,      1000,     10000,
                                         100000, 1000000, 10000000, 100000000};
    size_t i = 0, n = s.size();
    // Right-aligned numbers start with a run of blanks: skip it eight at a
    // time, and the rest of it at once (the first byte that is no blank is
    // the lowest nonzero byte of the word xor blanks).
    static constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    for (uint64_t word; n - i >= 8; i += 8) {
        std::memcpy(&word, s.data() + i, 8);
        if (word != kBlanks) {
            if constexpr (std::endian::native == std::endian::little)
                i += static_cast<size_t>(std::countr_zero(word ^ kBlanks)) / 8;
            break;
        }
    }
    while (i < n && s[i] == ' ') ++i;
    while (n > i && s[n - 1] == ' ') --n;
    if (i == n) {
        out = Decimal();
        return true;
    }
    bool neg = false;
    if (s[i] == '-' || s[i] == '+') {
        neg = s[i] == '-';
        ++i;
    }
    // Up to eight bytes of digits with at most one point, and eight bytes of
    // the field to read them in: at once, as eight digits in one word (the
    // first byte lowest), the bytes before the text made zeros and the
    // point taken out. Anything else goes the long way below.
    if (const size_t k = n - i;
        std::endian::native == std::endian::little && k >= 1 && k <= 8 && n >= 8) {
        static constexpr uint64_t kZeros = 0x3030303030303030ULL;
        static constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ULL;
        uint64_t w;
        std::memcpy(&w, s.data() + n - 8, 8);
        if (k < 8) {
            const uint64_t before = (uint64_t(1) << (8 * (8 - k))) - 1;
            w = (w & ~before) | (kZeros & before);
        }
        int frac = -1;
        const uint64_t x = w ^ 0x2E2E2E2E2E2E2E2EULL;  // a zero byte where a point is
        if (const uint64_t points = (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) {
            const int at = std::countr_zero(points) / 8;  // the first point's byte
            frac = 7 - at;
            const uint64_t below = at == 0 ? 0 : (uint64_t(1) << (8 * at)) - 1;
            const uint64_t above = at == 7 ? 0 : ~((uint64_t(1) << (8 * (at + 1))) - 1);
            w = ((w & below) << 8) | (w & above) | 0x30;
        }
        const bool digitsOnly = (w & kHigh) == (kZeros & kHigh) &&
                                ((w + 0x0606060606060606ULL) & kHigh) == (kZeros & kHigh);
        if (digitsOnly && k > (frac >= 0 ? 1u : 0u)) {
            uint64_t v = w - kZeros;
            v = v * 10 + (v >> 8);
            v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
                 (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
                32;
            const __int128 raw =
                static_cast<__int128>(v) * kPow10[Decimal::kScale - (frac < 0 ? 0 : frac)];
            out = Decimal::fromRaw(neg ? -raw : raw);
            return true;
        }
    }
    uint64_t units = 0;
    int frac = -1, digits = 0;
    for (; i < n; ++i) {
        unsigned c = static_cast<unsigned char>(s[i]) - '0';
        if (c <= 9) {
            units = units * 10 + c;
            ++digits;
            if (frac >= 0) ++frac;
        } else if (s[i] == '.' && frac < 0) {
            frac = 0;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    if (digits > 18 || frac > Decimal::kScale) {
        auto d = Decimal::parse(s);
        if (!d) return false;
        out = *d;
        return true;
    }
    __int128 raw = static_cast<__int128>(units) * kPow10[Decimal::kScale - (frac < 0 ? 0 : frac)];
    out = Decimal::fromRaw(neg ? -raw : raw);
    return true;
}

}  // namespace

std::string fieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::Character:
            return "testo";
        case FieldType::Numeric:
            return "numero";
        case FieldType::Date:
            return "data";
        case FieldType::Logical:
            return "logico";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Opening and creating

DbfFile::DbfFile(std::filesystem::path path, std::string table, int fd, bool readOnly)
    : path_(std::move(path)),
      table_(std::move(table)),
      fd_(fd),
      readOnly_(readOnly),
      locks_(fd, table_),
      mapRows_(!readOnly && onLocalDisk(fd)) {}

DbfFile::~DbfFile() {
    try {
        close();
    } catch (...) {
        // A destructor cannot report; callers that must know call close().
    }
}

void DbfFile::close() {
    if (fd_ < 0) return;
    rows_.reset();
    try {
        flush();
    } catch (...) {
        closeFile();
        throw;
    }
    const int synced = closeFile();
    if (synced != 0) throw DataError(table_, notSynced(synced));
}

// Releases the locks and closes, with the file's last writes synced first;
// 0 or the errno of a failed sync.
int DbfFile::closeFile() {
    locks_.unlockAll();
    if (holdingSyncs_) {
        holdingSyncs_ = false;
        releaseSyncs();
    }
    const int synced = syncBeforeClose(fd_);
    ::close(fd_);
    fd_ = -1;
    return synced;
}

std::unique_ptr<DbfFile> DbfFile::open(const std::filesystem::path& path, std::string table,
                                       Access access) {
    if (table.empty()) table = upper(path.stem().string());
    bool ro = access == Access::ReadOnly;
    int fd = openExisting(path, ro ? O_RDONLY : O_RDWR);
    if (fd < 0) throw DataError(table, openErrorText(errno, path));
    std::unique_ptr<DbfFile> f(new DbfFile(path, std::move(table), fd, ro));
    f->readStructure();
    f->goTop();
    return f;
}

std::unique_ptr<DbfFile> DbfFile::create(const std::filesystem::path& path, std::string table,
                                         const std::vector<FieldDef>& fields,
                                         bool structuralIndex) {
    if (table.empty()) table = upper(path.stem().string());
    if (fields.empty()) throw DataError(table, "nessun campo definito");
    std::set<std::string> names;
    size_t recordLength = 1;
    for (const FieldDef& f : fields) {
        std::string n = upper(f.name);
        if (!validName(n)) throw DataError(table, "nome di campo non valido: \"" + f.name + "\"");
        if (!names.insert(n).second) throw DataError(table, "nome di campo ripetuto: " + n);
        std::string fault = fieldFault(f);
        if (!fault.empty()) throw DataError(table, "campo " + n + ": " + fault);
        recordLength += static_cast<size_t>(f.length);
    }
    size_t headerLength = kHeaderSize + kDescriptorSize * fields.size() + 1;
    if (recordLength > 0xFFFF || headerLength > 0xFFFF)
        throw DataError(table, "troppi campi o record troppo lungo");

    std::vector<unsigned char> bytes(headerLength + 1, 0);
    bytes[0] = 0x03;
    putDate(&bytes[1]);
    putLe32(&bytes[4], 0);
    putLe16(&bytes[8], static_cast<uint32_t>(headerLength));
    putLe16(&bytes[10], static_cast<uint32_t>(recordLength));
    bytes[28] = structuralIndex ? 0x01 : 0x00;
    bytes[29] = kCodePage850;
    uint32_t offset = 1;
    for (size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = &bytes[kHeaderSize + kDescriptorSize * i];
        std::string n = upper(fields[i].name);
        std::memcpy(d, n.data(), n.size());
        d[11] = static_cast<unsigned char>(fields[i].type);
        putLe32(d + 12, offset);  // readers that trust it find the right place
        d[16] = static_cast<unsigned char>(fields[i].length);
        d[17] = static_cast<unsigned char>(fields[i].type == FieldType::Numeric ? fields[i].decimals
                                                                                : 0);
        offset += static_cast<uint32_t>(fields[i].length);
    }
    bytes[headerLength - 1] = kTerminator;
    bytes[headerLength] = kEndOfFile;

    // Written whole under a fresh name, then given its own, which it never
    // takes from an existing file or link.
    FreshFile fresh;
    int err = fresh.create(path, 0666);
    if (err == 0) err = writeAllTo(fresh.fd(), bytes.data(), bytes.size());
    if (err == 0) err = fresh.commit(false);
    if (err != 0) {
        if (err == ENOENT)
            throw DataError(table, "impossibile creare il file \"" + path.string() +
                                       "\": la cartella non esiste");
        if (err == EEXIST) throw DataError(table, openErrorText(err, path));
        throw DataError(
            table, "impossibile creare il file \"" + path.string() + "\": " + fileErrorText(err));
    }
    std::unique_ptr<DbfFile> f(new DbfFile(path, std::move(table), fresh.release(), false));
    f->readStructure();
    f->goTop();
    return f;
}

void DbfFile::readStructure() {
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        throw DataError(table_, std::string("file illeggibile: ") + systemErrorText(errno));
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < kHeaderSize)
        throw DataError(table_, "il file è troppo corto per essere una tabella (" +
                                    std::to_string(size) + " byte): file troncato");
    unsigned char h[kHeaderSize];
    readAt(h, kHeaderSize, 0, "intestazione");
    if (!knownVersion(h[0]))
        throw DataError(table_, "non è una tabella DBF di formato noto (tipo " + hex2(h[0]) + ")");
    if (!knownCodePage(h[29]))
        throw DataError(table_, "code page non gestita (segno " + hex2(h[29]) + ")");
    version_ = h[0];
    codePage_ = h[29];
    structural_ = (h[28] & 0x01) != 0;
    headerLength_ = le16(h + 8);
    recordLength_ = le16(h + 10);
    if (headerLength_ < kHeaderSize + kDescriptorSize + 1)
        throw DataError(table_, "lunghezza dell'intestazione non valida (" +
                                    std::to_string(headerLength_) + ")");
    if (headerLength_ > size)
        throw DataError(table_, "file troncato: l'intestazione dichiara " +
                                    std::to_string(headerLength_) + " byte, il file ne ha " +
                                    std::to_string(size));
    if (recordLength_ < 2)
        throw DataError(table_,
                        "lunghezza del record non valida (" + std::to_string(recordLength_) + ")");

    std::vector<unsigned char> d(headerLength_ - kHeaderSize);
    readAt(d.data(), d.size(), kHeaderSize, "descrittori dei campi");
    fields_.clear();
    std::set<std::string> names;
    size_t pos = 0;
    uint32_t offset = 1;
    for (;;) {
        if (pos >= d.size()) throw DataError(table_, "descrittori dei campi senza terminatore");
        if (d[pos] == static_cast<unsigned char>(kTerminator)) break;
        if (pos + kDescriptorSize > d.size())
            throw DataError(table_, "descrittori dei campi senza terminatore");
        const unsigned char* p = &d[pos];
        size_t number = fields_.size() + 1;
        std::string rawName(reinterpret_cast<const char*>(p),
                            strnlen(reinterpret_cast<const char*>(p), 11));
        Field f;
        f.name = upper(rawName);
        if (!validName(f.name))
            throw DataError(table_,
                            "il campo n. " + std::to_string(number) + " ha un nome non valido");
        if (!names.insert(f.name).second)
            throw DataError(table_, "nome di campo ripetuto: " + f.name);
        switch (p[11]) {
            case 'C':
                f.type = FieldType::Character;
                break;
            case 'N':
            case 'F':  // the same right-aligned decimal text
                f.type = FieldType::Numeric;
                break;
            case 'D':
                f.type = FieldType::Date;
                break;
            case 'L':
                f.type = FieldType::Logical;
                break;
            case 'M':
                throw DataError(table_, "il campo " + f.name +
                                            " è un memo, che le tabelle del sistema non usano");
            default:
                throw DataError(
                    table_, "il campo " + f.name + " ha un tipo non gestito (" + hex2(p[11]) + ")");
        }
        f.length = p[16];
        f.decimals = f.type == FieldType::Numeric ? p[17] : 0;
        std::string fault = fieldFault(f);
        if (!fault.empty()) throw DataError(table_, "il campo " + f.name + " ha " + fault);
        f.offset = static_cast<int>(offset);  // computed: old writers leave garbage there
        offset += static_cast<uint32_t>(f.length);
        fields_.push_back(std::move(f));
        pos += kDescriptorSize;
    }
    if (fields_.empty()) throw DataError(table_, "nessun campo definito");
    fieldKeys_.clear();
    fieldSlots_.fill(0);
    for (const Field& f : fields_) {
        std::array<uint64_t, 2> k{};
        packName(f.name, k);
        uint8_t& slot = fieldSlots_[slotOf(k)];
        if (slot == 0 && fieldKeys_.size() < 255)
            slot = static_cast<uint8_t>(fieldKeys_.size() + 1);
        fieldKeys_.push_back(k);
    }
    if (offset != recordLength_)
        throw DataError(table_, "la lunghezza del record (" + std::to_string(recordLength_) +
                                    ") non corrisponde ai campi (" + std::to_string(offset) + ")");

    // The record count against the file size. An append writes its row before
    // the count, so a sound file is never shorter than its count says, and at
    // most one interrupted append (a row and the end mark) longer. Two further
    // attempts cover appends that finish between our two reads.
    for (int attempt = 0;; ++attempt) {
        uint32_t count = 0;
        readHeaderCount(count);
        if (fstat(fd_, &st) != 0)
            throw DataError(table_, std::string("file illeggibile: ") + systemErrorText(errno));
        size = static_cast<uint64_t>(st.st_size);
        uint64_t expected = headerLength_ + static_cast<uint64_t>(count) * recordLength_;
        bool ok = size >= expected && size <= expected + recordLength_ + 1;
        if (ok) {
            recCount_ = count;
            break;
        }
        if (attempt < 2) continue;
        if (size < expected)
            throw DataError(table_, "file troncato: l'intestazione dichiara " +
                                        std::to_string(count) + " record (" +
                                        std::to_string(expected) + " byte), il file ne ha " +
                                        std::to_string(size));
        throw DataError(table_, "l'intestazione dichiara " + std::to_string(count) +
                                    " record ma il file è lungo " + std::to_string(size) +
                                    " byte: conteggio dei record danneggiato");
    }
    record_.assign(recordLength_, ' ');
    view_ = record_.data();
    window_.clear();
    winCount_ = 0;
}

// ---------------------------------------------------------------------------
// File access

void DbfFile::readAt(void* data, size_t size, uint64_t offset, const char* what) {
    readAtNamed(data, size, offset, [what] { return std::string(what); });
}

void DbfFile::readRecordAt(void* data, size_t size, uint32_t recno) {
    // The name of what was read is made only when the read fails.
    readAtNamed(data, size, recordOffset(recno),
                [recno] { return "record " + std::to_string(recno); });
}

template <typename Name>
void DbfFile::readAtNamed(void* data, size_t size, uint64_t offset, const Name& what) {
    auto* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t r = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw DataError(table_,
                            "lettura non riuscita (" + what() + "): " + systemErrorText(errno));
        }
        if (r == 0) throw DataError(table_, "file troncato: manca parte di " + what());
        done += static_cast<size_t>(r);
    }
}

void DbfFile::writeAt(const void* data, size_t size, uint64_t offset) {
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (w < 0) {
            if (errno == EINTR) continue;
            throw DataError(table_, "scrittura non riuscita: " + fileErrorText(errno));
        }
        done += static_cast<size_t>(w);
    }
    noteWritten(fd_);
}

void DbfFile::readHeaderCount(uint32_t& count) {
    unsigned char b[4];
    readAt(b, 4, 4, "intestazione");
    count = le32(b);
}

void DbfFile::setStructuralIndex() {
    if (structural_ || readOnly_) return;
    unsigned char flags = 0;
    readAt(&flags, 1, 28, "intestazione");
    flags |= 0x01;
    writeAt(&flags, 1, 28);
    structural_ = true;
}

bool DbfFile::trimAfterRows() {
    if (readOnly_ || !lockFile()) return false;
    bool cut = false;
    try {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw DataError(table_, std::string("file illeggibile: ") + systemErrorText(errno));
        const uint64_t end = recordOffset(recCount_ + 1);
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        char mark = 0;
        if (size > end) readAt(&mark, 1, end, "fine del file");
        if (size > end + 1 || (size == end + 1 && mark != kEndOfFile)) {
            rows_.reset();
            if (::ftruncate(fd_, static_cast<off_t>(end)) != 0)
                throw DataError(table_,
                                std::string("scrittura non riuscita: ") + systemErrorText(errno));
            writeAt(&kEndOfFile, 1, end);
            cut = true;
        }
    } catch (...) {
        unlockFile();
        throw;
    }
    unlockFile();
    return cut;
}

void DbfFile::touchDate() {
    if (dateTouched_) return;
    unsigned char d[3];
    putDate(d);
    writeAt(d, 3, 1);
    dateTouched_ = true;
}

uint32_t DbfFile::refresh() {
    if (unwritten_) flush();
    dropWindow();
    readHeaderCount(recCount_);
    if (eof_) recNo_ = recCount_ + 1;
    return recCount_;
}

void DbfFile::dropWindow() {
    ownRow();
    winCount_ = 0;
}

// The current row moves out of the read-ahead into its own buffer, before the
// buffer is changed or the read-ahead goes.
void DbfFile::ownRow() {
    if (view_ == record_.data()) return;
    std::memcpy(record_.data(), view_, recordLength_);
    view_ = record_.data();
}

void DbfFile::loadRecord(uint32_t recno, bool fresh) {
    try {
        readRow(recno, fresh);
    } catch (...) {
        toEnd();  // never leave a half-read row as the current one
        throw;
    }
    recNo_ = recno;
    eof_ = false;
}

// A row from the read-ahead when a walk is inside it; else copied from the
// mapping of the file, which costs the same whether the walk goes in file
// order or leaps about (a walk in an index's order over rows stored as they
// arrived); else read from the file, alone (`fresh`) or with the rows after
// it as the read-ahead of a walk.
void DbfFile::readRow(uint32_t recno, bool fresh) {
    if (!fresh && winCount_ > 0 && recno >= winFirst_ && recno < winFirst_ + winCount_) {
        view_ = window_.data() + size_t(recno - winFirst_) * recordLength_;
    } else if (mappedRow(recno)) {
        view_ = record_.data();
    } else if (fresh) {
        view_ = record_.data();
        readRecordAt(record_.data(), recordLength_, recno);
    } else {
        view_ = record_.data();
        winCount_ = 0;
        uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>(kWindowBytes / recordLength_));
        uint32_t n = std::min(per, recCount_ - recno + 1);
        window_.resize(size_t(n) * recordLength_);
        readRecordAt(window_.data(), window_.size(), recno);
        winFirst_ = recno;
        winCount_ = n;
        view_ = window_.data();
    }
}

// The row copied from the mapping of the file: false when it is to be read
// from the file. A file grown past the mapping is mapped again, with room for
// an eighth more rows so that appends do not have it mapped at every row.
bool DbfFile::mappedRow(uint32_t recno) {
    if (!mapRows_) return false;
    const uint64_t end = recordOffset(recno) + recordLength_;
    if (!rows_ || end > rows_->length()) {
        rows_.reset();
        const uint64_t want = recordOffset(recCount_ + 1) + uint64_t(recCount_) * recordLength_ / 8;
        if (end > want) return false;
        rows_ = FileMapping::map(fd_, static_cast<size_t>(want));
        if (!rows_) return false;
    }
    if (rows_->copy(recordOffset(recno), record_.data(), recordLength_)) return true;
    // Cut under the mapping: the file says what happened, now and from now on.
    rows_.reset();
    mapRows_ = false;
    return false;
}

void DbfFile::toEnd() {
    recNo_ = recCount_ + 1;
    eof_ = true;
    view_ = record_.data();
    std::fill(record_.begin(), record_.end(), ' ');
}

// ---------------------------------------------------------------------------
// Position

void DbfFile::goToRead(uint32_t recno) {
    flush();
    dropWindow();
    bof_ = false;
    if (recno >= 1 && recno > recCount_) readHeaderCount(recCount_);
    if (recno >= 1 && recno <= recCount_)
        loadRecord(recno, true);
    else
        toEnd();
}

void DbfFile::goTop() { goEdge(false); }

void DbfFile::goBottom() { goEdge(true); }

void DbfFile::goEdge(bool last) {
    flush();
    dropWindow();
    readHeaderCount(recCount_);
    if (recCount_ == 0) {
        toEnd();
        bof_ = true;
        return;
    }
    bof_ = false;
    loadRecord(last ? recCount_ : 1, true);
}

void DbfFile::skipRows(long n) {
    flush();
    if (n == 0) {
        if (!eof_) loadRecord(recNo_, true);
        return;
    }
    long long target = static_cast<long long>(recNo_) + n;
    if (target < 1) {
        if (recCount_ == 0) {
            toEnd();
        } else {
            loadRecord(1, true);
        }
        bof_ = true;
        return;
    }
    bof_ = false;
    if (target > static_cast<long long>(recCount_)) {
        // Another workstation may have appended since the count was read.
        dropWindow();
        readHeaderCount(recCount_);
        if (target > static_cast<long long>(recCount_)) {
            toEnd();
            return;
        }
    }
    loadRecord(static_cast<uint32_t>(target), n < 0);
}

// ---------------------------------------------------------------------------
// Fields

int DbfFile::fieldIndex(std::string_view name) const {
    std::array<uint64_t, 2> k{};
    if (packName(name, k)) {
        if (const uint8_t slot = fieldSlots_[slotOf(k)]) {
            const auto& f = fieldKeys_[slot - 1u];
            if (f[0] == k[0] && f[1] == k[1]) return slot - 1;
        }
        for (size_t i = 0; i < fieldKeys_.size(); ++i)
            if (fieldKeys_[i][0] == k[0] && fieldKeys_[i][1] == k[1]) return static_cast<int>(i);
        return -1;
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
        const std::string& f = fields_[i].name;
        if (f.size() != name.size()) continue;
        if (equalsUpperAscii(name, f)) return static_cast<int>(i);
    }
    return -1;
}

const Field& DbfFile::field(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw DataError(table_, "campo inesistente: " + std::string(name));
    return fields_[static_cast<size_t>(i)];
}

const char* DbfFile::damage(const Field& f, std::string_view bytes) {
    switch (f.type) {
        case FieldType::Numeric: {
            Decimal d;
            return parseNumber(bytes, d) ? nullptr : "un valore non numerico";
        }
        case FieldType::Date:
            if (bytes.find_first_not_of('0') == std::string_view::npos) return nullptr;
            return Date::fromDtos(bytes) ? nullptr : "una data non valida";
        default:
            return nullptr;
    }
}

std::string DbfFile::damageText(const Field& f, uint32_t recno, std::string_view bytes) {
    const char* what = damage(f, bytes);
    const std::string shown = cp858ToUtf8(bytes);
    const auto from = shown.find_first_not_of(' ');
    const auto to = shown.find_last_not_of(' ');
    return "il record " + std::to_string(recno) + " ha " + (what ? what : "un valore non valido") +
           " nel campo " + f.name + ": \"" +
           (from == std::string::npos ? std::string() : shown.substr(from, to - from + 1)) + "\"";
}

void DbfFile::damaged(size_t index) const {
    const Field& f = fields_[index];
    throw DamagedField(table_, recNo_, f.name, damageText(f, recNo_, raw(index)));
}

void DbfFile::noSuchField(size_t index) const {
    throw DataError(table_, "campo n. " + std::to_string(index + 1) + " inesistente");
}

Decimal DbfFile::number(size_t index) const {
    const std::string_view s = raw(index);
    Decimal d;
    if (!parseNumber(s, d)) damaged(index);
    return d;
}

std::string_view DbfFile::text(size_t index, std::string& converted) const {
    // Most texts are plain ASCII, the same bytes in both code pages: they are
    // taken as they are, checked a word at a time.
    const std::string_view s = raw(index);
    return isAscii(s) ? s : std::string_view(converted = cp858ToUtf8(s));
}

Value DbfFile::get(size_t index) const {
    // A number, the field a sum reads row after row, made in place.
    if (index < fields_.size() && fields_[index].type == FieldType::Numeric)
        return Value(number(index));
    Value v;
    read(index, v);
    return v;
}

void DbfFile::read(size_t index, Value& into) const {
    std::string_view s = raw(index);
    const Field& f = fields_[index];
    switch (f.type) {
        case FieldType::Character: {
            std::string converted;
            const std::string_view t = text(index, converted);
            if (converted.empty())
                into.setText(t);
            else
                into = Value(std::move(converted));
            return;
        }
        case FieldType::Numeric:
            into = Value(number(index));
            return;
        case FieldType::Date: {
            if (s.find_first_not_of('0') == std::string_view::npos) {
                into = Value(Date());
                return;
            }
            auto d = Date::fromDtos(s);
            if (!d) damaged(index);
            into = Value(*d);
            return;
        }
        case FieldType::Logical: {
            char c = s[0];
            into = Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
            return;
        }
    }
    into = Value();
}

Value DbfFile::get(std::string_view name) const {
    int i = fieldIndex(name);
    if (i < 0) throw DataError(table_, "campo inesistente: " + std::string(name));
    return get(static_cast<size_t>(i));
}

void DbfFile::requireWritable(const char* what) const {
    if (readOnly_)
        throw DataError(table_,
                        std::string("la tabella è aperta in sola lettura: ") + what + " rifiutato");
    if (eof_)
        throw DataError(table_, std::string("nessun record corrente: ") + what + " rifiutato");
    if (!locks_.fileLocked() && !locks_.recordLocked(recNo_))
        throw DataError(table_, "il record " + std::to_string(recNo_) + " non è bloccato: " + what +
                                    " rifiutato");
}

void DbfFile::put(size_t index, const Value& value) {
    if (index >= fields_.size())
        throw DataError(table_, "campo n. " + std::to_string(index + 1) + " inesistente");
    const Field& f = fields_[index];
    if (readOnly_ || eof_ || (!locks_.fileLocked() && !locks_.recordLocked(recNo_)))
        requireWritable(("scrittura del campo " + f.name).c_str());
    beginChange();
    char* dst = record_.data() + f.offset;
    const size_t width = static_cast<size_t>(f.length);
    auto wrongKind = [&] {
        return DataError(table_, "il campo " + f.name + " vuole un valore di tipo " +
                                     fieldTypeName(f.type) + ", ricevuto " + value.describe());
    };
    switch (f.type) {
        case FieldType::Character: {
            if (!value.isText()) throw wrongKind();
            std::string bytes;
            try {
                bytes = utf8ToCp858(value.text());
            } catch (const CodePageError& e) {
                throw DataError(table_,
                                "il campo " + f.name + " non può contenere il testo: " + e.what());
            }
            size_t n = std::min(bytes.size(), width);
            std::memcpy(dst, bytes.data(), n);
            std::memset(dst + n, ' ', width - n);
            break;
        }
        case FieldType::Numeric: {
            if (!value.isNumber()) throw wrongKind();
            std::string text = value.number().toString(f.decimals);
            if (text.size() > width)
                throw DataError(table_, "il valore " + text + " non entra nel campo " + f.name +
                                            " (" + std::to_string(f.length) + "," +
                                            std::to_string(f.decimals) + ")");
            std::memset(dst, ' ', width - text.size());
            std::memcpy(dst + (width - text.size()), text.data(), text.size());
            break;
        }
        case FieldType::Date: {
            if (!value.isDate()) throw wrongKind();
            std::string text = value.date().dtos();
            std::memcpy(dst, text.data(), 8);
            break;
        }
        case FieldType::Logical:
            if (!value.isLogical()) throw wrongKind();
            *dst = value.logical() ? 'T' : 'F';
            break;
    }
    dirty_ = true;
}

void DbfFile::put(std::string_view name, const Value& value) {
    int i = fieldIndex(name);
    if (i < 0) throw DataError(table_, "campo inesistente: " + std::string(name));
    put(static_cast<size_t>(i), value);
}

void DbfFile::setDeleted(bool deleted) {
    requireWritable(deleted ? "cancellazione" : "ripristino");
    beginChange();
    record_[0] = deleted ? '*' : ' ';
    dirty_ = true;
}

void DbfFile::beginChange() {
    if (!dirty_ && writeHook_) before_.assign(view_, view_ + recordLength_);
    ownRow();
}

void DbfFile::flush() {
    if (!dirty_ && !unwritten_) return;
    const bool changed = dirty_;
    dirty_ = false;
    dropWindow();
    if (unwritten_) {
        // Appended under the file lock: the row reaches the file now, with
        // its values. Refused, it is given up and the table stays as it was.
        unwritten_ = false;
        try {
            writeNewRow(record_.data(), recNo_);
        } catch (...) {
            locks_.unlockRecord(recNo_);
            recCount_ = recNo_ - 1;
            toEnd();
            throw;
        }
    } else {
        writeAt(record_.data(), recordLength_, recordOffset(recNo_));
        touchDate();
    }
    if (changed && writeHook_)
        writeHook_(recNo_, {before_.data(), before_.size()}, {record_.data(), record_.size()});
}

// ---------------------------------------------------------------------------
// Locks

bool DbfFile::lockRecord() {
    if (eof_) return false;
    return lockRecord(recNo_);
}

bool DbfFile::lockRecord(uint32_t recno) {
    if (readOnly_) throw DataError(table_, "la tabella è aperta in sola lettura: blocco rifiutato");
    flush();
    if (recno == 0) return false;
    if (!locks_.lockRecord(recno)) return false;
    // What we knew may be stale: the row was free, so someone else may have
    // written it, or appended rows, since we read it.
    dropWindow();
    readHeaderCount(recCount_);
    if (recno > recCount_) {
        locks_.unlockRecord(recno);
        if (eof_) recNo_ = recCount_ + 1;
        return false;
    }
    if (!eof_ && recno == recNo_) loadRecord(recno, true);
    if (eof_) recNo_ = recCount_ + 1;
    return true;
}

bool DbfFile::appendBlank() {
    if (readOnly_)
        throw DataError(table_, "la tabella è aperta in sola lettura: aggiunta rifiutata");
    flush();
    const bool hadAppend = locks_.appendLocked();
    if (!locks_.lockAppend()) return false;
    struct Release {
        LockManager& locks;
        bool keep;
        ~Release() {
            if (!keep) {
                try {
                    locks.unlockAppend();
                } catch (...) {
                }
            }
        }
    } release{locks_, hadAppend};

    // Under our own file lock nobody else can have appended since the lock
    // re-read the count; otherwise the count on disk is the truth.
    uint32_t count = recCount_;
    if (!locks_.fileLocked()) readHeaderCount(count);
    if (count >= LockManager::kMaxRecord)
        throw DataError(table_, "la tabella ha raggiunto il numero massimo di record");
    const uint32_t recno = count + 1;
    if (!locks_.lockRecord(recno)) return false;

    // Under our own file lock nobody else reads or appends until the unlock,
    // so the row waits for its values and goes out with them (flush()).
    if (!locks_.fileLocked()) {
        try {
            writeNewRow(std::vector<char>(recordLength_, ' ').data(), recno);
        } catch (...) {
            locks_.unlockRecord(recno);
            throw;
        }
    }
    unwritten_ = locks_.fileLocked();
    dropWindow();
    recCount_ = recno;
    recNo_ = recno;
    eof_ = false;
    bof_ = false;
    dirty_ = false;
    view_ = record_.data();
    std::fill(record_.begin(), record_.end(), ' ');
    if (writeHook_) writeHook_(recno, {}, {record_.data(), record_.size()});
    return true;
}

// A new row past the last one: the row and the end mark first, then the
// count, so that a crash between the two leaves a row the count does not
// include, never a count without its row.
void DbfFile::writeNewRow(const char* row, uint32_t recno) {
    std::vector<char> bytes(row, row + recordLength_);
    bytes.push_back(kEndOfFile);
    writeAt(bytes.data(), bytes.size(), recordOffset(recno));
    unsigned char h[7];
    putDate(h);
    putLe32(h + 3, recno);
    writeAt(h, sizeof h, 1);
    dateTouched_ = true;
}

// A released lock is a sync point: what was written under it reaches the
// disk before the write is said to be done (unless a save or a file lock
// still under way holds the sync back to its own end).
void DbfFile::unlockRecord(uint32_t recno) {
    flush();
    locks_.unlockRecord(recno);
    synced(syncPoint());
}

void DbfFile::unlockRecords() {
    flush();
    locks_.unlockRecords();
    synced(syncPoint());
}

void DbfFile::synced(int err) const {
    if (err != 0) throw DataError(table_, notSynced(err));
}

std::string DbfFile::notSynced(int err) {
    return "la scrittura su disco non è stata confermata: " + fileErrorText(err);
}

bool DbfFile::lockFile() {
    if (readOnly_) throw DataError(table_, "la tabella è aperta in sola lettura: blocco rifiutato");
    flush();
    if (!locks_.lockFile()) return false;
    // Whatever is written under the file lock is synced once, at its release.
    if (!holdingSyncs_) {
        holdSyncs();
        holdingSyncs_ = true;
    }
    dropWindow();
    readHeaderCount(recCount_);
    if (!eof_ && recNo_ <= recCount_)
        loadRecord(recNo_, true);
    else
        toEnd();
    return true;
}

void DbfFile::unlockFile() {
    flush();
    locks_.unlockFile();
    if (holdingSyncs_) {
        holdingSyncs_ = false;
        synced(releaseSyncs());
    }
}

}  // namespace corvenzia
