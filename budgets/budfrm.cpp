// BUDFRM: the budget form by month and quarter. The budget browse opens it to
// add a line ("a") or to modify the current one ("m"); it makes one edit and
// closes. The line is laid out as four quarter bands, the budget row above
// the actual row, each row with its subtotal, and the two yearly totals below.
#include "budgets/budget_form.h"
#include "budgets/budgets.h"
#include "platform/data/db.h"

namespace corvenzia {

namespace {

const BoxRow kBox[] = {{"box0033", 70, 10, 446, 740}};

// The "+" and "=" between the months of a row and its subtotal.
const TextRow kSigns[] = {
    // id, text, row, column, height, width
    {"say0110", "+", 136, 303, 18, 10}, {"say0111", "+", 136, 439, 18, 10},
    {"say0102", "=", 136, 578, 18, 10}, {"say0109", "+", 158, 303, 18, 10},
    {"say0112", "+", 158, 439, 18, 10}, {"say0101", "=", 158, 578, 18, 10},
    {"say0108", "+", 202, 303, 18, 10}, {"say0113", "+", 202, 439, 18, 10},
    {"say0100", "=", 202, 578, 18, 10}, {"say0107", "+", 224, 303, 18, 10},
    {"say0114", "+", 224, 439, 18, 10}, {"say0099", "=", 224, 578, 18, 10},
    {"say0106", "+", 268, 303, 18, 10}, {"say0115", "+", 268, 439, 18, 10},
    {"say0098", "=", 268, 578, 18, 10}, {"say0105", "+", 290, 303, 18, 10},
    {"say0116", "+", 290, 439, 18, 10}, {"say0097", "=", 290, 578, 18, 10},
    {"say0104", "+", 334, 303, 18, 10}, {"say0117", "+", 334, 439, 18, 10},
    {"say0096", "=", 334, 578, 18, 10}, {"say0103", "+", 356, 303, 18, 10},
    {"say0118", "+", 356, 439, 18, 10}, {"say0095", "=", 356, 578, 18, 10},
};

// A caption: a constant text in "GR+/G".
DisplayRow caption(const char* id, const char* text, int row, int column, int height, int width,
                   const char* picture = "", const char* font = "10.tahoma") {
    // The block holds its own copy of the text and returns the same value each time, so these rows
    // need no refresh. The defaults suit almost every caption; only "Anno" passes a picture and a
    // font of its own.
    return {id,      [t = std::string(text)] { return Value(t); },
            row,     column,
            height,  width,
            picture, {"", "", "GR+/G", "", ""},
            font};
}

// Each caption shares the row of its quarter's month names in kCaptions, 378 for the first
// quarter, which is 24 above the budget fields at 354. The next quarter follows 66 rows lower.
const DisplayRow kQuarterCaptions[] = {
    caption("exp0026", "1° Trimestre", 378, 52, 18, 90),
    caption("exp0027", "2° Trimestre", 312, 52, 18, 90),
    caption("exp0028", "3° Trimestre", 246, 52, 18, 90),
    caption("exp0029", "4° Trimestre", 180, 52, 18, 90),
};

using Shows = BudgetForm::Shows;
// Yellow marks the budget side and green the actual side, in the entry fields as well as in the
// subtotals. The keys are yellow too.
constexpr const char* kYellow = "[0-0-0]/[255-255-0]";
constexpr const char* kGreen = "[0-0-0]/[0-255-0]";
// No decimals for the budget, two for the actuals. Fields and subtotals share these pictures, so a
// change here reaches both.
constexpr const char* kBudget = "@ZE 99,999,999";
constexpr const char* kActual = "@ZE 99,999,999.99";
constexpr const char* kForty = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

// The quarter number selects the months added, so it must agree with the row. exp0043 has quarter
// 4 and adds October, November and December; its row 158 goes with BUD_OTT, BUD_NOV and BUD_DIC at
// 156, and exp0084 at 136 does the same for the actual fields at 134. The rows with 0 show a text
// and use no quarter.
const BudgetForm::ValueDisplay kValues[] = {
    // id, shows, quarter, row, column, height, width, picture, colour, volatile, font
    {"GRU_DESCR", Shows::GroupingDescription, 0, 437, 340, 15, 326, kForty, "B+/G", false,
     "10.TAHOMA"},
    {"CEN_DESCR", Shows::CostCentreDescription, 0, 480, 340, 15, 326, kForty, "B+/G", false,
     "10.TAHOMA"},
    {"exp0040", Shows::BudgetQuarter, 1, 356, 600, 18, 82, kBudget, kYellow, true, "10.TAHOMA"},
    {"exp0041", Shows::BudgetQuarter, 2, 290, 600, 18, 82, kBudget, kYellow, true, "10.TAHOMA"},
    {"exp0042", Shows::BudgetQuarter, 3, 224, 600, 18, 82, kBudget, kYellow, true, "10.TAHOMA"},
    {"exp0043", Shows::BudgetQuarter, 4, 158, 600, 18, 82, kBudget, kYellow, true, "10.TAHOMA"},
    {"exp0048", Shows::TypeText, 0, 458, 340, 15, 310, "@X", "B+/G", false, "10.TAHOMA"},
    {"exp0072", Shows::ActualQuarter, 1, 334, 600, 18, 106, kActual, kGreen, true, "10.TAHOMA"},
    {"exp0073", Shows::ActualQuarter, 2, 268, 600, 18, 106, kActual, kGreen, true, "10.TAHOMA"},
    {"exp0074", Shows::ActualQuarter, 3, 202, 600, 18, 106, kActual, kGreen, true, "10.TAHOMA"},
    {"exp0084", Shows::ActualQuarter, 4, 136, 600, 18, 106, kActual, kGreen, true, "10.TAHOMA"},
};

// field() sets no prompt, so the labels of the fields are separate captions here. One month name
// heads both rows of its band: GENNAIO at column 188 stands over BUD_GEN and CON_GEN, both at 188.
// A field that moves therefore needs its caption moved by hand, and nothing ties the two together
// but the numbers.
const DisplayRow kCaptions[] = {
    caption("exp0119", "Budget", 356, 88, 18, 90),
    caption("exp0120", "Budget", 290, 88, 18, 90),
    caption("exp0121", "Budget", 224, 88, 18, 90),
    caption("exp0122", "Budget", 158, 88, 18, 90),
    caption("exp0123", "Consuntivo", 334, 88, 18, 90),
    caption("exp0124", "Consuntivo", 268, 88, 18, 90),
    caption("exp0125", "Consuntivo", 202, 88, 18, 90),
    caption("exp0126", "Consuntivo", 132, 88, 22, 90),
    caption("exp0127", "Raggruppamento", 436, 52, 18, 128),
    caption("exp0128", "Tipo", 458, 52, 18, 128),
    caption("exp0129", "Centro di costo", 480, 52, 18, 128),
    caption("exp0130", "TOTALE BUDGET", 92, 52, 18, 120),
    caption("exp0131", "TOTALE CONSUNTIVO", 92, 449, 18, 144),
    caption("exp0132", "GENNAIO", 378, 188, 18, 90),
    caption("exp0133", "FEBBRAIO", 378, 325, 18, 90),
    caption("exp0134", "MARZO", 378, 461, 18, 90),
    caption("exp0135", "GIUGNO", 312, 461, 18, 90),
    caption("exp0136", "SETTEMBRE", 246, 461, 18, 90),
    caption("exp0137", "DICEMBRE", 180, 461, 18, 90),
    caption("exp0138", "NOVEMBRE", 180, 325, 18, 90),
    caption("exp0139", "AGOSTO", 246, 325, 18, 90),
    caption("exp0140", "MAGGIO", 312, 325, 18, 90),
    caption("exp0141", "APRILE", 312, 188, 18, 90),
    caption("exp0142", "LUGLIO", 246, 188, 18, 90),
    caption("exp0143", "OTTOBRE", 180, 188, 18, 90),
    caption("exp0144", "SUBTOTALE", 378, 600, 18, 82),
    caption("exp0145", "SUBTOTALE", 312, 600, 18, 82),
    caption("exp0146", "SUBTOTALE", 246, 600, 18, 82),
    caption("exp0147", "SUBTOTALE", 180, 600, 18, 82),
    caption("exp0148", "Anno", 410, 52, 18, 128, "XXXX", "10.TAHOMA"),
};

// The record buttons stand on the form and are never usable here ("" is no
// state); "O^k" is for level 1 while adding or modifying.
const ButtonRow kButtons[] = {
    // id, caption, row, column, height, width, action, usable in, message, bitmap
    {"but0001", "|<", 8, 66, 22, 24, Does::First, "", "Muove al primo record"},
    {"but0002", "<", 8, 98, 22, 16, Does::Previous, "", "Muove al record precedente"},
    {"but0003", ">", 8, 122, 22, 16, Does::Next, "", "Muove al record successivo"},
    {"but0004", ">|", 8, 146, 22, 24, Does::Last, "", "Muove all'ultimo record"},
    {"but0005", "^Ins.", 8, 258, 22, 40, Does::Insert, "", "Inserimento nuovo record"},
    {"but0006", "^Mod.", 8, 306, 22, 40, Does::Modify, "", "Modifica record corrente"},
    {"but0007", "C^anc.", 8, 354, 22, 48, Does::Delete, "", "Cancellazione record corrente"},
    {"but0008", "^Ric.", 8, 410, 22, 40, Does::KeySearch, "", "Ricerca record su chiavi"},
    {"but0009", "O^k", 10, 554, 32, 62, "wri", "am", "Registra e chiude", "z_ok.bmp", 2, false,
     &BudgetForm::level1},
    {"but0010", "A^bort", 10, 620, 32, 62, "esc", "iam", "Abbandona", "z_cancel.bmp"},
};

// A field in black on yellow (budget) or on green (actual), font "10.TAHOMA".
FieldRow field(const char* id, int row, int column, int width, const char* picture,
               const char* message, const char* colour, bool lookup = false) {
    // The message is the only place where the field itself carries its name. The colour goes into
    // the third of the four slots, the others being the same for each field. lookup is true just
    // for cost centre and grouping, the two codes that BudgetForm checks against a table.
    return {id,      row,    column, width,       picture,
            message, lookup, "",     "10.TAHOMA", {"N/G", "", colour, ""}};
}

// In tab order: the keys, the twelve budget months, their total, the twelve
// actual months, their total.
const FieldRow kFields[] = {
    field("BUD_CENCOS", 478, 188, 136, "XXXXXXXXXXXXXXX", "CENTRO DI COSTO", kYellow, true),
    field("BUD_TIPO", 456, 188, 14, "!", "TIPO CONTO", kYellow),
    field("BUD_GRUPPO", 434, 188, 56, "!!!!!", "RAGGRUPPAMENTO", kYellow, true),
    field("BUD_ANNO", 410, 188, 35, "!!!!", "ANNO", kYellow),
    field("BUD_GEN", 354, 188, 80, kBudget, "GENNAIO", kYellow),
    field("BUD_FEB", 354, 325, 80, kBudget, "FEBBRAIO", kYellow),
    field("BUD_MAR", 354, 461, 80, kBudget, "MARZO", kYellow),
    field("BUD_APR", 288, 188, 80, kBudget, "APRILE", kYellow),
    field("BUD_MAG", 288, 325, 80, kBudget, "MAGGIO", kYellow),
    field("BUD_GIU", 288, 461, 80, kBudget, "GIUGNO", kYellow),
    field("BUD_LUG", 222, 188, 80, kBudget, "LUGLIO", kYellow),
    field("BUD_AGO", 222, 325, 80, kBudget, "AGOSTO", kYellow),
    field("BUD_SET", 222, 461, 80, kBudget, "SETTEMBRE", kYellow),
    field("BUD_OTT", 156, 188, 80, kBudget, "OTTOBRE", kYellow),
    field("BUD_NOV", 156, 325, 80, kBudget, "NOVEMBRE", kYellow),
    field("BUD_DIC", 156, 461, 80, kBudget, "DICEMBRE", kYellow),
    field("BUD_TOT", 90, 188, 80, kBudget, "TOTALE BUDGET", kYellow),
    field("CON_GEN", 332, 188, 104, kActual, "GENNAIO", kGreen),
    field("CON_FEB", 332, 325, 104, kActual, "FEBBRAIO", kGreen),
    field("CON_MAR", 332, 461, 104, kActual, "MARZO", kGreen),
    field("CON_APR", 266, 188, 104, kActual, "APRILE", kGreen),
    field("CON_MAG", 266, 325, 104, kActual, "MAGGIO", kGreen),
    field("CON_GIU", 266, 461, 104, kActual, "GIUGNO", kGreen),
    field("CON_LUG", 200, 188, 104, kActual, "LUGLIO", kGreen),
    field("CON_AGO", 200, 325, 104, kActual, "AGOSTO", kGreen),
    field("CON_SET", 200, 461, 104, kActual, "SETTEMBRE", kGreen),
    field("CON_OTT", 134, 188, 104, kActual, "OTTOBRE", kGreen),
    field("CON_NOV", 134, 325, 104, kActual, "NOVEMBRE", kGreen),
    field("CON_DIC", 134, 461, 104, kActual, "DICEMBRE", kGreen),
    field("CON_TOT", 90, 600, 104, kActual, "TOTALE CONSUNTIVO", kGreen),
};

const std::vector<std::string> kHelpIds = {"0048000153", "0048000154", "0048000155", "0048000156",
                                           "0048000157", "0048000158", "0048000159", "0048000160"};

struct BUDFrm final : BudgetForm {
    // No rule is changed from its default. kFields has BUD_TOT between the budget and the actual
    // months, the order bufferFields() gives when totalAfterActuals is not set.
    BUDFrm() : BudgetForm("BUDFrm", Rules{}) {}

    WindowPtr create() override { return TBBRWNEW(480, 5, 600, 800, 2, Value(), 1, "BUDGET"); }

    void build(WindowObject& w) override {
        // Sets up the menu, the page label and the primary key on cost centre, type and grouping.
        // The false asks for a menu that is not hidden.
        addCommonParts(w, false, kHelpIds);
        add(w, kBox);
        // The signs fit the gaps between the fields. CON_GEN starts at 188 and is 104 wide, so it
        // ends at 292; the "+" stands at 303 and CON_FEB starts at 325. Fields can grow by about
        // 10 before they reach a sign.
        add(w, kSigns);
        add(w, kQuarterCaptions);
        // These rows say what to show, not how; BudgetForm::add() supplies the block that reads
        // the buffers of this object.
        add(w, kValues);
        add(w, kCaptions);
        add(w, kButtons);
        // The rows are given in tab order, so sorting kFields by position or by name would change
        // the way the user moves through the form.
        add(w, kFields);
    }
};

// The object lives until the program ends, which keeps the address valid that the field and
// display blocks hold through this. Every opening shares it, along with its buffers.
BUDFrm& module() {
    static BUDFrm m;
    return m;
}

}  // namespace

// BUDBrws fills the mode and, for "a" only, the inherited values; a modification comes without
// them. The arguments are taken by value and moved on, so the caller's copy is not touched.
bool BUDFrmExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
