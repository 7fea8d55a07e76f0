// What the users of the index and its parts share: its failures and its
// entries. Apart from the index handle (cdx_index.h), so that the parts that
// do not hold the file (the tree writer) need not see it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvenzia {

// A failure of the index, with a message that can be shown as it is.
class CdxError : public std::runtime_error {
  public:
    enum class Kind {
        Io,            // the file cannot be opened, read or written
        Damaged,       // the file's contents do not hold together
        DuplicateKey,  // a unique order already holds the key
        NoSuchTag,     // the order is not in the file
        TagExists,     // an order of that name is already in the file
        ReadOnly,      // the file was opened read-only
    };
    CdxError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

struct CdxEntry {
    std::string key;
    uint32_t recno = 0;
};

}  // namespace corvenzia
