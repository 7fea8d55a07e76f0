#include "platform/outside/spreadsheet_converter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/data/data_error.h"
#include "platform/data/dbf_file.h"
#include "platform/data/lock_manager.h"
#include "platform/outside/system_error_text.h"

namespace fs = std::filesystem;

namespace corvenzia {

namespace {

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
            error = "il file della tabella non si apre (" + systemErrorText(openErrno_) + ")";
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
                error = "il blocco della tabella non è riuscito (" + systemErrorText(err) + ")";
                return Outcome::Failed;
            }
            const auto now = clock::now();
            if (now >= deadline) return Outcome::Busy;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            std::this_thread::sleep_for(std::min(pause, left + std::chrono::milliseconds(1)));
            pause = std::min(pause * 2, std::chrono::milliseconds(25));
        }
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
        fs::path candidate = folder / (".EXCEL-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(counter++) + "-" +
                                       std::to_string(stamp % 1000000) + ".tmp");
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
    ConversionResult result;
    auto fail = [&](const std::string& detail) {
        result.ok = false;
        result.rows = 0;
        result.file.clear();
        result.message = "Esportazione della tabella " + table +
                         " per il foglio elettronico non riuscita: " + detail + ".";
        return result;
    };

    const fs::path sourcePath = workingFolder / (table + ".DBF");
    std::unique_ptr<DbfFile> in;
    try {
        in = DbfFile::open(sourcePath, table, DbfFile::Access::ReadOnly);
    } catch (const DataError& e) {
        return fail(detailOf(e));
    }

    SharedTableView view(sourcePath);
    std::string lockError;
    switch (view.acquire(lockWaitMs, lockError)) {
        case SharedTableView::Outcome::Held: break;
        case SharedTableView::Outcome::Busy:
            return fail("la tabella è in uso, un'altra postazione la sta modificando; riprovare più tardi");
        case SharedTableView::Outcome::Failed: return fail(lockError);
    }

    const fs::path temp = temporaryName(workingFolder);
    std::unique_ptr<DbfFile> out;
    bool created = false;
    auto discard = [&] {
        try {
            out.reset();  // closes; nothing of it is kept anyway
        } catch (...) {
        }
        if (created) {
            std::error_code ec;
            fs::remove(temp, ec);
        }
    };

    uint32_t rows = 0;
    try {
        std::vector<FieldDef> fields(in->fields().begin(), in->fields().end());
        try {
            out = DbfFile::create(temp, "EXCEL", fields, /*structuralIndex=*/false);
        } catch (const DataError& e) {
            return fail("il file " + target + " non può essere creato nella cartella \"" +
                        workingFolder.string() + "\" (" +
                        aboutTarget(detailOf(e), temp, workingFolder / target) + ")");
        }
        created = true;

        // Positioning after the lock was granted reads the record count and
        // the rows as they are now, not as they were when the table was opened.
        in->goTop();
        for (; !in->eof(); in->skip()) {
            if (in->deleted()) continue;
            if (!out->appendBlank())
                throw DataError("EXCEL", "aggiunta di un record non riuscita");
            for (size_t i = 0; i < fields.size(); ++i) out->put(i, in->get(i));
            out->unlockRecord(out->recNo());
            ++rows;
        }
        in->close();
        view.release();  // writers may go on: everything needed has been read
        out->close();
    } catch (const DataError& e) {
        discard();
        if (e.table() == table) return fail(detailOf(e));
        return fail("scrittura del file " + target + " non riuscita (" +
                    aboutTarget(detailOf(e), temp, workingFolder / target) + ")");
    } catch (const std::exception& e) {
        discard();
        return fail(std::string("errore imprevisto (") + e.what() + ")");
    }
    out.reset();

    const fs::path finalPath = workingFolder / target;
    if (const int err = syncFile(temp); err != 0) {
        discard();
        return fail("scrittura del file " + target + " non riuscita (" + systemErrorText(err) + ")");
    }
    if (std::rename(temp.c_str(), finalPath.c_str()) != 0) {
        const int err = errno;
        discard();
        return fail("il file " + target + " non può essere sostituito (" + systemErrorText(err) + ")");
    }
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
    RunResult result = program.empty() ? openWithDesktop(file)
                                       : openDocument("foglio elettronico", program, file);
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
