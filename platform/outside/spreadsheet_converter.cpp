#include "platform/outside/spreadsheet_converter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/data/data_error.h"
#include "platform/data/dbf_file.h"
#include "platform/data/lock_manager.h"
#include "platform/outside/write_all.h"
#include "platform/runtime/system_error_text.h"

namespace fs = std::filesystem;

namespace corvenzia {

namespace {

// An error of the operating system in Italian words, then the system's own
// text (which follows the process locale) for whoever looks further.
std::string osText(int err) { return systemErrorText(err); }

// A file of ours that is removed when it goes out of scope, unless it was
// put in place (`made` false again).
struct TemporaryFile {
    fs::path path;
    bool made = false;
    ~TemporaryFile() {
        if (!made) return;
        std::error_code ec;
        fs::remove(path, ec);
    }
};

struct CopyOutcome {
    int error = 0;         // errno, 0 when the copy is whole
    bool reading = false;  // the error came from the table, not from the copy
};

// A read-only handle of a table file holding a shared lock over the table's
// whole lock region (the region the whole-file lock covers, which contains
// every record lock and the append lock). Shared locks of other readers do not
// conflict with it; any writer's exclusive lock does. Closing the handle drops
// the lock.
class SharedTableView {
  public:
    explicit SharedTableView(const fs::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), openErrno_(fd_ < 0 ? errno : 0) {}
    ~SharedTableView() { release(); }
    SharedTableView(const SharedTableView&) = delete;
    SharedTableView& operator=(const SharedTableView&) = delete;

    enum class Outcome { Held, Busy, Failed };

    // Tries for at most `waitMs`; on Failed, `error` says why (Italian).
    Outcome acquire(int waitMs, std::string& error) {
        if (fd_ < 0) {
            error = "il file della tabella non si apre (" + osText(openErrno_) + ")";
            return Outcome::Failed;
        }
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
        auto pause = std::chrono::milliseconds(1);
        for (;;) {
            struct flock fl {};
            fl.l_type = F_RDLCK;
            fl.l_whence = SEEK_SET;
            fl.l_start = LockManager::kFileLockStart;
            fl.l_len = LockManager::kFileLockSize;
            if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Outcome::Held;
            const int err = errno;
            if (err == EINTR) continue;
            if (err != EAGAIN && err != EACCES) {
                error = "il blocco della tabella non è riuscito (" + osText(err) + ")";
                return Outcome::Failed;
            }
            const auto now = clock::now();
            if (now >= deadline) return Outcome::Busy;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            std::this_thread::sleep_for(std::min(pause, left + std::chrono::milliseconds(1)));
            pause = std::min(pause * 2, std::chrono::milliseconds(25));
        }
    }

    // The first `length` bytes of the table into `to`, then the end mark.
    CopyOutcome copyTo(int to, uint64_t length) {
        std::vector<char> buffer(256 * 1024);
        uint64_t done = 0;
        while (done < length) {
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
            const ssize_t got = ::pread(fd_, buffer.data(), want, static_cast<off_t>(done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return {errno, true};
            if (got == 0) return {EIO, true};  // shorter than its header says
            if (const int err = writeAll(to, buffer.data(), static_cast<size_t>(got)); err != 0)
                return {err, false};
            done += static_cast<uint64_t>(got);
        }
        const char endMark = 0x1A;
        if (const int err = writeAll(to, &endMark, 1); err != 0) return {err, false};
        return {};
    }

    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    int openErrno_;
};

// The part of a storage-engine message after "Tabella NAME: ".
std::string detailOf(const DataError& e) {
    const std::string text = e.what();
    const std::string prefix = "Tabella " + e.table() + ": ";
    return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

// A storage-engine message about the file being written speaks of the file
// the user knows, not of its temporary name.
std::string aboutTarget(std::string detail, const fs::path& temp, const fs::path& target) {
    const std::string from = temp.string();
    for (size_t at = detail.find(from); at != std::string::npos; at = detail.find(from, at)) {
        detail.replace(at, from.size(), target.string());
        at += target.string().size();
    }
    return detail;
}

// A name of its own for the file being written, beside "EXCEL.DBF" so that
// the final rename stays within one file system. It matches none of the
// backup patterns and is hidden from folder listings.
fs::path temporaryName(const fs::path& folder) {
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        fs::path candidate =
            folder / (".EXCEL-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                      "-" + std::to_string(stamp % 1000000) + ".tmp");
        std::error_code ec;
        if (!fs::exists(candidate, ec)) return candidate;  // create() refuses a clash anyway
    }
}

// Forces the finished file to the disk before it takes the place of the old
// one, so that a crash cannot leave "EXCEL.DBF" naming a file with holes.
int syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return rc;
}

}  // namespace

std::string_view sourceTableName(SpreadsheetSource source) {
    return source == SpreadsheetSource::Budget ? "BUDGET" : "DETTAGLI";
}

ConversionResult convertForSpreadsheet(const fs::path& workingFolder, SpreadsheetSource source,
                                       int lockWaitMs) {
    const std::string table(sourceTableName(source));
    const std::string target(kSpreadsheetFile);
    const fs::path finalPath = workingFolder / target;
    ConversionResult result;
    auto fail = [&](const std::string& detail) {
        result.ok = false;
        result.rows = 0;
        result.file.clear();
        result.message = "Esportazione della tabella " + table +
                         " per il foglio elettronico non riuscita: " + detail + ".";
        return result;
    };
    auto cannotCreate = [&](const std::string& why) {
        return fail("il file " + target + " non può essere creato nella cartella \"" +
                    workingFolder.string() + "\" (" + why + ")");
    };

    const fs::path sourcePath = workingFolder / (table + ".DBF");
    std::unique_ptr<DbfFile> in;
    try {
        in = DbfFile::open(sourcePath, table, DbfFile::Access::ReadOnly);
    } catch (const DataError& e) {
        return fail(detailOf(e));
    }

    // 1. Under the shared view, a private copy of the table as it stands: the
    //    header and exactly the rows its record count names. Copying bytes is
    //    quick, so writers elsewhere wait only for that, not for the conversion.
    TemporaryFile snapshot{temporaryName(workingFolder)};
    {
        SharedTableView view(sourcePath);
        std::string lockError;
        switch (view.acquire(lockWaitMs, lockError)) {
            case SharedTableView::Outcome::Held:
                break;
            case SharedTableView::Outcome::Busy:
                return fail(
                    "la tabella è in uso, un'altra postazione la sta modificando; riprovare più "
                    "tardi");
            case SharedTableView::Outcome::Failed:
                return fail(lockError);
        }
        uint32_t count = 0;
        const uint64_t headerLength = in->headerLength();
        const uint64_t recordLength = in->recordLength();
        try {
            count = in->refresh();  // read under the lock
            in->close();
        } catch (const DataError& e) {
            return fail(detailOf(e));
        }
        const int fd = ::open(snapshot.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            return cannotCreate(osText(err));
        }
        snapshot.made = true;
        const uint64_t length = headerLength + uint64_t(count) * recordLength;
        const CopyOutcome copied = view.copyTo(fd, length);
        const int closed = ::close(fd) == 0 ? 0 : errno;
        if (copied.error != 0) {
            return fail(copied.reading
                            ? "lettura della tabella non riuscita (" + osText(copied.error) + ")"
                            : "scrittura del file " + target + " non riuscita (" +
                                  osText(copied.error) + ")");
        }
        if (closed != 0)
            return fail("scrittura del file " + target + " non riuscita (" + osText(closed) + ")");
    }  // the view ends here: writers may go on

    // 2. The copy converted row by row into the new file, under a temporary name.
    TemporaryFile written{temporaryName(workingFolder)};
    uint32_t rows = 0;
    try {
        auto copy = DbfFile::open(snapshot.path, table, DbfFile::Access::ReadOnly);
        const std::vector<FieldDef> fields(copy->fields().begin(), copy->fields().end());
        std::unique_ptr<DbfFile> out;
        try {
            out = DbfFile::create(written.path, "EXCEL", fields, /*structuralIndex=*/false);
        } catch (const DataError& e) {
            return cannotCreate(aboutTarget(detailOf(e), written.path, finalPath));
        }
        written.made = true;
        for (copy->goTop(); !copy->eof(); copy->skip()) {
            if (copy->deleted()) continue;
            if (!out->appendBlank()) throw DataError("EXCEL", "aggiunta di un record non riuscita");
            for (size_t i = 0; i < fields.size(); ++i) out->put(i, copy->get(i));
            out->unlockRecord(out->recNo());
            ++rows;
        }
        out->close();
    } catch (const DataError& e) {
        if (e.table() == table) return fail(detailOf(e));
        return fail("scrittura del file " + target + " non riuscita (" +
                    aboutTarget(detailOf(e), written.path, finalPath) + ")");
    } catch (const std::exception& e) {
        return fail(std::string("errore imprevisto (") + e.what() + ")");
    }

    // 3. On the disk, then in place of any earlier export in one step.
    if (const int err = syncFile(written.path); err != 0)
        return fail("scrittura del file " + target + " non riuscita (" + osText(err) + ")");
    if (std::rename(written.path.c_str(), finalPath.c_str()) != 0) {
        const int err = errno;
        return fail("il file " + target + " non può essere sostituito (" + osText(err) + ")");
    }
    written.made = false;
    result.ok = true;
    result.file = finalPath;
    result.rows = rows;
    return result;
}

ConversionResult convertForSpreadsheet(const fs::path& workingFolder, SpreadsheetSource source,
                                       const Settings& settings) {
    const long long wait = settings.integer(setting::kLockWaitMs, LockManager::kDefaultWaitMs);
    return convertForSpreadsheet(workingFolder, source,
                                 static_cast<int>(std::clamp<long long>(wait, 0, 600000)));
}

RunResult startSpreadsheet(const fs::path& workingFolder, const Settings& settings) {
    std::error_code ec;
    fs::path file = fs::absolute(workingFolder / std::string(kSpreadsheetFile), ec);
    if (ec) file = workingFolder / std::string(kSpreadsheetFile);
    const std::string program = settings.text(setting::kSpreadsheetProgram);
    RunResult result =
        program.empty() ? openWithDesktop(file) : openDocument("foglio elettronico", program, file);
    if (!result.started)
        result.message = "Il foglio elettronico non è stato avviato. " + result.message;
    return result;
}

std::string exportToSpreadsheet(const fs::path& workingFolder, SpreadsheetSource source,
                                const Settings& settings) {
    const ConversionResult converted = convertForSpreadsheet(workingFolder, source, settings);
    if (!converted.ok) return converted.message;
    const RunResult started = startSpreadsheet(workingFolder, settings);
    return started.started ? std::string() : started.message;
}

}  // namespace corvenzia
