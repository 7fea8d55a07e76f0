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

}  // namespace corvenzia
