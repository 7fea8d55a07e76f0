// One DBF table file: its header and field list, the current record, the
// natural-order walk and the locks that let several workstations share it.
//
// Layout: 32-byte header, one 32-byte descriptor per field, 0x0D, then the
// records (a delete flag and the fields packed without separators), then 0x1A.
// Texts are code page 858 on disk and UTF-8 in memory.
//
// Sharing rules kept here, so no caller can forget them:
//   - a row is written only while this handle holds its record lock or the
//     whole-file lock; the write reaches the file before any lock is released;
//   - after any lock is granted the record count and the current row are read
//     again from the file;
//   - an append writes the row and then the record count under the append lock
//     (under the file lock, once the row has its values).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/data_error.h"
#include "platform/data/file_mapping.h"
#include "platform/data/lock_manager.h"
#include "platform/runtime/value.h"

namespace corvenzia {

enum class FieldType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };
// The type as messages name it: "testo", "numero", "data", "logico".
std::string fieldTypeName(FieldType t);

// A field as a table is created with it.
struct FieldDef {
    std::string name;  // up to 10 characters: letters, digits, '_'
    FieldType type = FieldType::Character;
    int length = 0;
    int decimals = 0;

    static FieldDef character(std::string name, int length) {
        return {std::move(name), FieldType::Character, length, 0};
    }
    static FieldDef numeric(std::string name, int length, int decimals = 0) {
        return {std::move(name), FieldType::Numeric, length, decimals};
    }
    static FieldDef date(std::string name) { return {std::move(name), FieldType::Date, 8, 0}; }
    static FieldDef logical(std::string name) {
        return {std::move(name), FieldType::Logical, 1, 0};
    }
};

// A field of an open table: its definition and where it lies in the record.
struct Field : FieldDef {
    int offset = 0;  // from the start of the record; the delete flag is byte 0
};

class DbfFile {
  public:
    enum class Access { ReadWrite, ReadOnly };

    // The code-page mark we write: code page 850, which also stands for 858.
    static constexpr uint8_t kCodePage850 = 0x02;

    // Creates a new, empty table; an existing file is never replaced.
    // `structuralIndex` sets the header flag that announces TABLE.CDX.
    static std::unique_ptr<DbfFile> create(const std::filesystem::path& path, std::string table,
                                           const std::vector<FieldDef>& fields,
                                           bool structuralIndex = false);
    // Opens an existing table, also one written by another xBase program.
    // `table` names it in messages; empty means the file name in capitals.
    static std::unique_ptr<DbfFile> open(const std::filesystem::path& path, std::string table = {},
                                         Access access = Access::ReadWrite);

    ~DbfFile();  // writes a pending row, releases the locks, closes the file
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    // Writes a pending row, releases every lock and closes; errors throw.
    void close();

    // --- structure ---------------------------------------------------------
    const std::string& name() const { return table_; }
    const std::filesystem::path& path() const { return path_; }
    const std::vector<Field>& fields() const { return fields_; }
    int fieldIndex(std::string_view name) const;      // case-insensitive; -1 if absent
    const Field& field(std::string_view name) const;  // throws DataError if absent
    uint32_t headerLength() const { return headerLength_; }
    uint32_t recordLength() const { return recordLength_; }
    uint8_t codePageMark() const { return codePage_; }
    // The header flag (byte 28) that tells other xBase programs to open
    // TABLE.CDX with the table; set by whoever builds that index file (a
    // table opened read-only is left as it is).
    bool structuralIndex() const { return structural_; }
    void setStructuralIndex();
    // Bytes past the last row that the header does not count (an append
    // stopped before it wrote the count) cut off, leaving the end mark after
    // the last row; under the file lock. True when there were any.
    bool trimAfterRows();
    bool readOnly() const { return readOnly_; }

    // --- position ----------------------------------------------------------
    uint32_t recCount() const { return recCount_; }  // as last read from the header
    uint32_t refresh();                              // reads the record count again
    uint32_t recNo() const { return recNo_; }        // recCount()+1 at the end position
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void goTo(uint32_t recno) {  // out of range: the end position
        if (mappedAtOnce(recno)) {
            winCount_ = 0;
            return;
        }
        goToRead(recno);
    }
    void goTop();
    void goBottom();
    // Natural order, deleted rows included. Past the last row: the end
    // position; before the first: the first row with bof() true.
    void skip(long n = 1) {
        if (n != 1 || winCount_ != 0 || !mappedAtOnce(recNo_ + 1)) skipRows(n);
    }
    // A hint that the row will be read soon: where the rows are read from a
    // mapping of the file, it is brought near beforehand. Reads nothing and
    // changes nothing that is read.
    void prefetchRow(uint32_t recno) const {
        if (rows_ && recno >= 1 && recno <= recCount_)
            rows_->prefetch(recordOffset(recno), recordLength_);
    }

    // --- current row -------------------------------------------------------
    bool deleted() const { return view_[0] == '*'; }
    void setDeleted(bool deleted);  // only marks; nothing packs a table

    // Values: text (blank-padded to the width, UTF-8), number (exact decimal),
    // date, logical. At the end position every field reads empty.
    Value get(size_t index) const;
    Value get(std::string_view name) const;
    // get()'s value put into `into`; a text keeps the room `into` holds, so a
    // walk that reads a field into one value row after row makes no new text.
    void read(size_t index, Value& into) const;
    // The same readings without a Value, for walks that read a field on every
    // row: a numeric field's number (the DataError of get() when its text is
    // not a number), and a text field's text, which is the stored bytes when
    // they are plain ASCII and otherwise their UTF-8 put into `converted`.
    Decimal number(size_t index) const;
    std::string_view text(size_t index, std::string& converted) const;
    // What is wrong with a field's stored bytes, as the readings above find
    // it ("un valore non numerico", "una data non valida"), or nullptr when
    // they read as a value of the field's type. The readings throw
    // DamagedField (data_error.h) for such a field, with damageText's words.
    static const char* damage(const Field& f, std::string_view bytes);
    static std::string damageText(const Field& f, uint32_t recno, std::string_view bytes);
    // Refuses (DataError) a value of another kind, a number that does not fit
    // the width, a text with a character code page 858 lacks, a row not locked
    // by this handle. A text longer than the field is cut to the width.
    void put(size_t index, const Value& value);
    void put(std::string_view name, const Value& value);
    // The field's bytes as stored (code page 858), for index keys.
    std::string_view raw(size_t index) const {
        if (index >= fields_.size()) noSuchField(index);
        const Field& f = fields_[index];
        return {view_ + f.offset, static_cast<size_t>(f.length)};
    }
    std::string_view rawRecord() const { return {view_, recordLength_}; }

    // Writes the current row if it was changed. Moves and unlocks do it too.
    void flush();

    // Called after every row that reaches the file, with the row as it was and
    // as it is now (whole records, delete flag first), so that the indexes can
    // follow. A new row by appendBlank() comes with an empty `before`; its
    // values then come as a change of the blank row.
    using WriteHook =
        std::function<void(uint32_t recno, std::string_view before, std::string_view after)>;
    void setWriteHook(WriteHook hook) { writeHook_ = std::move(hook); }

    // --- locks -------------------------------------------------------------
    void setLockWaitMs(int ms) { locks_.setWaitMs(ms); }
    int lockWaitMs() const { return locks_.waitMs(); }
    bool lockRecord();                // the current row; false at the end position
    bool lockRecord(uint32_t recno);  // false also when the row does not exist
    // Appends a blank row, locks it and makes it the current row.
    bool appendBlank();
    void unlockRecord(uint32_t recno);
    void unlockRecords();
    bool lockFile();
    void unlockFile();
    bool fileLocked() const { return locks_.fileLocked(); }
    bool recordLocked(uint32_t recno) const { return locks_.recordLocked(recno); }
    std::vector<uint32_t> lockedRecords() const { return locks_.lockedRecords(); }

  private:
    DbfFile(std::filesystem::path path, std::string table, int fd, bool readOnly);
    void readStructure();
    void readHeaderCount(uint32_t& count);
    void loadRecord(uint32_t recno, bool fresh);
    void readRow(uint32_t recno, bool fresh);
    bool mappedRow(uint32_t recno);
    // The common move at once: nothing to write first, the row not in the
    // read-ahead, within the count and the mapping, copied from the mapping
    // and made the current row. False, with nothing but the copy of the
    // current row changed, when the move is to be made the long way.
    bool mappedAtOnce(uint32_t recno) {
        if (dirty_ || unwritten_ || view_ != record_.data() || recno < 1 || recno > recCount_ ||
            !rows_ || recordOffset(recno) + recordLength_ > rows_->length() ||
            !rows_->copy(recordOffset(recno), record_.data(), recordLength_))
            return false;
        bof_ = false;
        recNo_ = recno;
        eof_ = false;
        return true;
    }
    void goToRead(uint32_t recno);
    void skipRows(long n);
    void toEnd();
    // goTop and goBottom: the first or last record, after a fresh look at the count.
    void goEdge(bool last);
    void dropWindow();
    void ownRow();
    void beginChange();
    void requireWritable(const char* what) const;
    int closeFile();
    void synced(int err) const;  // throws DataError for a failed sync
    static std::string notSynced(int err);
    [[noreturn]] void noSuchField(size_t index) const;
    [[noreturn]] void damaged(size_t index) const;
    void writeAt(const void* data, size_t size, uint64_t offset);
    void readAt(void* data, size_t size, uint64_t offset, const char* what);
    void readRecordAt(void* data, size_t size, uint32_t recno);
    template <typename Name>
    void readAtNamed(void* data, size_t size, uint64_t offset, const Name& what);
    void touchDate();
    void writeNewRow(const char* row, uint32_t recno);
    uint64_t recordOffset(uint32_t recno) const {
        return headerLength_ + static_cast<uint64_t>(recno - 1) * recordLength_;
    }

    std::filesystem::path path_;
    std::string table_;
    int fd_ = -1;
    bool readOnly_ = false;
    bool holdingSyncs_ = false;  // this handle's file lock holds the sync points back
    LockManager locks_;

    uint8_t version_ = 0x03;
    uint8_t codePage_ = kCodePage850;
    bool structural_ = false;
    uint32_t headerLength_ = 0;
    uint32_t recordLength_ = 0;
    std::vector<Field> fields_;
    // Each field's (upper-case) name packed into 16 bytes, so a lookup by name,
    // made for every field read by name, is a scan of two-word compares.
    std::vector<std::array<uint64_t, 2>> fieldKeys_;
    // Where to look first for a packed name: slot (hash of the key) -> field
    // index + 1, 0 when no field hashed there first.
    std::array<uint8_t, 64> fieldSlots_{};

    uint32_t recCount_ = 0;
    uint32_t recNo_ = 1;
    bool eof_ = true;
    bool bof_ = true;
    bool dirty_ = false;
    bool unwritten_ = false;  // the current row, appended, has not reached the file yet
    bool dateTouched_ = false;
    std::vector<char> record_;    // the row as it will be written
    const char* view_ = nullptr;  // the row as read: record_ or a place in window_
    std::vector<char> before_;    // the row as read, kept while record_ has changes
    WriteHook writeHook_;

    // Rows are copied from a mapping of the whole file when it lies on a
    // local disk; else (and once the file was cut under it) they are read
    // from the file.
    bool mapRows_ = false;
    std::unique_ptr<FileMapping> rows_;

    // Read-ahead for walks: a run of consecutive rows read in one call, used only
    // by skip() and dropped by every lock, write, explicit move and refresh.
    std::vector<char> window_;
    uint32_t winFirst_ = 0;
    uint32_t winCount_ = 0;
};

}  // namespace corvenzia
