/*
 * Runs a selection window as one modal pass and turns the values typed into the caller's query
 * options. A derived window's build appends its entries through addRangeEntries and addFlagEntry,
 * which grow aQuery, checks_ and codeTables_ in step, so get "cGetN" belongs to element N-1 of all
 * three. run clears the options and starts the activation; in activate the gets edit aQuery
 * through fieldBuffer, procedure checks them, and a confirmed pass ends in DFQRYOPT. The entries
 * outlive the run, while target_ points at the caller's options just for its duration.
 */
#include "selection/selection_window.h"

#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/forms/context.h"
#include "platform/forms/data_entry.h"
#include "platform/forms/lookups.h"
#include "platform/forms/messages.h"
#include "platform/runtime/functions.h"

namespace corvenzia::selection {

// Numbers start at 1. entryOf parses the same prefix back, so the two must change together.
std::string getId(int n) { return "cGet" + std::to_string(n); }

SelectionWindow::SelectionWindow(std::string name, std::string table,
                                 std::vector<std::string> tables)
    : WindowModule(std::move(name)), table_(std::move(table)), tables_(std::move(tables)) {
    // The same letter that rangeRows puts in each get's `in`; activate passes it to TBGET.
    cState = "m";
}

bool SelectionWindow::run(QueryOptions& aQryOpt) {
    // Tested before the resets below: a nested call that got past them would redirect target_ and
    // then null it while the outer activate still needs it for DFQRYOPT.
    if (nWin > 0) {
        DBMSGERR("La finestra di selezione è già aperta.");
        return false;
    }
    // Cleared first, so an abandoned pass leaves the caller empty options and not those of an
    // earlier print.
    aQryOpt = QueryOptions();
    target_ = &aQryOpt;
    confirmed_ = false;
    const bool ran = Exe(ExeArgs{.cMode = "m"});
    // The options belong to the caller and may be gone after the return, so the pointer is dropped
    // here.
    target_ = nullptr;
    return ran && confirmed_;
}

void SelectionWindow::activate(const ExeArgs&, const std::string&) {
    // Comes first because retitle and the calls after it work on oWin.
    Act();
    retitle();
    TBCONFIG(oWin);
    Upw("#");
    TBGETTOP(oWin, true);
    confirmed_ = TBGET(oWin, {}, cState);
    if (confirmed_) {
        // The query is made with the window's table current, in the order the
        // report opened it with.
        DBSELECTAREA(table_);
        // Overwrites the user's confirmation with the outcome of building the query: if DFQRYOPT
        // fails, run returns false even though the user pressed Ok.
        confirmed_ = DFQRYOPT(aQuery, aSeq, *target_);
    }
    // Reached on both outcomes, and after the query has been made from the typed values.
    End("r");
}

WindowPtr SelectionWindow::create() {
    int pos1 = 0, pos2 = 0, height = 0, width = 0;
    numbers(pos1, pos2, height, width);
    // The exported Act procedures can ask for the window outside a run, so the table's area is
    // selected only when there is a workspace.
    if (hasWorkspace()) DBSELECTAREA(table_);
    return TBBRWNEW(pos1, pos2, height, width, 2, Value(), 1, table_);
}

// Reads PROG at the moment of the call. A title set in build therefore keeps the report of that
// time, unless the window overrides retitle to set it again.
std::string SelectionWindow::title() { return "Selezione di stampa " + ctx().PROG.get(); }

// The order of the calls fixes the entry numbers: the first range gets 1 and 2, the second 3 and
// 4, the eleventh 21 and 22. The numbers in aSeq and the `n` given to rangeRows must follow the
// same order.
void SelectionWindow::addRangeEntries(const Range& r) {
    for (int k = 0; k < 2; ++k) {
        QueryField e;
        e.label = r.label;
        e.field = r.field;
        // Text starts as blanks of the full field length, five for a five-character code; the
        // setter in fieldBuffer keeps that length.
        e.value = std::string(r.type) == "D" ? Value(Date()) : Value(std::string(r.length, ' '));
        e.alias = table_;
        e.type = r.type;
        e.length = r.length;
        e.decimals = 0;
        aQuery.push_back(std::move(e));
        checks_.push_back(r.check);
        // Ranges without a code table hold a null pointer, from which a std::string must not be
        // built.
        codeTables_.push_back(r.codeTable ? r.codeTable : "");
    }
}

void SelectionWindow::addFlagEntry(const char* month) {
    // The quoted constant stands where a range names a column of the table, so a flag's entry
    // refers to no field of it.
    aQuery.push_back(QueryField{month, "'X '", Value(" "), "", "C", 1, 0, Value()});
    checks_.push_back(Check::Flag);
    codeTables_.push_back("");
}

// With n = 3 this gives "cGet3" at the from column and "cGet4" at the to column, on one row. The
// lookup mark is set just for the two checks that consult a table, PIANO or a code table.
std::vector<FieldRow> SelectionWindow::rangeRows(const Range& r, const RangePlace& p, int n,
                                                 std::array<const char*, 4> colours) {
    std::vector<FieldRow> rows;
    for (int k = 0; k < 2; ++k)
        rows.push_back(FieldRow{.id = getId(n + k),
                                .row = p.row,
                                .column = k == 0 ? p.fromColumn : p.toColumn,
                                .width = r.width,
                                .picture = r.picture,
                                .message = r.message,
                                .lookup = r.check == Check::Account || r.check == Check::CodeTable,
                                .displayPicture = r.secondPicture,
                                .colours = colours,
                                .prompt = std::string(k == 0 ? r.prompt : "a"),
                                .promptRow = p.row,
                                .promptColumn = k == 0 ? r.promptColumn : p.toPromptColumn,
                                .in = "m"});
    return rows;
}

namespace {
// The entry number in a get's id ("cGet12": 12); 0 for another id.
int entryOf(const std::string& id) {
    if (id.size() < 5 || UPPER(id.substr(0, 4)) != "CGET") return 0;
    const std::string digits = id.substr(4);
    // An id such as "cGet1a" counts as no entry; past this test stoi sees digits alone.
    if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
}
}  // namespace

GetSetBlock SelectionWindow::fieldBuffer(const std::string& id) {
    const int n = entryOf(id);
    if (n < 1 || n > static_cast<int>(aQuery.size())) return {};
    // The blocks keep the number and not a reference to the entry, because aQuery may still grow
    // and move its elements. "cGet3" edits aQuery[2].
    return GetSetBlock{[this, n] { return aQuery[static_cast<size_t>(n - 1)].value; },
                       [this, n](const Value& v) {
                           QueryField& e = aQuery[static_cast<size_t>(n - 1)];
                           // PADR brings text to the entry's length: "12" in a five-character
                           // entry becomes "12" and three blanks. A date is stored as it comes.
                           e.value = v.isText() ? Value(PADR(v.text(), e.length)) : v;
                       }};
}

ValidBlock SelectionWindow::fieldProcedure(const std::string& id) {
    const int n = entryOf(id);
    if (n < 1 || n > static_cast<int>(checks_.size()) || checks_[n - 1] == Check::Flag) return {};
    return [this, n](int nPrePost) { return procedure(n, nPrePost); };
}

bool SelectionWindow::procedure(int n, int nPrePost) {
    if (nPrePost != 2 && nPrePost != 3) return true;
    QueryField& e = aQuery[static_cast<size_t>(n - 1)];
    // Stays empty for a date entry, whose value is not text.
    const std::string typed = e.value.isText() ? ALLTRIM(e.value.text()) : std::string();
    const bool digits =
        !typed.empty() && typed.find_first_not_of("0123456789") == std::string::npos;
    switch (checks_[static_cast<size_t>(n - 1)]) {
        case Check::None:
        case Check::Flag:
            return true;
        case Check::Month: {
            // A month bounds a text range: "1" must read "01", or it would sort
            // after "10" and a range from 1 to 3 would take October to December.
            if (typed.empty()) return true;
            // Text that is not one or two digits becomes 0 and is refused below with 13 and above;
            // the length test also keeps stol from overflowing.
            const long month = digits && typed.size() <= 2 ? std::stol(typed) : 0;
            if (month < 1 || month > 12) {
                DBMSGERR("Mese di competenza non valido//Valori ammessi: da 01 a 12");
                return false;
            }
            e.value = PADL(std::to_string(month), 2, '0');
            // The value was changed behind the get, so the get has to be shown again.
            TBDISREF(oWin, getId(n));
            return true;
        }
        case Check::Account: {
            // A failed lookup refuses the value. If it succeeds with PIANO on a row, that row's
            // code replaces what was typed; if PIANO is at its end, the typed text stays as the
            // bound.
            const LookupDescriptor aDbL = wholeTableLookup(e.value, "2");
            if (!WITH_AREA("PIANO", [&] { return DBLOOK(aDbL); })) return false;
            if (!WITH_AREA("PIANO", [] { return DBEOF(); })) {
                e.value = FIELD("PIANO", "CONTO");
                TBDISREF(oWin, getId(n));
            }
            return true;
        }
        case Check::CodeTable: {
            // The block refers straight to the entry, which holds for the length of this call,
            // since nothing is appended to aQuery meanwhile. A code the check puts in its place is
            // then redrawn below.
            GetSetBlock block{[&e] { return e.value; }, [&e](const Value& v) { e.value = v; }};
            if (!DBTABCHK(codeTables_[static_cast<size_t>(n - 1)], block, "2")) return false;
            TBDISREF(oWin, getId(n));
            return true;
        }
    }
    return true;
}

}  // namespace corvenzia::selection
