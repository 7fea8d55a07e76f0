// Damaged values in scenarios: bytes written straight into a table file, as
// an outside program or a failing disk would leave them.
//
//   damage TABLE ROW FIELD "bytes"   writes the text's bytes over the field of
//                                    record ROW (1 first), padded with blanks
//                                    to the field's width or cut to it; no
//                                    index and no lock is touched
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/data/dbf_file.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

void damage(const Step& st, RunContext& rc) {
    if (st.args.size() != 4) throw StepFailure("damage TABLE ROW FIELD \"bytes\"");
    const std::filesystem::path path = rc.setup.folder / (st.args[0] + ".DBF");
    uint64_t at = 0;
    std::string bytes;
    {
        auto file = DbfFile::open(path, st.args[0], DbfFile::Access::ReadOnly);
        const Field& f = file->field(st.args[2]);
        long row = 0;
        try {
            row = std::stol(st.args[1]);
        } catch (const std::exception&) {
            throw StepFailure("row '" + st.args[1] + "' is not a number");
        }
        if (row < 1) throw StepFailure("rows are counted from 1");
        at = file->headerLength() + static_cast<uint64_t>(row - 1) * file->recordLength() +
             static_cast<uint64_t>(f.offset);
        bytes = st.args[3];
        bytes.resize(static_cast<std::size_t>(f.length), ' ');
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw StepFailure(path.string() + ": " + std::strerror(errno));
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
    ::close(fd);
    if (n != static_cast<ssize_t>(bytes.size())) throw StepFailure("the write failed");
}

Registrar damageSteps([](Registry& reg) { reg.step("damage", &damage); });

}  // namespace
}  // namespace corvenzia::scenario
