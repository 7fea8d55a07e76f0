#include "platform/print/print.h"

#include <fstream>
#include <memory>
#include <optional>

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

bool TextPrintPort::deliver(const PageModel& pages, const PrintConfig& job, std::string& error) {
    std::string text = renderText(pages);
    if (job.destination == PrintDestination::TextFile && !job.outputPath.empty()) {
        std::ofstream out(job.outputPath, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            error = "Impossibile scrivere il file di stampa " + job.outputPath + ".";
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
    PrintRun run(job, s.formatter);
    if (!run.run(tree, s.cursors)) {
        s.error = run.error();
        return false;
    }
    s.last = run.takePages();
    return port().deliver(s.last, job, s.error);
}

const std::string& lastPrintError() { return state().error; }
const PageModel& lastPrintedPages() { return state().last; }

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

void DFPRINT(int row, int column, const Value& value, const std::string& picture, int flag,
             const std::string& font) {
    if (PrintRun* run = PrintRun::current()) run->print(row, column, value, picture, flag, font);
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
