// The index reader on any bytes: open, check, walk every order both ways,
// seek, insert and remove, then check again. Refusals are CdxError (or
// invalid_argument for a key of the wrong length); anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_file.h"
#include "platform/data/cdx_checks.h"
#include "platform/data/cdx_index.h"

using namespace corvenzia;

namespace {

void exercise(CdxIndex& ix, const uint8_t* data, std::size_t size) {
    try {
        ix.verify();
    } catch (const CdxError&) {
    }
    uint32_t recno = 1;
    for (const CdxTagSpec& t : ix.tags()) {
        try {
            CdxCursor c = ix.cursor(t.name);
            int n = 0;
            for (bool ok = c.first(); ok && n < 5000; ok = c.next()) ++n;
            for (bool ok = c.last(); ok && n > 0; ok = c.prev()) --n;
            // Keys from the input itself, cut to the order's length.
            std::string key(static_cast<std::size_t>(t.keyLength), ' ');
            for (std::size_t i = 0; i < key.size() && i < size; ++i)
                key[i] = static_cast<char>(data[(i * 7 + recno) % size]);
            c.seek(key.substr(0, key.size() / 2));
            c.seekEntry(key, recno);
            if (!ix.readOnly()) {
                for (uint32_t r = 1; r <= 40; ++r) {
                    key[r % key.size()] = static_cast<char>(r * 13);
                    try {
                        ix.insert(t.name, key, r);
                    } catch (const CdxError& e) {
                        if (e.kind() != CdxError::Kind::DuplicateKey) throw;
                    }
                }
                for (uint32_t r = 1; r <= 40; r += 2) {
                    key[r % key.size()] = static_cast<char>(r * 13);
                    ix.remove(t.name, key, r);
                }
                if (c.valid()) ix.remove(t.name, c.key(), c.recno());
            }
        } catch (const CdxError&) {
        }
        ++recno;
    }
    try {
        ix.verify();
    } catch (const CdxError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    cdx::setIndexChecks(true);
    const auto path = fuzz::inputFile("T.CDX", data, size);
    try {
        auto ix = CdxIndex::open(path, [](std::string_view e) {
            return e.find("IMPORT") != std::string_view::npos ? KeyKind::Numeric
                                                              : KeyKind::Character;
        });
        exercise(*ix, data, size);
    } catch (const CdxError&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
