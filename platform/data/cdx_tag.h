// An order of an open index as its handle keeps it: the tag header's fields and
// its first page as read. Shared by the parts of the index (the handle and the
// tree writer), not by its users.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/data/cdx_format.h"
#include "platform/data/index_key.h"

namespace corvenzia::cdx {

struct Tag {
    std::string name;  // upper case, no padding; empty for the tag directory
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
    int maxInterior() const { return node::kInteriorArea / (kl + 8); }
};

}  // namespace corvenzia::cdx
