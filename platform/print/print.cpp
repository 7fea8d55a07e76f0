#include "platform/print/print.h"

#include <fcntl.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/data/data_error.h"
#include "platform/runtime/safe_file.h"

namespace corvenzia {

// ---------------------------------------------------------------------------
// Band tree and job records
// ---------------------------------------------------------------------------

PrintConfig DFPRNCFG() { return PrintConfig(); }
TableBand DFVRCREATE() { return TableBand(); }
GroupLevel DFGRPCREATE() { return GroupLevel(); }

void DFVRADDFLE(BandTree& tree, const std::vector<std::string>& father, TableBand record) {
    (void)father;  // every record is added at the top of the tree
    tree.records.push_back(std::move(record));
}

void DFUPDVR(BandTree& tree, std::optional<int> order, KeyBlock key, PrintCondition filter,
             PrintCondition breakBlock) {
    tree.scope = RecordScope{order, std::move(key), std::move(filter), std::move(breakBlock)};
}

// ---------------------------------------------------------------------------
// Runtime state of printing
// ---------------------------------------------------------------------------

namespace {

struct PrintState {
    PrintDialogPort* port = nullptr;
    PrintCursorFactory cursors;
    PictureFormatter formatter;
    std::optional<PrintConfig> job;  // confirmed by the dialog, not yet printed
    std::string error;
    PageModel last;
};

PrintState& state() {
    static PrintState s;
    return s;
}

PrintDialogPort& port() {
    PrintState& s = state();
    return s.port ? *s.port : defaultPrintPort();
}

}  // namespace

TextPrintPort& defaultPrintPort() {
    static TextPrintPort p;
    return p;
}

void setPrintDialogPort(PrintDialogPort* p) { state().port = p; }
void setPrintCursorFactory(PrintCursorFactory factory) { state().cursors = std::move(factory); }
void setPictureFormatter(PictureFormatter formatter) { state().formatter = std::move(formatter); }

bool TextPrintPort::choose(PrintConfig& job, const PrintDialogRequest&) {
    ++dialogs;
    bool confirm = true;
    if (!answers.empty()) {
        confirm = answers.front();
        answers.pop_front();
    }
    if (confirm) {
        job.destination = PrintDestination::TextFile;
        job.outputPath = outputPath;
    }
    return confirm;
}

namespace {

std::string unwritable(const std::string& path, int err) {
    return "Impossibile scrivere il file di stampa " + path + ": " + fileErrorText(err) + ".";
}

// The text file of a job, written page by page under a fresh name beside it
// (so a link or file planted under any name is never written through), that
// takes its name only once the job is complete; a job that fails leaves
// nothing behind, and a file of that name as it was.
class TextFileSink final : public PageSink {
  public:
    TextFileSink(TextPrintPort& port, std::string path) : port_(port), path_(std::move(path)) {}
    int open() { return file_.create(path_); }

    bool page(const PageModel& frame, const Page& page, std::string& error) override {
        const size_t from = chunk_.size();
        if (pages_++ > 0) chunk_ += "\f\n";
        appendPageText(chunk_, page, frame.rowsPerPage, frame.width);
        if (port_.keep) {
            kept_.jobName = frame.jobName;
            kept_.rowsPerPage = frame.rowsPerPage;
            kept_.width = frame.width;
            kept_.pages.push_back(page);
            text_.append(chunk_, from, std::string::npos);
        }
        // The pages go out a few hundred kilobytes at a time: a write of a
        // single page costs the system several times more per byte.
        if (chunk_.size() >= kWriteBytes && !flush(error)) return false;
        return true;
    }

    bool finish(const PageModel& frame, std::string& error) override {
        if (!flush(error)) return false;
        const int rc = err_ != 0 ? err_ : file_.commit(true);
        if (rc != 0 && !file_.committed()) {
            file_.abandon();
            error = unwritable(path_, rc);
            return false;
        }
        file_.abandon();  // closes; the file keeps its name
        if (port_.keep) {
            if (pages_ == 0) kept_ = frame;
            port_.printed.push_back(std::move(text_));
            port_.models.push_back(std::move(kept_));
        }
        return true;
    }

  private:
    static constexpr size_t kWriteBytes = 128 * 1024;
    static constexpr uint64_t kStartBytes = 8 * 1024 * 1024;

    // Writes out what the pages have put in the chunk.
    bool flush(std::string& error) {
        if (err_ == 0 && !chunk_.empty()) {
            err_ = writeAllTo(file_.fd(), chunk_.data(), chunk_.size());
            written_ += chunk_.size();
        }
        chunk_.clear();
#ifdef __linux__
        // The disk starts on what is written while the pages go on being
        // printed: the sync that completes the file then waits only for the last.
        if (err_ == 0 && written_ - started_ >= kStartBytes) {
            ::sync_file_range(file_.fd(), static_cast<off64_t>(started_),
                              static_cast<off64_t>(written_ - started_), SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
#endif
        if (err_ != 0) {
            file_.abandon();
            error = unwritable(path_, err_);
            return false;
        }
        return true;
    }

    TextPrintPort& port_;
    std::string path_;
    FreshFile file_;
    int err_ = 0;
    uint64_t written_ = 0, started_ = 0;  // bytes written, and handed to the disk
    std::string chunk_, text_;
    PageModel kept_;
    int pages_ = 0;
};

}  // namespace

std::unique_ptr<PageSink> TextPrintPort::openStream(const PrintConfig& job, std::string& error) {
    if (job.destination != PrintDestination::TextFile || job.outputPath.empty()) return nullptr;
    auto sink = std::make_unique<TextFileSink>(*this, job.outputPath);
    if (const int rc = sink->open(); rc != 0) {
        error = unwritable(job.outputPath, rc);
        return nullptr;
    }
    return sink;
}

bool TextPrintPort::deliver(const PageModel& pages, const PrintConfig& job, std::string& error) {
    std::string text = renderText(pages);
    if (job.destination == PrintDestination::TextFile && !job.outputPath.empty()) {
        FreshFile file;
        int rc = file.create(job.outputPath);
        if (rc == 0) rc = writeAllTo(file.fd(), text.data(), text.size());
        if (rc == 0) rc = file.commit(true);
        if (rc != 0 && !file.committed()) {
            error = unwritable(job.outputPath, rc);
            return false;
        }
    }
    printed.push_back(std::move(text));
    models.push_back(pages);
    return true;
}

bool DFPRNMENU(PrintConfig& job, const Value& userMenu, const Value& printerId,
               const Value& portId) {
    PrintState& s = state();
    s.job.reset();
    if (!port().choose(job, PrintDialogRequest{userMenu, printerId, portId})) return false;
    s.job = job;
    return true;
}

bool DFPRNSTART(const BandTree& tree, int mode) {
    (void)mode;
    PrintState& s = state();
    s.error.clear();
    if (PrintRun::current()) {
        s.error = "Stampa non eseguita: è già in corso un'altra stampa.";
        return false;
    }
    if (!s.job) {
        s.error = "Stampa non eseguita: manca la scelta della stampa.";
        return false;
    }
    // The job is used once: the next print goes through the dialog again.
    PrintConfig job = std::move(*s.job);
    s.job.reset();
    // A file takes the pages as they are completed; other destinations get
    // the whole job at its end.
    std::unique_ptr<PageSink> sink = port().openStream(job, s.error);
    if (!sink && !s.error.empty()) return false;
    PrintRun run(job, s.formatter);
    run.setSink(sink.get());
    // A row whose value cannot be read stops the print with the table's words;
    // the unfinished sink leaves nothing behind.
    try {
        if (!run.run(tree, s.cursors)) {
            s.error = run.error();
            return false;
        }
    } catch (const DataError& e) {
        s.error = e.what();
        return false;
    }
    s.last = run.takePages();
    if (sink) return sink->finish(s.last, s.error);
    return port().deliver(s.last, job, s.error);
}

const std::string& lastPrintError() { return state().error; }
const PageModel& lastPrintedPages() { return state().last; }

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

void DFPRINT(int row, int column, const Value& value, std::string_view picture, int flag,
             std::string_view font) {
    if (PrintRun* run = PrintRun::current()) run->print(row, column, value, picture, flag, font);
}

void DFPRINT(int row, int column, const Value& value, const PrintPicture& picture, int flag) {
    if (PrintRun* run = PrintRun::current()) run->print(row, column, value, picture, flag);
}

std::string DFPRINTBOXSTRING(int kind, int column, int width, int height, bool,
                             const std::string&) {
    return encodeBox(kind, column, width, height);
}

void DFPRINTIMAGE(int row, int column, const std::string& file, int, int) {
    if (PrintRun* run = PrintRun::current()) run->printImage(row, column, file);
}

int DFPRNPAGE() {
    PrintRun* run = PrintRun::current();
    return run ? run->pageNumber() : 0;
}

std::string DFNUM2MONTH(int month) {
    static const char* const kNames[] = {"Gennaio",   "Febbraio", "Marzo",    "Aprile",
                                         "Maggio",    "Giugno",   "Luglio",   "Agosto",
                                         "Settembre", "Ottobre",  "Novembre", "Dicembre"};
    return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::string DFNUM2MONTH(const Value& month) {
    std::optional<Decimal> n;
    if (month.isNumber()) n = month.number();
    if (month.isText()) n = Decimal::parse(month.text());
    if (!n || n->abs() > Decimal(12)) return "";
    return DFNUM2MONTH(static_cast<int>(n->toInteger()));
}

}  // namespace corvenzia
