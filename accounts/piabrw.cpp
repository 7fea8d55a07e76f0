// PIABRW: the chart-of-accounts browse. Lists every account of PIANO with its
// type in words, its flags and its grouping's description; inserts and
// modifies through the account edit form and deletes through PIANODid.
#include "accounts/accounts.h"
#include "core/deletes.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/forms/browse.h"

namespace corvenzia {

namespace {

// Reads the field when called, so a column built on it follows the current record of PIANO.
Value piano(const char* field) { return FIELD("PIANO", field); }

// Turns the stored type letter into a word: "R" gives RICAVO and "S" gives COSTO. Any other
// content, blank included, gives INDIR., and all three words fit the column's width of 6.
Value typeInWords() {
    const std::string t = piano("PIA_TIPO").text();
    if (textEq(t, "R")) return Value("RICAVO");
    if (textEq(t, "S")) return Value("COSTO");
    return Value("INDIR.");
}

// The fourth item is a function and not a value, so each cell is worked out when the column is
// asked for it. Two columns share the header DESCRIZIONE and are told apart by their ids:
// PIA_DESCR comes from PIANO itself, while GRU_DESCR is looked up in TAB_GRUP with the row's
// PIA_GRUPPO code.
const ColumnRow kColumns[] = {
    // header, width, id, value, picture
    {"TIPO", 6, "exp00010008", &typeInWords, "!!!!!!"},
    {"CONTO", 10, "CONTO", [] { return piano("CONTO"); }, "!!!!!!!!!!"},
    {"DESCRIZIONE", 40, "PIA_DESCR", [] { return piano("PIA_DESCR"); }, std::string(40, 'X')},
    {"C.DI COSTO", 10, "PIA_CENCOS", [] { return piano("PIA_CENCOS"); }, "!!"},
    {"COMMESSA", 8, "PIA_COMM", [] { return piano("PIA_COMM"); }, "!!"},
    {"GRUPPO", 6, "PIA_GRUPPO", [] { return piano("PIA_GRUPPO"); }, "!!!!!"},
    {"DESCRIZIONE", 40, "GRU_DESCR",
     [] { return DBTABGET("TAB_GRUP", piano("PIA_GRUPPO"), "GRU_DESCR"); }, std::string(40, 'X')},
};

struct PIABrw final : BrowseModule {
    PIABrw() : BrowseModule("PIABrw") {}

    std::vector<std::string> tables() const override { return {"PIANO"}; }
    std::string boundTable() const override { return "PIANO"; }

    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "PIANO"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Piano dei Conti", "8");
        addColumns(oWin, kColumns);
        addStandardMenu(w,
                        {"File",
                         {"", "", "", "", ""},
                         {"0035000122", "0035000123", "0035000124", "0035000125", "0035000126"}});
    }

    // Adding and modifying both go through the one edit form; cMode tells it which, and its result
    // goes back to the browse as it is.
    bool editForm(const std::string& cMode, const Array& inherited) override {
        return PIAEdbExe(editArgs(cMode, inherited));
    }
    // The same procedure the account forms use, so an account is deleted under the same rules from
    // either place.
    bool deleteRow() override { return PIANODid(); }
};

// Built on the first call and kept to the end of the program. The main menu and the record form's
// list button therefore reach the same browse object, which lets a second call find it already
// running.
PIABrw& module() {
    static PIABrw m;
    return m;
}

}  // namespace

// The blocks arrive by value and are moved on, so the module gets them without a further copy.
bool PIABrwExe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt, LogicalBlock bTbBrk,
               std::optional<std::string> cClose) {
    return module().Exe(nTbOrd, std::move(bTbKey), std::move(bTbFlt), std::move(bTbBrk),
                        std::move(cClose));
}

}  // namespace corvenzia
