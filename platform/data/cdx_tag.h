// An order of an open index as its handle keeps it: the tag header's fields and
// its first page as read. Shared by the parts of the index, not by its users.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/data/cdx_format.h"
#include "platform/data/cdx_index.h"

namespace corvenzia {

struct CdxIndex::Tag {
    std::string name;  // upper case, no padding
    std::string expression;
    uint32_t header = 0;
    uint32_t root = 0;
    int kl = 0;
    uint8_t options = 0;
    KeyKind kind = KeyKind::Character;
    bool headerDirty = false;
    std::array<uint8_t, cdx::kPage> head{};  // first page of the tag header

    bool unique() const { return options & cdx::kOptUnique; }
    char pad() const { return keyPadByte(kind); }
    int maxInterior() const { return cdx::node::kInteriorArea / (kl + 8); }
};

}  // namespace corvenzia
