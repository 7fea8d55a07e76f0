// The table reader on any bytes: open, walk every row both ways, read every
// field. Refusals are DataError; anything else (a crash, a sanitizer report,
// another exception) is a fault.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "platform/data/dbf_file.h"

using namespace corvenzia;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto path = fuzz::inputFile("T.DBF", data, size);
    try {
        auto f = DbfFile::open(path, "T", DbfFile::Access::ReadOnly);
        int rows = 0;
        for (f->goTop(); !f->eof() && rows < 2000; f->skip(1), ++rows) {
            (void)f->deleted();
            for (std::size_t i = 0; i < f->fields().size(); ++i) {
                try {
                    (void)f->get(i);
                } catch (const DataError&) {
                }
                (void)f->raw(i);
            }
        }
        for (f->goBottom(); !f->bof() && rows > 0; f->skip(-1), --rows) (void)f->rawRecord();
        f->goTo(f->recCount() / 2 + 1);
        f->close();
    } catch (const DataError&) {
    }
    return 0;
}
