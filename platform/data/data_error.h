// The error of the storage engine: every fault of a table file, a field value
// or a lock call names the table it concerns, in Italian, for the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvenzia {

class DataError : public std::runtime_error {
  public:
    DataError(const std::string& table, const std::string& detail)
        : std::runtime_error("Tabella " + table + ": " + detail), table_(table) {}

    const std::string& table() const { return table_; }

  private:
    std::string table_;
};

// The table is open in another workstation in a way that excludes this
// opening: the one failure that closing the program elsewhere cures.
class TableBusy : public DataError {
  public:
    using DataError::DataError;
};

// A stored value that cannot be read as its field's type: bytes that are not
// a number in a numeric field, an impossible date in a date field. Nothing
// computes with it; the message names the table, the record and the field,
// so that whoever refuses the work can say where the damage lies.
class DamagedField : public DataError {
  public:
    DamagedField(const std::string& table, uint32_t recno, const std::string& field,
                 const std::string& detail)
        : DataError(table, detail), recno_(recno), field_(field) {}

    uint32_t recno() const { return recno_; }
    const std::string& field() const { return field_; }

  private:
    uint32_t recno_;
    std::string field_;
};

}  // namespace corvenzia
