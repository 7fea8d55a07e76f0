// The error of the storage engine: every fault of a table file, a field value
// or a lock call names the table it concerns, in Italian, for the user.
#pragma once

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

}  // namespace corvenzia
