// BUDFRM: the budget form by month and quarter. The budget browse opens it to
// add a line ("a") or to modify the current one ("m"); it makes one edit and
// closes. The line is laid out as four quarter bands, the budget row above
// the actual row, each row with its subtotal, and the two yearly totals below.
#include "budgets/budget_form.h"
#include "budgets/budgets.h"
#include "platform/data/db.h"
#include "platform/forms/event_loop.h"

namespace corvenzia {

namespace {

constexpr int kUnset = kNoPlacement;

// The "+" and "=" between the months of a row and its subtotal.
struct Sign {
    const char* id;
    const char* text;
    int row, column;
};
const Sign kSigns[] = {
    {"say0110", "+", 136, 303}, {"say0111", "+", 136, 439}, {"say0102", "=", 136, 578},
    {"say0109", "+", 158, 303}, {"say0112", "+", 158, 439}, {"say0101", "=", 158, 578},
    {"say0108", "+", 202, 303}, {"say0113", "+", 202, 439}, {"say0100", "=", 202, 578},
    {"say0107", "+", 224, 303}, {"say0114", "+", 224, 439}, {"say0099", "=", 224, 578},
    {"say0106", "+", 268, 303}, {"say0115", "+", 268, 439}, {"say0098", "=", 268, 578},
    {"say0105", "+", 290, 303}, {"say0116", "+", 290, 439}, {"say0097", "=", 290, 578},
    {"say0104", "+", 334, 303}, {"say0117", "+", 334, 439}, {"say0096", "=", 334, 578},
    {"say0103", "+", 356, 303}, {"say0118", "+", 356, 439}, {"say0095", "=", 356, 578},
};

struct Caption {
    const char* id;
    const char* text;
    int row, column, height, width;
};
const Caption kQuarterCaptions[] = {
    {"exp0026", "1° Trimestre", 378, 52, 18, 90},
    {"exp0027", "2° Trimestre", 312, 52, 18, 90},
    {"exp0028", "3° Trimestre", 246, 52, 18, 90},
    {"exp0029", "4° Trimestre", 180, 52, 18, 90},
};
const Caption kCaptions[] = {
    {"exp0119", "Budget", 356, 88, 18, 90},
    {"exp0120", "Budget", 290, 88, 18, 90},
    {"exp0121", "Budget", 224, 88, 18, 90},
    {"exp0122", "Budget", 158, 88, 18, 90},
    {"exp0123", "Consuntivo", 334, 88, 18, 90},
    {"exp0124", "Consuntivo", 268, 88, 18, 90},
    {"exp0125", "Consuntivo", 202, 88, 18, 90},
    {"exp0126", "Consuntivo", 132, 88, 22, 90},
    {"exp0127", "Raggruppamento", 436, 52, 18, 128},
    {"exp0128", "Tipo", 458, 52, 18, 128},
    {"exp0129", "Centro di costo", 480, 52, 18, 128},
    {"exp0130", "TOTALE BUDGET", 92, 52, 18, 120},
    {"exp0131", "TOTALE CONSUNTIVO", 92, 449, 18, 144},
    {"exp0132", "GENNAIO", 378, 188, 18, 90},
    {"exp0133", "FEBBRAIO", 378, 325, 18, 90},
    {"exp0134", "MARZO", 378, 461, 18, 90},
    {"exp0135", "GIUGNO", 312, 461, 18, 90},
    {"exp0136", "SETTEMBRE", 246, 461, 18, 90},
    {"exp0137", "DICEMBRE", 180, 461, 18, 90},
    {"exp0138", "NOVEMBRE", 180, 325, 18, 90},
    {"exp0139", "AGOSTO", 246, 325, 18, 90},
    {"exp0140", "MAGGIO", 312, 325, 18, 90},
    {"exp0141", "APRILE", 312, 188, 18, 90},
    {"exp0142", "LUGLIO", 246, 188, 18, 90},
    {"exp0143", "OTTOBRE", 180, 188, 18, 90},
    {"exp0144", "SUBTOTALE", 378, 600, 18, 82},
    {"exp0145", "SUBTOTALE", 312, 600, 18, 82},
    {"exp0146", "SUBTOTALE", 246, 600, 18, 82},
    {"exp0147", "SUBTOTALE", 180, 600, 18, 82},
};

using Shows = BudgetForm::Shows;
constexpr const char* kYellow = "[0-0-0]/[255-255-0]";
constexpr const char* kGreen = "[0-0-0]/[0-255-0]";
constexpr const char* kBudgetPicture = "@ZE 99,999,999";
constexpr const char* kActualPicture = "@ZE 99,999,999.99";
const std::string kForty(40, 'X');

const BudgetForm::ValueDisplay kValueDisplays[] = {
    {"GRU_DESCR", Shows::GroupingDescription, 0, 437, 340, 15, 326, kForty.c_str(), "B+/G", false,
     "10.TAHOMA", kUnset},
    {"CEN_DESCR", Shows::CostCentreDescription, 0, 480, 340, 15, 326, kForty.c_str(), "B+/G", false,
     "10.TAHOMA", kUnset},
    {"exp0040", Shows::BudgetQuarter, 1, 356, 600, 18, 82, kBudgetPicture, kYellow, true,
     "10.TAHOMA", kUnset},
    {"exp0041", Shows::BudgetQuarter, 2, 290, 600, 18, 82, kBudgetPicture, kYellow, true,
     "10.TAHOMA", kUnset},
    {"exp0042", Shows::BudgetQuarter, 3, 224, 600, 18, 82, kBudgetPicture, kYellow, true,
     "10.TAHOMA", kUnset},
    {"exp0043", Shows::BudgetQuarter, 4, 158, 600, 18, 82, kBudgetPicture, kYellow, true,
     "10.TAHOMA", kUnset},
    {"exp0048", Shows::TypeText, 0, 458, 340, 15, 310, "@X", "B+/G", false, "10.TAHOMA", kUnset},
    {"exp0072", Shows::ActualQuarter, 1, 334, 600, 18, 106, kActualPicture, kGreen, true,
     "10.TAHOMA", kUnset},
    {"exp0073", Shows::ActualQuarter, 2, 268, 600, 18, 106, kActualPicture, kGreen, true,
     "10.TAHOMA", kUnset},
    {"exp0074", Shows::ActualQuarter, 3, 202, 600, 18, 106, kActualPicture, kGreen, true,
     "10.TAHOMA", kUnset},
    {"exp0084", Shows::ActualQuarter, 4, 136, 600, 18, 106, kActualPicture, kGreen, true,
     "10.TAHOMA", kUnset},
};

// The record buttons stand on the form and are never usable here.
struct Button {
    const char* id;
    const char* caption;
    int row, column, height, width;
    const char* message;
};
const Button kRecordButtons[] = {
    {"but0001", "|<", 8, 66, 22, 24, "Muove al primo record"},
    {"but0002", "<", 8, 98, 22, 16, "Muove al record precedente"},
    {"but0003", ">", 8, 122, 22, 16, "Muove al record successivo"},
    {"but0004", ">|", 8, 146, 22, 24, "Muove all'ultimo record"},
    {"but0005", "^Ins.", 8, 258, 22, 40, "Inserimento nuovo record"},
    {"but0006", "^Mod.", 8, 306, 22, 40, "Modifica record corrente"},
    {"but0007", "C^anc.", 8, 354, 22, 48, "Cancellazione record corrente"},
    {"but0008", "^Ric.", 8, 410, 22, 40, "Ricerca record su chiavi"},
};

struct Field {
    const char* field;
    int row, column, width;
    const char* picture;
    const char* message;
    bool lookup;
    const char* colour;
};
// In tab order: the keys, the twelve budget months, their total, the twelve
// actual months, their total.
const Field kFields[] = {
    {"BUD_CENCOS", 478, 188, 136, "XXXXXXXXXXXXXXX", "CENTRO DI COSTO", true, kYellow},
    {"BUD_TIPO", 456, 188, 14, "!", "TIPO CONTO", false, kYellow},
    {"BUD_GRUPPO", 434, 188, 56, "!!!!!", "RAGGRUPPAMENTO", true, kYellow},
    {"BUD_ANNO", 410, 188, 35, "!!!!", "ANNO", false, kYellow},
    {"BUD_GEN", 354, 188, 80, kBudgetPicture, "GENNAIO", false, kYellow},
    {"BUD_FEB", 354, 325, 80, kBudgetPicture, "FEBBRAIO", false, kYellow},
    {"BUD_MAR", 354, 461, 80, kBudgetPicture, "MARZO", false, kYellow},
    {"BUD_APR", 288, 188, 80, kBudgetPicture, "APRILE", false, kYellow},
    {"BUD_MAG", 288, 325, 80, kBudgetPicture, "MAGGIO", false, kYellow},
    {"BUD_GIU", 288, 461, 80, kBudgetPicture, "GIUGNO", false, kYellow},
    {"BUD_LUG", 222, 188, 80, kBudgetPicture, "LUGLIO", false, kYellow},
    {"BUD_AGO", 222, 325, 80, kBudgetPicture, "AGOSTO", false, kYellow},
    {"BUD_SET", 222, 461, 80, kBudgetPicture, "SETTEMBRE", false, kYellow},
    {"BUD_OTT", 156, 188, 80, kBudgetPicture, "OTTOBRE", false, kYellow},
    {"BUD_NOV", 156, 325, 80, kBudgetPicture, "NOVEMBRE", false, kYellow},
    {"BUD_DIC", 156, 461, 80, kBudgetPicture, "DICEMBRE", false, kYellow},
    {"BUD_TOT", 90, 188, 80, kBudgetPicture, "TOTALE BUDGET", false, kYellow},
    {"CON_GEN", 332, 188, 104, kActualPicture, "GENNAIO", false, kGreen},
    {"CON_FEB", 332, 325, 104, kActualPicture, "FEBBRAIO", false, kGreen},
    {"CON_MAR", 332, 461, 104, kActualPicture, "MARZO", false, kGreen},
    {"CON_APR", 266, 188, 104, kActualPicture, "APRILE", false, kGreen},
    {"CON_MAG", 266, 325, 104, kActualPicture, "MAGGIO", false, kGreen},
    {"CON_GIU", 266, 461, 104, kActualPicture, "GIUGNO", false, kGreen},
    {"CON_LUG", 200, 188, 104, kActualPicture, "LUGLIO", false, kGreen},
    {"CON_AGO", 200, 325, 104, kActualPicture, "AGOSTO", false, kGreen},
    {"CON_SET", 200, 461, 104, kActualPicture, "SETTEMBRE", false, kGreen},
    {"CON_OTT", 134, 188, 104, kActualPicture, "OTTOBRE", false, kGreen},
    {"CON_NOV", 134, 325, 104, kActualPicture, "NOVEMBRE", false, kGreen},
    {"CON_DIC", 134, 461, 104, kActualPicture, "DICEMBRE", false, kGreen},
    {"CON_TOT", 90, 600, 104, kActualPicture, "TOTALE CONSUNTIVO", false, kGreen},
};

const std::vector<std::string> kHelpIds = {"0048000153", "0048000154", "0048000155",
                                           "0048000156", "0048000157", "0048000158",
                                           "0048000159", "0048000160"};

struct BUDFrm final : BudgetForm {
    BUDFrm() : BudgetForm("BUDFrm", Rules{}) {}

    WindowPtr create() override { return TBBRWNEW(480, 5, 600, 800, 2, Value(), 1, "BUDGET"); }

    void build(WindowObject& w) override {
        addMembers(w, false);
        addMenu(w, kHelpIds);
        addKey(w);

        BoxControl box;
        box.id = "box0033";
        box.style = 1;
        box.row = 70;
        box.column = 10;
        box.height = 446;
        box.width = 740;
        box.colours = {"W+/G", "B+/G", "N/G"};
        w.W_CONTROL.push_back(box);
        for (const Sign& s : kSigns)
            w.W_CONTROL.push_back(fixedText(s.id, s.text, s.row, s.column, 10, 18, kUnset));
        auto captionOf = [](const Caption& c) {
            return caption(c.id, c.text, c.row, c.column, c.height, c.width, "", "10.tahoma",
                           kUnset);
        };
        for (const Caption& c : kQuarterCaptions) w.W_CONTROL.push_back(captionOf(c));
        for (const ValueDisplay& d : kValueDisplays) w.W_CONTROL.push_back(valueDisplay(d));
        for (const Caption& c : kCaptions) w.W_CONTROL.push_back(captionOf(c));
        w.W_CONTROL.push_back(caption("exp0148", "Anno", 410, 52, 18, 128, "XXXX", "10.TAHOMA",
                                      kUnset));
        for (int i = 0; i < 8; ++i) {
            const Button& b = kRecordButtons[i];
            w.W_CONTROL.push_back(button(b.id, b.caption, b.row, b.column, b.height, b.width,
                                         alwaysFalse(), recordAction(i), b.message, 0, ""));
        }
        w.W_CONTROL.push_back(button(
            "but0009", "O^k", 10, 554, 32, 62, [this] { return textIn(cState, "am"); },
            [] { DBACT2KBD("wri"); }, "Registra e chiude", 2, "z_ok.bmp"));
        w.W_CONTROL.push_back(button(
            "but0010", "A^bort", 10, 620, 32, 62, [this] { return textIn(cState, "iam"); },
            [] { DBACT2KBD("esc"); }, "Abbandona", 2, "z_cancel.bmp"));
        for (const Field& f : kFields)
            w.W_CONTROL.push_back(fieldControl(f.field, f.row, f.column, f.width, 22, f.picture,
                                               f.message, f.lookup, {"N/G", "", f.colour, ""},
                                               "10.TAHOMA"));
    }
};

BUDFrm& module() {
    static BUDFrm m;
    return m;
}

}  // namespace

bool BUDFrmExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
