/*
 * Supplies what the nine registration reports have in common, steered by one row of a constant
 * table per report: the tables to open, the print job's settings, the band tree over DETTAGLI and
 * the page header. During a run each DETTAGLI row goes first through the add callback, which
 * splits its amount and adds it to every level of the totals, then through the body and footer
 * bands that print from those sums. A level's clear callback zeroes that level alone. Field reads
 * go through thread-local caches tied to the serial of the running print, so a new run looks its
 * table and fields up again.
 */
#include "registration-reports/report_family.h"

#include <array>

#include "core/shared_functions.h"
#include "platform/data/db.h"
#include "platform/data/dbf_file.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/window.h"
#include "platform/runtime/ascii.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/settings.h"
#include "selection/selection.h"

namespace corvenzia::regrep {

namespace {

// Shared by every row of the table except DETPr2, which brings a picture of its own.
const char* const kAmount = "@) 999,999,999.99";

// clang-format off
const std::array<ReportSpec, 9> kFamily = {{
//  envId      PROG                                          job name                                        hdr  width piece logo        d    d2   p    t   page title                                      s   order PIANO  banner carries amounts
  {"DETPr1",  "PRIMA-NOTA",                                  "Prima-Nota",                                    15, 144,   0, "LOGO.BMP", 128, 134, 140, 55, "PRIMA-NOTA",                                  47, 4, false, true,  true,  kAmount},
  {"DETPr1G", "PARTITARIO CONTO",                            "Partitario Conto",                              15, 129, 113, "logo.bmp", 113, 119, 125, 61, "PARTITARIO",                                  53, 4, false, true,  true,  kAmount},
  {"DETPr2",  "BILANCINO CONTI",                             "Bilancino conti",                               13,  84,   0, "logo.bmp",  69,  74,  80, 43, "BILANCINO CONTI",                             38, 4, true,  false, false, "@ZE 999,999,999.99"},
  {"DETPr5",  "BILANCINO CENTRI DI COSTO",                   "Bilancino Centri di Costo/Commessa",            14, 112,   0, "logo.bmp",  92,  98, 104, 37, "BILANCINO CENTRI DI COSTO/COMMESSE",          41, 2, false, true,  false, kAmount},
  {"DETPr3",  "BILANCINO COMMESSE",                          "Bilancino Commesse/Centri di Costo",            13, 113,   0, "logo.bmp",  93, 103, 109, 37, "BILANCINO COMMESSE/CENTRI DI COSTO",          41, 3, false, true,  false, kAmount},
  {"DETPr6",  "BILANCINO CONTI/CENTRI DI COSTO",             "Bilancino Conti x Centri di Costo x Commessa",  13, 114,   0, "logo.bmp",  95, 104, 110, 33, "BILANCINO CONTI / CENTRI DI COSTO / COMMESSE", 41, 4, true,  true,  false, kAmount},
  {"DETPr7",  "BILANCINO SERVIZI / CONTI / CENTRI DI COSTO", "Bilancino Servizi x Conti x Centri di Costo",   13, 114,   0, "logo.bmp",  95, 104, 110, 33, "BILANCINO SERVIZI / CONTI / CENTRI DI COSTO",  41, 8, true,  true,  false, kAmount},
  {"DETPr4",  "ELENCO REGISTRAZIONI",                        "Elenco registrazioni",                          13, 113,   0, "LOGO.BMP",  94, 100, 109, 44, "ELENCO REGISTRAZIONI",                        41, 4, true,  true,  false, kAmount},
  {"DETPr4B", "ELENCO REGISTRAZIONI PER SERVIZIO",           "Elenco registrazioni",                          13, 113,   0, "LOGO.BMP",  94, 100, 109, 44, "ELENCO REGISTRAZIONI",                        41, 8, true,  true,  false, kAmount},
}};
// clang-format on

}  // namespace

// The enum value is the row number, with no range check, so kFamily must keep the order of Report:
// Report::Pr6 has the value 5 and picks the sixth row, "DETPr6". A report added to one must be
// added at the same place in the other.
const ReportSpec& reportSpec(Report r) { return kFamily[static_cast<size_t>(r)]; }

// The base class is built before the members, so its arguments call reportSpec(which) and cannot
// use spec yet. deepestLevel must equal the number of group levels given to createTree: 3 makes
// sums for levels 0 to 3, and reading level 4 would throw from at().
RegistrationReport::RegistrationReport(Report which, int deepestLevel)
    : ReportModule(reportSpec(which).envId, reportSpec(which).prog),
      spec(reportSpec(which)),
      totals(deepestLevel),
      amountPicture_(reportSpec(which).amountPicture) {
    // Every page prints several rules: their texts are made once.
    const int first = spec.rulePiece > 0 ? spec.rulePiece : spec.ruleWidth;
    // With a rulePiece of 0 the first piece takes the whole width and the rest is zero characters
    // long. DETPr1G has a width of 129 and a piece of 113, so its rest is 16 characters. A piece
    // must not be longer than the width, or the second count turns negative.
    ruleFirst_ = REPLICATE("─", first);
    ruleRest_ = REPLICATE("─", spec.ruleWidth - first);
}

// ---------------------------------------------------------------------------
// Tables, print job, selection
// ---------------------------------------------------------------------------

std::vector<ReportTable> RegistrationReport::tables() const {
    // createTree walks the table in this same order. Groups open when a key field changes, so the
    // index has to bring rows of equal keys together, outermost level first; otherwise one account
    // would print several headings and totals.
    std::vector<ReportTable> t = {{"DETTAGLI", spec.order}};
    // Needed by pianoDescription, whose seek relies on index order 1.
    if (spec.piano) t.push_back({"PIANO", 1});
    return t;
}

void RegistrationReport::prepareJob(PrintConfig& job) {
    job.jobName = spec.jobName;
    if (spec.banner) {
        job.banner = [] {};  // the reports' banner prints nothing
        job.bannerSetting45 = false;
        job.bannerSetting46 = true;
        job.bannerSetting47 = true;
        job.bannerHeight = 0;
        job.bannerSetting44 = 0;
    }
    job.pageHeader = [this] { PageHeader(); };
    // Counts rows from 0, so it must be one more than the last row the header prints.
    // listingHeadings ends with a rule on row 12 and needs 13; registrationHeader can print
    // carried totals on row 14 and needs 15.
    job.pageHeaderHeight = spec.pageHeaderHeight;
    job.reportFooter = [this] { ReportFooter(); };
    job.reportFooterSetting = 0;
    job.pageFooter = [this] { PageFooter(); };
    // The lambda captures the report and not the flag's value, so each test sees FINE as it stands
    // then: false while rows print, true once CarryingReport's ReportFooter has run. The report
    // object must therefore outlive the job.
    if (spec.carries) job.pageFooterCondition = [this] { return !FINE; };
    // Every print starts with its page footers on, the second of a run too.
    FINE = false;
}

bool RegistrationReport::selection(QueryOptions& aQryOpt) { return DETQryExe(aQryOpt); }

// Dereferences the result of DETQryAct() directly, so the selection window's object must exist
// when this is called.
Value selectionValue(const std::string& id) { return TBGETVAR(*DETQryAct(), id); }

// ---------------------------------------------------------------------------
// Band tree
// ---------------------------------------------------------------------------

namespace {
// Always is expressed as an empty condition, not as a function returning true. The cost-centre
// test reads its field when the condition is called, not when the tree is built.
PrintCondition condition(When when) {
    switch (when) {
        case When::Always:
            return {};
        case When::HasCostCentre:
            return [] { return !EMPTY(FIELD("DETTAGLI", "DET_CENCOS")); };
        case When::Never:
            return [] { return false; };
    }
    // Reached only by a value outside the enum, which is then treated like Always.
    return {};
}
}  // namespace

void RegistrationReport::createTree(BandTree& aVirRec, int bodyHeight, When bodyWhen,
                                    const std::vector<Level>& levels) {
    TableBand r = DFVRCREATE();
    r.table = "DETTAGLI";
    r.order = spec.order;
    r.setting3 = 3;
    r.setting4 = false;
    r.header = {[] {}, 0, true, 0};  // the table header prints nothing
    r.body.callback = [this] { DETTAGLIBody(); };
    r.body.height = bodyHeight;
    r.body.condition = condition(bodyWhen);
    // Three rows high, 0 to 2: the table footers built on this base print a rule, the total line
    // and a closing rule. A footer that prints further down needs this height raised.
    r.footer = {[this] { DETTAGLIFooter(); }, 3, true, 0};
    r.clear = [this] { DETTAGLIClear(0, false); };
    // The only add in the tree. The groups set none of their own, because totals.add already
    // reaches every level and a second call would count each row twice.
    r.add = [this] { DETTAGLIAdd(0, false); };
    // Levels are numbered from 1, as 0 is the whole report. In DETPr6, DET_CONTO becomes 1,
    // DET_CENCOS 2 and DET_COMM 3, the numbers its footers pass to totals; reordering the list
    // means changing those numbers too.
    int k = 0;
    for (const Level& l : levels) {
        ++k;
        GroupLevel g = DFGRPCREATE();
        // Copies the name's pointer out of the Level, because the list may be a temporary that is
        // gone by the time rows are read. The name itself must be a constant.
        g.key = [field = l.key] { return FIELD("DETTAGLI", field); };
        // A level without a header gets a block that does nothing, so there is still something to
        // call; the footer is treated the same way.
        g.header = l.header ? l.header : [] {};
        g.headerHeight = l.headerHeight;
        g.headerSetting = true;
        g.headerFourth = 0;
        g.headerCondition = condition(l.headerWhen);
        g.footer = l.footer ? l.footer : [] {};
        g.footerHeight = l.footerHeight;
        g.footerSetting = l.footerSetting;
        g.footerFourth = 0;
        g.footerCondition = condition(l.footerWhen);
        g.newPage = l.newPage;
        // k is captured by value: each group must keep its own number after the loop has moved on
        // and ended.
        g.clear = [this, k] { DETTAGLIClear(k, false); };
        r.groups.push_back(std::move(g));
    }
    DFVRADDFLE(aVirRec, {}, std::move(r));
}

// ---------------------------------------------------------------------------
// Totals
// ---------------------------------------------------------------------------

void RegistrationReport::DETTAGLIClear(int nGroupLev, bool lIsPre) {
    // The callbacks set by createTree pass false, so the clear takes effect there; a call with
    // true leaves the sums alone.
    if (!lIsPre) totals.clear(nGroupLev);
}

// The level number is ignored, since one call adds the row to all levels.
void RegistrationReport::DETTAGLIAdd(int, bool lIsPre) {
    if (lIsPre) return;
    // FLAG_DARE_AVERE's split, on the fields as the bands read them.
    thread_local RowField tipo("DET_TIPO"), import("DET_IMPORT");
    // The amount is handed over as a function, so it is read only if splitAmount asks for it. The
    // lambda needs no capture because import is thread_local. The result stays in rowAmounts for
    // the body band of the same row.
    rowAmounts = splitAmount(tipo.text(), [] { return import.number(); });
    totals.add(rowAmounts.dare, rowAmounts.avere);
}

// ---------------------------------------------------------------------------
// Page header, rows 0 to 10
// ---------------------------------------------------------------------------

std::string typeRangeWord(const Value& from, const Value& to) {
    // A bound that is not text counts as empty, and an empty bound matches neither test. R to R
    // gives "RICAVI", S to X gives "COSTI", while S to R or a missing bound gives no word. The
    // comparison is exact, so a padded "R " would not match.
    const std::string a = from.isText() ? from.text() : "";
    const std::string b = to.isText() ? to.text() : "";
    if (a == "R" && b == "R") return "RICAVI";
    auto cost = [](const std::string& t) { return t == "S" || t == "X"; };
    if (cost(a) && cost(b)) return "COSTI";
    return "";
}

// The pieces add up to the picture used in PageHeader: "DA " with three letters, the point and a
// four-digit year makes 11 characters, and "A " makes 10. A year that is not text is left out, and
// the point then ends the echo.
std::string monthEcho(const std::string& prefix, const Value& month, const Value& year) {
    // A month outside 1 to 12 has no name: three blanks keep the year in place.
    const std::string name = PADR(LEFT(DFNUM2MONTH(month), 3), 3);
    return prefix + name + "." + (year.isText() ? year.text() : "");
}

// Runs for every page. The rows up to 10 are fixed here and only their columns come from the
// table; PageHeaderRows then continues from row 11.
void RegistrationReport::PageHeader() {
    const ReportSpec& r = spec;
    const int s = r.s;
    DFPRINTIMAGE(0, 0, r.logo, 1, 1);
    DFPRINT(1, r.d, "Data:");
    DFPRINT(1, r.d2, DATE(), "99/99/9999");
    DFPRINT(2, r.d, "Pagina n.");
    DFPRINT(2, r.p, DFPRNPAGE(), "9999");
    rule(3);
    DFPRINT(5, r.t, r.pageTitle);
    DFPRINT(6, s, "DA");
    // The selection window cannot change while a print runs: its values are
    // read once for the run's pages.
    struct Echo {
        uint64_t run = 0;
        Value from, to, fromMonth, toMonth, fromYear, toYear, typeWord;
    };
    // One copy per thread, shared by all the reports, so the serial is what keeps one report from
    // showing the bounds of another's run.
    thread_local Echo e;
    const PrintRun* printing = PrintRun::current();
    // Outside a print run the values are read on every call. Storing 0 as the run then makes the
    // next real run read them again, as serial 0 stands for no run here and in detField.
    if (printing == nullptr || printing->serial() != e.run) {
        e = {printing ? printing->serial() : 0,
             selectionValue("CGET5"),
             selectionValue("CGET6"),
             selectionValue("CGET7"),
             selectionValue("CGET8"),
             selectionValue("CGET9"),
             selectionValue("CGET10"),
             typeRangeWord(selectionValue("CGET19"), selectionValue("CGET20"))};
    }
    DFPRINT(6, s + 3, e.from, "99/99/9999");
    DFPRINT(6, s + 14, "A");
    DFPRINT(6, s + 16, e.to, "99/99/9999");
    // An empty month leaves out its half of row 7, year included, and the other half keeps its
    // column.
    if (!EMPTY(e.fromMonth))
        DFPRINT(7, s + 2, monthEcho("DA ", e.fromMonth, e.fromYear), "XXX!!!.!!!!");
    if (!EMPTY(e.toMonth)) DFPRINT(7, s + 14, monthEcho("A ", e.toMonth, e.toYear), "XX!!!.!!!!");
    DFPRINT(8, s + 10, e.typeWord, "!!!!!!");
    rule(10);
    PageHeaderRows();
}

// ---------------------------------------------------------------------------
// Print helpers
// ---------------------------------------------------------------------------

void RegistrationReport::headings(std::initializer_list<Heading> list) {
    for (const Heading& h : list) DFPRINT(h.row, h.column, h.text);
}

void RegistrationReport::listingHeadings(int description, int costs, int revenues,
                                         int balance) const {
    headings({{11, 0, "ANNO"},
              {11, 6, "PROGR."},
              {11, 16, "DATA"},
              {11, description, "DESCRIZIONE"},
              {11, costs, "COSTI"},
              {11, revenues, "RICAVI"},
              {11, balance, "SALDO"}});
    rule(12);
}

void CarryingReport::registrationHeader(std::initializer_list<Heading> row11,
                                        std::initializer_list<Heading> row12) {
    headings({{11, 0, "ANNO"}, {11, 7, "N."}, {11, 13, "DATA"}, {11, 25, "DESCRIZIONE"}});
    headings(row11);
    DFPRINT(12, 13, "REG.NE");
    headings(row12);
    rule(13);
    // The first page has nothing to carry. From page 2 on the line shows the level 0 sums as they
    // stand when the header prints, the same sums the page footer reads.
    if (DFPRNPAGE() > 1) totalsLine(14, layout_.carriedLabel, "RIPORTO", "@!");
}

void CarryingReport::registrationColumns() {
    // Being thread_local, the list is built once per thread: the pictures are parsed a single time
    // and the looked-up field places survive from row to row.
    thread_local FieldColumns columns = {
        {0, "REG_ANNO", "!!!!"},
        {6, "REG_NUMERO", "99999"},
        {13, "REG_DATA", "99/99/9999"},
        {25, "DET_DESCR", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"},
    };
    columns.print(0);
}

void CarryingReport::totalsLine(int row, int labelColumn, const char* label, const char* picture) {
    DFPRINT(row, labelColumn, label, picture);
    // Uses level 0 alone, the one level a CarryingReport has, so these are the running sums since
    // the start of the table.
    amount(row, layout_.dare, totals.dare(0));
    amount(row, layout_.avere, totals.avere(0));
    // Column 0 means no balance, so a layout cannot put the balance at the left edge.
    if (layout_.balance) amount(row, layout_.balance, totals.balance(0));
}

// Serves both the page footer and the table footer, so the two look alike but for the label. It
// fills rows 0 to 2.
void CarryingReport::closingBlock(const char* label) {
    rule(0);
    totalsLine(1, layout_.totalsLabel, label, "");
    rule(2);
}

void RegistrationReport::rule(int row) const {
    DFPRINT(row, 0, ruleFirst_);
    // The second piece starts where the first ends: for DETPr1G, 113 characters from column 0 and
    // 16 from column 113 make the full 129.
    if (spec.rulePiece > 0) DFPRINT(row, spec.rulePiece, ruleRest_);
}

void RegistrationReport::amount(int row, int column, Decimal value, int flag) const {
    DFPRINT(row, column, value, amountPicture_, flag);
}

// Returns the open file and sets index, or returns nullptr and leaves index untouched. det() then
// falls back to FIELD, and the other callers fall back to det().
const DbfFile* RegistrationReport::detField(const char* field, size_t& index) {
    // The bands read the same few fields on every row. During a print run the
    // table and where each field lies in it are looked up once for the run,
    // the fields remembered by the address of their names (constants of the
    // bands); outside a run they are checked on every read.
    struct Known {
        uint64_t run = 0;
        const DbfFile* file = nullptr;
        const char* name = nullptr;
        size_t index = 0;
    };
    thread_local std::array<Known, 32> known;
    thread_local uint64_t boundRun = 0;
    thread_local const DbfFile* boundFile = nullptr;

    const PrintRun* printing = PrintRun::current();
    const uint64_t run = printing ? printing->serial() : 0;
    const DbfFile* file = boundFile;
    // Serial 0 means no run, and then the table is looked up on every call because it may have
    // been closed or reopened in between. Within a run the file pointer is reused, so DETTAGLI
    // must stay open until the run ends.
    if (run == 0 || run != boundRun) {
        const Table* table = hasWorkspace() ? workspace().table("DETTAGLI") : nullptr;
        if (table == nullptr) return nullptr;
        file = &table->dbf();
        boundRun = run;
        boundFile = file;
    }
    // The slot comes from the name's address, not its text. Two names on one slot replace each
    // other, which costs a new lookup but gives no wrong field while names are constants, as the
    // test below compares the address too. Equal names at different addresses are simply cached
    // twice.
    Known& k = known[(reinterpret_cast<uintptr_t>(field) >> 3) % known.size()];
    // Within a run a matching serial is enough. Outside one the remembered place is checked again
    // by name, after a bounds test, because the file behind the same pointer may have a different
    // layout.
    const bool found =
        k.name == field && k.file == file &&
        (run != 0 ? k.run == run
                  : k.index < file->fields().size() && file->fields()[k.index].name == field);
    if (!found) {
        const int i = file->fieldIndex(field);
        if (i < 0) return nullptr;
        k = {run, file, field, static_cast<size_t>(i)};
    }
    index = k.index;
    return file;
}

const Value& RegistrationReport::det(const char* field) {
    // Each field is read into a value of its own, which keeps its room row after row.
    thread_local std::array<Value, 64> values;  // by the field's place in the row
    // Fields at place 64 and beyond share this one value, so a reference to one of them holds only
    // until the next such read.
    thread_local Value other;                   // a field placed further on, or FIELD's answer
    size_t index = 0;
    const DbfFile* file = detField(field, index);
    // FIELD says which table or field is missing.
    if (file == nullptr) return other = FIELD("DETTAGLI", field);
    Value& v = index < values.size() ? values[index] : other;
    file->read(index, v);
    return v;
}

// Returns nullptr when no print runs, when the field is missing or when its type differs; text()
// and number() then read through det(). A missing field leaves run_ unchanged and is looked up
// again at the next call.
const DbfFile* RegistrationReport::RowField::bound(char type) {
    const PrintRun* run = PrintRun::current();
    if (run == nullptr) return nullptr;
    if (run_ != run->serial()) {
        size_t index = 0;
        const DbfFile* file = detField(field_, index);
        if (file == nullptr) return nullptr;  // det() says what is missing
        run_ = run->serial();
        file_ = file;
        index_ = index;
        type_ = static_cast<char>(file->fields()[index].type);
    }
    return type_ == type ? file_ : nullptr;
}

std::string_view RegistrationReport::RowField::text() {
    const DbfFile* file = bound(static_cast<char>(FieldType::Character));
    if (file == nullptr) return det(field_).text();
    const std::string_view stored = file->raw(index_);
    // Pure ASCII bytes read the same in any of the usual code pages, so they are returned as a
    // view of the stored row without a copy. Other text is converted into converted_, which the
    // next conversion overwrites.
    return isAscii(stored) ? stored : file->text(index_, converted_);
}

Decimal RegistrationReport::RowField::number() {
    const DbfFile* file = bound(static_cast<char>(FieldType::Numeric));
    return file != nullptr ? file->number(index_) : det(field_).number();
}

RegistrationReport::FieldColumns::FieldColumns(std::initializer_list<Column> columns) {
    columns_.reserve(columns.size());
    for (const Column& c : columns)
        columns_.push_back({c.column, c.field, PrintPicture(c.picture)});
}

// Text goes straight from the stored row to the printer, dates are reused while they repeat, and
// other types are read into a value first. The cached place of each column is renewed when the
// run's serial changes.
void RegistrationReport::FieldColumns::print(int row) {
    PrintRun* run = PrintRun::current();
    if (run == nullptr) {  // nothing prints; the fields are read as a print reads them
        for (const Prepared& c : columns_) DFPRINT(row, c.column, det(c.field), c.picture);
        return;
    }
    // The fields are read into one value, which keeps its room row after row.
    thread_local Value value;
    thread_local std::string converted;
    for (Prepared& c : columns_) {
        if (c.run != run->serial()) {
            size_t index = 0;
            const DbfFile* file = detField(c.field, index);
            // c.run is not updated here, so the column is tried again on every row and the
            // remaining columns still print.
            if (file == nullptr) {  // det() says what is missing
                run->print(row, c.column, det(c.field), c.picture, 0);
                continue;
            }
            c.run = run->serial();
            c.file = file;
            c.index = index;
            c.type = static_cast<char>(file->fields()[index].type);
            // A date kept from an earlier run must not be reused, so the first row of a run
            // formats its date afresh.
            c.haveLast = false;
        }
        switch (static_cast<FieldType>(c.type)) {
            case FieldType::Character: {
                const std::string_view stored = c.file->raw(c.index);
                run->printText(row, c.column,
                               isAscii(stored) ? stored : c.file->text(c.index, converted),
                               c.picture, 0);
                break;
            }
            case FieldType::Date: {
                // Neighbouring rows often share their date: shown once for them.
                const std::string_view stored = c.file->raw(c.index);
                const uint64_t settings = Settings::instance().changes();
                // The stored bytes alone do not decide how a date looks, so the settings' change
                // counter must match as well. With three rows of the same date in a row, the first
                // is formatted and the next two reuse its text.
                if (c.haveLast && settings == c.lastSettings && stored == c.lastStored) {
                    run->printFormatted(row, c.column, c.lastText, 0);
                    break;
                }
                c.file->read(c.index, value);
                const std::string* shown = run->print(row, c.column, value, c.picture, 0);
                // Without a returned text there is nothing to reuse, and the next row formats its
                // date again.
                c.haveLast = shown != nullptr;
                if (shown != nullptr) {
                    // stored is only a view of the current row, so its bytes are copied for
                    // comparison with later rows.
                    c.lastStored.assign(stored);
                    c.lastText = *shown;
                    c.lastSettings = settings;
                }
                break;
            }
            default:
                c.file->read(c.index, value);
                run->print(row, c.column, value, c.picture, 0);
                break;
        }
    }
}

bool RegistrationReport::hasCostCentre() { return !EMPTY(det("DET_CENCOS")); }

Value RegistrationReport::pianoDescription() {
    // Takes a copy, because det() returns a reference that the next read of the field overwrites.
    // Only reports whose table row sets piano open PIANO through tables(), so only they can call
    // this method.
    const Value conto = det("DET_CONTO");
    // The seek runs with PIANO as the work area and moves that table's position; the description
    // is then read from wherever the seek left it.
    WITH_AREA("PIANO", [&] { DFS(1, conto); });
    return FIELD("PIANO", "PIA_DESCR");
}

}  // namespace corvenzia::regrep
