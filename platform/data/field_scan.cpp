/*
 * Reads whole tables in runs of about a megabyte and, on top of that, looks for stored values that
 * do not read as their field's type. Both scanRows forms open their own descriptor, read the
 * record count from the header and let scan do the reading. damagedValues walks the rows that way
 * and passes ordinary values on cheap byte tests, so DbfFile::damage is asked only about the rest.
 * checkStoredValues repeats this for each dictionary table present in the folder and gathers the
 * findings into one message.
 */
#include "platform/data/field_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/data/dictionary.h"
#include "platform/data/le_bytes.h"
#include "platform/data/notices.h"
#include "platform/runtime/safe_file.h"

namespace corvenzia {

FieldSlices::FieldSlices(const DbfFile& file, const std::vector<std::string>& fields) {
    for (const auto& name : fields) {
        const Field& f = file.field(name);
        const std::size_t off = static_cast<std::size_t>(f.offset),
                          len = static_cast<std::size_t>(f.length);
        // Joins only when this field starts where the last piece ends: offset 1 length 4, then
        // offset 5 length 5, become one piece {1, 9}. Asked for in the other order they stay two
        // pieces, since the copied bytes must follow the order of `fields`.
        if (!pieces_.empty() && pieces_.back().first + pieces_.back().second == off)
            pieces_.back().second += len;
        else
            pieces_.push_back({off, len});
        length_ += len;
    }
}

namespace {

class ReadOnlyFd {
  public:
    // If the open fails the constructor throws and the destructor does not run, so close never
    // gets a negative descriptor.
    explicit ReadOnlyFd(const DbfFile& file) : fd_(openExisting(file.path(), O_RDONLY)) {
        if (fd_ < 0)
            throw DataError(file.name(),
                            std::string("lettura non riuscita: ") + std::strerror(errno));
    }
    ~ReadOnlyFd() { ::close(fd_); }
    int fd() const { return fd_; }

  private:
    int fd_;
};

// The count as the header holds it on disk now, in bytes 4 to 7, so rows appended since `file` was
// opened are included.
uint32_t recordsNow(const DbfFile& file, int fd) {
    uint8_t head[8];
    if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head))
        throw DataError(file.name(), "lettura dell'intestazione non riuscita");
    return bytes::le32(head + 4);
}

void scan(const DbfFile& file, int fd, uint32_t first, uint32_t last,
          const std::function<void(uint32_t, const char*)>& row) {
    const std::size_t len = file.recordLength();
    // An empty table arrives as first 1, last 0 and ends here; a zero length must too, as it is a
    // divisor below.
    if (len == 0 || first > last) return;
    const uint32_t perRead = static_cast<uint32_t>(std::max<std::size_t>(1, (1u << 20) / len));
    std::vector<char> buf(perRead * len);
    for (uint32_t at = first; at <= last;) {
        const uint32_t n = std::min(perRead, last - at + 1);
        // Record 1 sits right after the header, hence at - 1, which needs `first` to be at least
        // 1.
        const uint64_t off = file.headerLength() + static_cast<uint64_t>(at - 1) * len;
        std::size_t got = 0;
        // pread may return less than asked, so the run is filled piece by piece. End of file here
        // means the header counts more rows than the file holds; rows of earlier runs have already
        // gone to the callback by then.
        while (got < n * len) {
            const ssize_t r =
                ::pread(fd, buf.data() + got, n * len - got, static_cast<off_t>(off + got));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0)
                throw DataError(file.name(),
                                std::string("lettura non riuscita: ") + std::strerror(errno));
            if (r == 0) throw DataError(file.name(), "file troncato durante la lettura");
            got += static_cast<std::size_t>(r);
        }
        for (uint32_t i = 0; i < n; ++i) row(at + i, buf.data() + i * len);
        at += n;
    }
}

}  // namespace

void scanRows(const DbfFile& file, const std::function<void(uint32_t, const char*)>& row) {
    ReadOnlyFd fd(file);
    scan(file, fd.fd(), 1, recordsNow(file, fd.fd()), row);
}

void scanRows(const DbfFile& file, uint32_t first, uint32_t last,
              const std::function<void(uint32_t, const char*)>& row) {
    ReadOnlyFd fd(file);
    scan(file, fd.fd(), first, std::min(last, recordsNow(file, fd.fd())), row);
}

namespace {

// Bytes that certainly read as their field's value, found without building
// it: blanks, an optional minus, up to 18 digits with at most one point; a
// date of eight digits whose month exists and whose day is in every month.
// Anything else is left to DbfFile::damage, which decides.
bool plainNumber(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && s[i] == ' ') ++i;
    if (i == n) return true;
    if (s[i] == '-') ++i;
    int digits = 0;
    bool point = false;
    for (; i < n; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    // "-" and "." have no digit and go on to DbfFile::damage, as does "12 " with its trailing
    // blank.
    return digits > 0 && digits <= 18;
}

bool plainDate(std::string_view s) {
    if (s.size() != 8) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    const int month = (s[4] - '0') * 10 + (s[5] - '0');
    const int day = (s[6] - '0') * 10 + (s[7] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 28;
}

}  // namespace

std::vector<std::string> damagedValues(const DbfFile& file, std::size_t limit, std::size_t& found) {
    std::vector<const Field*> checked;
    for (const Field& f : file.fields())
        if (f.type == FieldType::Numeric || f.type == FieldType::Date) checked.push_back(&f);
    std::vector<std::string> out;
    found = 0;
    // Without numeric or date fields the rows are never read, so a truncated table raises no error
    // here.
    if (checked.empty()) return out;
    scanRows(file, [&](uint32_t recno, const char* record) {
        if (rowDeleted(record)) return;
        for (const Field* f : checked) {
            const std::string_view bytes(record + f->offset, static_cast<std::size_t>(f->length));
            if (f->type == FieldType::Numeric ? plainNumber(bytes) : plainDate(bytes)) continue;
            if (!DbfFile::damage(*f, bytes)) continue;
            // Counting goes on past the limit: with 10, the tenth text is kept and the eleventh
            // only counted.
            if (++found <= limit)
                out.push_back("Tabella " + file.name() + ": " +
                              DbfFile::damageText(*f, recno, bytes));
        }
    });
    return out;
}

std::string checkStoredValues(const std::filesystem::path& folder) {
    constexpr std::size_t kShown = 10;
    std::vector<std::string> lines;
    std::size_t total = 0;
    for (const TableDef& def : dataDictionary()) {
        const std::filesystem::path path = folder / (def.name + ".DBF");
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        // Caught table by table, so one DataError does not end the check. A table that fails
        // midway adds nothing to the lines or the total, as both change only after damagedValues
        // returns.
        try {
            auto file = DbfFile::open(path, def.name, DbfFile::Access::ReadOnly);
            std::size_t found = 0;
            // The ten texts are shared by all tables: 7 from the first leave 3 for the next. With
            // no room left, damagedValues still counts.
            const std::size_t room = kShown > lines.size() ? kShown - lines.size() : 0;
            for (auto& l : damagedValues(*file, room, found)) lines.push_back(std::move(l));
            total += found;
        } catch (const DataError& e) {
            // A table with index orders is named by the index check, which
            // meets the same file; one without them only here.
            if (def.orders.empty())
                tellUser("La tabella " + def.name +
                         " è danneggiata e va ripristinata dalla copia di salvataggio.//" +
                         e.what());
        }
    }
    if (total == 0) return {};
    std::string text =
        total == 1 ? "Una tabella contiene un valore danneggiato"
                   : "Le tabelle contengono " + std::to_string(total) + " valori danneggiati";
    text +=
        ": i campi indicati vanno corretti, o le tabelle ripristinate dalla copia di "
        "salvataggio. Finché restano danneggiati, le somme e le stampe che li comprendono "
        "sono rifiutate.";
    for (const auto& l : lines) text += "//" + l;
    if (total > lines.size())
        text += "//... e altri " + std::to_string(total - lines.size()) + " valori danneggiati.";
    tellUser(text);
    return text;
}

}  // namespace corvenzia
