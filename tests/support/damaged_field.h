// Bytes written straight over a field of a table file, as an outside program
// or a failing disk would leave them: no lock, no index touched.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/data/dbf_file.h"

namespace corvenzia::testing {

// Writes `bytes`, blank-padded or cut to the field's width, over `field` of
// record `recno` (1 first) of the DBF file `path`.
inline void damageField(const std::filesystem::path& path, uint32_t recno, const std::string& field,
                        std::string bytes) {
    uint64_t at = 0;
    {
        auto f = DbfFile::open(path, {}, DbfFile::Access::ReadOnly);
        const Field& fd = f->field(field);
        at = f->headerLength() + static_cast<uint64_t>(recno - 1) * f->recordLength() +
             static_cast<uint64_t>(fd.offset);
        bytes.resize(static_cast<std::size_t>(fd.length), ' ');
    }
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

}  // namespace corvenzia::testing
