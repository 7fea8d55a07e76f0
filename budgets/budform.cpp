// BUDFORM: the earlier budget form. Opened by name in state "i" it shows the
// current budget line and stays open: its menu and record buttons move from
// line to line, search, and insert, modify and delete lines, until Esc.
// Opened in "a" or "m" it makes one edit and closes, as the budget form does.
#include "budgets/budget_form.h"
#include "budgets/budgets.h"
#include "platform/data/db.h"

namespace corvenzia {

namespace {

const BoxRow kBox[] = {{"box0033", 90, 20, 426, 730}};

// Rows count upwards, so the fourth quarter has lower numbers than the first. Each quarter repeats
// the same three texts 66 rows higher: BUDGET stands at 184, 250, 316 and 382. A text stands 4
// rows above the field row it labels, as with BUD_OTT at 180, so moving a quarter means changing
// this table, kQuarterCaptions, kValues and kFields together.
const TextRow kTexts[] = {
    // id, text, row, column, height, width
    {"say0044", "TOTALE BUDGET", 120, 160, 15, 98},
    {"say0086", "TOTALE CONSUNTIVO", 120, 486, 15, 139},
    {"say0069", "CONSUNTIVO", 162, 180, 18, 77},
    {"say0068", "BUDGET", 184, 180, 18, 77},
    {"say0039", "SUBTOTALE", 204, 646, 18, 73},
    {"say0067", "CONSUNTIVO", 228, 180, 18, 77},
    {"say0066", "BUDGET", 250, 180, 18, 77},
    {"say0038", "SUBTOTALE", 270, 646, 18, 73},
    {"say0065", "CONSUNTIVO", 294, 180, 18, 77},
    {"say0064", "BUDGET", 316, 180, 18, 77},
    {"say0037", "SUBTOTALE", 336, 646, 18, 73},
    {"say0063", "CONSUNTIVO", 360, 180, 15, 77},
    {"say0062", "BUDGET", 382, 180, 15, 77},
    {"say0036", "SUBTOTALE", 402, 646, 18, 73},
};

// A quarter's caption, closed with the placement 2.
DisplayRow quarter(const char* id, const char* text, int row) {
    // The block keeps its own copy of the text, so it does not depend on the pointer once the row
    // is built. Of the five colours only the third is given.
    DisplayRow r{id,         [t = std::string(text)] { return Value(t); },
                 row,        66,
                 15,         100,
                 "",         {"", "", "GR+/G", "", ""},
                 "10.tahoma"};
    r.placement = 2;
    return r;
}
// The rows equal those of the BUDGET texts in kTexts, which puts each caption on the budget row of
// its quarter.
const DisplayRow kQuarterCaptions[] = {
    quarter("exp0026", "1° Trimestre", 382),
    quarter("exp0027", "2° Trimestre", 316),
    quarter("exp0028", "3° Trimestre", 250),
    quarter("exp0029", "4° Trimestre", 184),
};

using Shows = BudgetForm::Shows;
constexpr const char* kYellow = "[0-0-0]/[255-255-0]";
// Budget amounts have no decimals and actual ones have two. The month fields and their subtotals
// use the same picture, so a subtotal reads like the months it adds.
constexpr const char* kBudget = "@ZE 99,999,999";
constexpr const char* kActual = "@ZE 99,999,999.99";
constexpr const char* kForty = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

// The quarter number picks three months in BudgetForm::add(); 0 stands where the row shows no
// quarter. exp0042 has quarter 3, so it adds July, August and September, and its row 248 goes with
// BUD_LUG, BUD_AGO and BUD_SET at 246. The sums are marked volatile, the texts are not.
const BudgetForm::ValueDisplay kValues[] = {
    // id, shows, quarter, row, column, height, width, picture, colour, volatile, font
    {"GRU_DESCR", Shows::GroupingDescription, 0, 426, 330, 18, 326, kForty, "B+/G", false, ""},
    {"CEN_DESCR", Shows::CostCentreDescription, 0, 470, 330, 18, 326, kForty, "B+/G", false, ""},
    {"exp0040", Shows::BudgetQuarter, 1, 380, 630, 18, 82, kBudget, kYellow, true, ""},
    {"exp0041", Shows::BudgetQuarter, 2, 314, 630, 18, 82, kBudget, kYellow, true, ""},
    {"exp0042", Shows::BudgetQuarter, 3, 248, 630, 18, 82, kBudget, kYellow, true, ""},
    {"exp0043", Shows::BudgetQuarter, 4, 182, 630, 18, 82, kBudget, kYellow, true, ""},
    {"exp0048", Shows::TypeText, 0, 448, 330, 18, 330, "@X", "GR+/G", false, ""},
    {"exp0072", Shows::ActualQuarter, 1, 358, 630, 18, 106, kActual, "GR+/G", true, ""},
    {"exp0073", Shows::ActualQuarter, 2, 292, 630, 18, 106, kActual, "GR+/G", true, ""},
    {"exp0074", Shows::ActualQuarter, 3, 226, 630, 18, 106, kActual, "GR+/G", true, ""},
    {"exp0084", Shows::ActualQuarter, 4, 160, 630, 18, 106, kActual, "GR+/G", true, ""},
};

// Usable in state "i"; insert, modify and delete for level 1 only.
const ButtonRow kButtons[] = {
    // id, caption, row, column, height, width, action, usable in, message, bitmap
    {"but0001", "|<", 20, 34, 22, 24, Does::First, "i", "Muove al primo record"},
    {"but0002", "<", 20, 66, 22, 16, Does::Previous, "i", "Muove al record precedente"},
    {"but0003", ">", 20, 90, 22, 16, Does::Next, "i", "Muove al record successivo"},
    {"but0004", ">|", 20, 114, 22, 24, Does::Last, "i", "Muove all'ultimo record"},
    {"but0005", "^Ins.", 20, 322, 22, 40, Does::Insert, "i", "Inserimento nuovo record", "", 2,
     false, &BudgetForm::level1},
    {"but0006", "^Mod.", 20, 370, 22, 40, Does::Modify, "i", "Modifica record corrente", "", 2,
     false, &BudgetForm::level1},
    {"but0007", "C^anc.", 20, 418, 22, 48, Does::Delete, "i", "Cancellazione record corrente", "",
     2, false, &BudgetForm::level1},
    {"but0008", "^Ric.", 20, 474, 22, 40, Does::KeySearch, "i", "Ricerca record su chiavi"},
    {"but0009", "O^k", 20, 538, 22, 24, "wri", "am", "Registra e chiude", "", 2, false,
     &BudgetForm::level1},
    {"but0010", "A^bbandona", 20, 570, 22, 80, "esc", "iam", "Abbandona"},
};

// Used by prompted(), so the keys and the budget months have these colours.
const std::array<const char*, 4> kYellowList = {"N/G", "", kYellow, ""};
// Used by plain(), so both totals have these colours as well as the actual months, BUD_TOT
// included.
const std::array<const char*, 4> kTextMode = {"N/G", "G+/G", "N/W*", "W+/BG"};

// A field with its prompt at its own row and column.
FieldRow prompted(const char* id, int row, int column, int width, const char* picture,
                  const char* prompt, int promptRow, int promptColumn, bool lookup = false) {
    // The prompt text serves twice, as the field's message and as its prompt. A month has its
    // prompt 22 rows above the field (BUD_GEN at 378, prompt at 400), a key has it to the left on
    // the same row. lookup is set for the two codes that are checked against a table, cost centre
    // and grouping.
    FieldRow f{id, row, column, width, picture, prompt, lookup, "", "", kYellowList};
    f.prompt = prompt;
    f.promptRow = promptRow;
    f.promptColumn = promptColumn;
    return f;
}
// A field without prompt, in the text-mode colours.
FieldRow plain(const char* id, int row, int column, int width, const char* picture,
               const char* message) {
    // An actual month has its name only as a message. The prompt of the budget month above it
    // serves both, because their columns agree: 262, 374 and 486.
    return {id, row, column, width, picture, message, false, "", "", kTextMode};
}

// In tab order: the keys, the budget months, the actual months, then both
// totals.
const FieldRow kFields[] = {
    prompted("BUD_CENCOS", 468, 178, 136, "XXXXXXXXXXXXXXX", "CENTRO DI COSTO", 468, 50, true),
    prompted("BUD_TIPO", 446, 178, 20, "!", "TIPO CONTO", 446, 90),
    prompted("BUD_GRUPPO", 424, 178, 56, "!!!!!", "RAGGRUPPAMENTO", 424, 58, true),
    prompted("BUD_ANNO", 400, 178, 35, "!!!!", "ANNO", 400, 138),
    prompted("BUD_GEN", 378, 262, 80, kBudget, "GENNAIO", 400, 262),
    prompted("BUD_FEB", 378, 374, 80, kBudget, "FEBBRAIO", 400, 374),
    prompted("BUD_MAR", 378, 486, 80, kBudget, "MARZO", 400, 486),
    prompted("BUD_APR", 312, 262, 80, kBudget, "APRILE", 334, 262),
    prompted("BUD_MAG", 312, 374, 80, kBudget, "MAGGIO", 334, 374),
    prompted("BUD_GIU", 312, 486, 80, kBudget, "GIUGNO", 334, 486),
    prompted("BUD_LUG", 246, 262, 80, kBudget, "LUGLIO", 268, 262),
    prompted("BUD_AGO", 246, 374, 80, kBudget, "AGOSTO", 268, 374),
    prompted("BUD_SET", 246, 486, 80, kBudget, "SETTEMBRE", 268, 486),
    prompted("BUD_OTT", 180, 262, 80, kBudget, "OTTOBRE", 202, 262),
    prompted("BUD_NOV", 180, 374, 80, kBudget, "NOVEMBRE", 202, 374),
    prompted("BUD_DIC", 180, 486, 80, kBudget, "DICEMBRE", 202, 486),
    plain("CON_GEN", 356, 262, 104, kActual, "GENNAIO"),
    plain("CON_FEB", 356, 374, 104, kActual, "FEBBRAIO"),
    plain("CON_MAR", 356, 486, 104, kActual, "MARZO"),
    plain("CON_APR", 290, 262, 104, kActual, "APRILE"),
    plain("CON_MAG", 290, 374, 104, kActual, "MAGGIO"),
    plain("CON_GIU", 290, 486, 104, kActual, "GIUGNO"),
    plain("CON_LUG", 224, 262, 104, kActual, "LUGLIO"),
    plain("CON_AGO", 224, 374, 104, kActual, "AGOSTO"),
    plain("CON_SET", 224, 486, 104, kActual, "SETTEMBRE"),
    plain("CON_OTT", 158, 262, 104, kActual, "OTTOBRE"),
    plain("CON_NOV", 158, 374, 104, kActual, "NOVEMBRE"),
    plain("CON_DIC", 158, 486, 104, kActual, "DICEMBRE"),
    plain("BUD_TOT", 114, 262, 80, kBudget, "TOTALE BUDGET"),
    plain("CON_TOT", 114, 630, 104, kActual, "TOTALE CONSUNTIVO"),
};

const std::vector<std::string> kHelpIds = {"0036000113", "0036000114", "0036000115", "0036000116",
                                           "0036000117", "0036000118", "0036000119", "0036000120"};

struct BUDForm final : BudgetForm {
    // Puts BUD_TOT after the actual months in bufferFields(), in step with kFields, where the two
    // totals end the tab order. The other rules keep their defaults.
    BUDForm() : BudgetForm("BUDForm", Rules{.totalAfterActuals = true}) {}

    WindowPtr create() override { return TBBRWNEW(480, 5, 600, 800, 2, Value(), 1, "BUDGET"); }

    void build(WindowObject& w) override {
        // The false asks for a menu that is not hidden, where BUDEdb passes true. This call also
        // gives the window its primary key.
        addCommonParts(w, false, kHelpIds);
        add(w, kBox);
        add(w, kTexts);
        add(w, kQuarterCaptions);
        // Takes the overload in BudgetForm, which turns each row into a display that reads this
        // object's buffers, so the sums include months typed but not yet saved.
        add(w, kValues);
        add(w, kButtons);
        add(w, kFields);
    }
};

// One object, built at the first call, serves every opening, so its members outlive a single use
// of the form. A new member needs a value set at each opening if it must not carry over.
BUDForm& module() {
    static BUDForm m;
    return m;
}

}  // namespace

bool BUDFormExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
