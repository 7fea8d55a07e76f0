// What a table's file says of itself without reading its rows: the record
// count in its header, its length and the time of its last write. Any write of
// a row, by this program or by another, changes the last two.
#pragma once

#include <cstdint>

namespace corvenzia {

struct TableFileState {
    uint32_t records = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const TableFileState&) const = default;
};

}  // namespace corvenzia
