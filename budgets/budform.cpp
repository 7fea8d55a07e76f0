// BUDFORM: the earlier budget form. Opened by name in state "i" it shows the
// current budget line and stays open: its menu and record buttons move from
// line to line, search, and insert, modify and delete lines, until Esc.
// Opened in "a" or "m" it makes one edit and closes, as the budget form does.
#include "budgets/budget_form.h"
#include "budgets/budgets.h"
#include "platform/data/db.h"
#include "platform/forms/event_loop.h"

namespace corvenzia {

namespace {

constexpr int kUnset = kNoPlacement;

struct Text {
    const char* id;
    const char* text;
    int row, column, width, height, placement;
};
const Text kTexts[] = {
    {"say0044", "TOTALE BUDGET", 120, 160, 98, 15, kUnset},
    {"say0086", "TOTALE CONSUNTIVO", 120, 486, 139, 15, 2},
    {"say0069", "CONSUNTIVO", 162, 180, 77, 18, kUnset},
    {"say0068", "BUDGET", 184, 180, 77, 18, kUnset},
    {"say0039", "SUBTOTALE", 204, 646, 73, 18, kUnset},
    {"say0067", "CONSUNTIVO", 228, 180, 77, 18, kUnset},
    {"say0066", "BUDGET", 250, 180, 77, 18, kUnset},
    {"say0038", "SUBTOTALE", 270, 646, 73, 18, kUnset},
    {"say0065", "CONSUNTIVO", 294, 180, 77, 18, kUnset},
    {"say0064", "BUDGET", 316, 180, 77, 18, kUnset},
    {"say0037", "SUBTOTALE", 336, 646, 73, 18, kUnset},
    {"say0063", "CONSUNTIVO", 360, 180, 77, 15, kUnset},
    {"say0062", "BUDGET", 382, 180, 77, 15, kUnset},
    {"say0036", "SUBTOTALE", 402, 646, 73, 18, kUnset},
};

struct Caption {
    const char* id;
    const char* text;
    int row;
};
const Caption kQuarterCaptions[] = {
    {"exp0026", "1° Trimestre", 382},
    {"exp0027", "2° Trimestre", 316},
    {"exp0028", "3° Trimestre", 250},
    {"exp0029", "4° Trimestre", 184},
};

using Shows = BudgetForm::Shows;
constexpr const char* kYellow = "[0-0-0]/[255-255-0]";
constexpr const char* kBudgetPicture = "@ZE 99,999,999";
constexpr const char* kActualPicture = "@ZE 99,999,999.99";
const std::string kForty(40, 'X');

const BudgetForm::ValueDisplay kValueDisplays[] = {
    {"GRU_DESCR", Shows::GroupingDescription, 0, 426, 330, 18, 326, kForty.c_str(), "B+/G", false,
     "", kUnset},
    {"CEN_DESCR", Shows::CostCentreDescription, 0, 470, 330, 18, 326, kForty.c_str(), "B+/G",
     false, "", kUnset},
    {"exp0040", Shows::BudgetQuarter, 1, 380, 630, 18, 82, kBudgetPicture, kYellow, true, "",
     kUnset},
    {"exp0041", Shows::BudgetQuarter, 2, 314, 630, 18, 82, kBudgetPicture, kYellow, true, "",
     kUnset},
    {"exp0042", Shows::BudgetQuarter, 3, 248, 630, 18, 82, kBudgetPicture, kYellow, true, "",
     kUnset},
    {"exp0043", Shows::BudgetQuarter, 4, 182, 630, 18, 82, kBudgetPicture, kYellow, true, "",
     kUnset},
    {"exp0048", Shows::TypeText, 0, 448, 330, 18, 330, "@X", "GR+/G", false, "", kUnset},
    {"exp0072", Shows::ActualQuarter, 1, 358, 630, 18, 106, kActualPicture, "GR+/G", true, "",
     kUnset},
    {"exp0073", Shows::ActualQuarter, 2, 292, 630, 18, 106, kActualPicture, "GR+/G", true, "",
     kUnset},
    {"exp0074", Shows::ActualQuarter, 3, 226, 630, 18, 106, kActualPicture, "GR+/G", true, "",
     kUnset},
    {"exp0084", Shows::ActualQuarter, 4, 160, 630, 18, 106, kActualPicture, "GR+/G", true, "",
     kUnset},
};

struct Button {
    const char* id;
    const char* caption;
    int column, width;
    const char* message;
};
const Button kRecordButtons[] = {
    {"but0001", "|<", 34, 24, "Muove al primo record"},
    {"but0002", "<", 66, 16, "Muove al record precedente"},
    {"but0003", ">", 90, 16, "Muove al record successivo"},
    {"but0004", ">|", 114, 24, "Muove all'ultimo record"},
    {"but0005", "^Ins.", 322, 40, "Inserimento nuovo record"},
    {"but0006", "^Mod.", 370, 40, "Modifica record corrente"},
    {"but0007", "C^anc.", 418, 48, "Cancellazione record corrente"},
    {"but0008", "^Ric.", 474, 40, "Ricerca record su chiavi"},
};

enum class Colours { Yellow, TextMode };
struct Field {
    const char* field;
    int row, column;
    const char* prompt;  // shown at promptRow, promptColumn; nullptr for none
    int promptRow, promptColumn;
    const char* picture;
    const char* message;
    Colours colours;
    bool lookup;
    int width;
};
// In tab order: the keys, the budget months, the actual months, then both
// totals.
const Field kFields[] = {
    {"BUD_CENCOS", 468, 178, "CENTRO DI COSTO", 468, 50, "XXXXXXXXXXXXXXX", "CENTRO DI COSTO",
     Colours::Yellow, true, 136},
    {"BUD_TIPO", 446, 178, "TIPO CONTO", 446, 90, "!", "TIPO CONTO", Colours::Yellow, false, 20},
    {"BUD_GRUPPO", 424, 178, "RAGGRUPPAMENTO", 424, 58, "!!!!!", "RAGGRUPPAMENTO",
     Colours::Yellow, true, 56},
    {"BUD_ANNO", 400, 178, "ANNO", 400, 138, "!!!!", "ANNO", Colours::Yellow, false, 35},
    {"BUD_GEN", 378, 262, "GENNAIO", 400, 262, kBudgetPicture, "GENNAIO", Colours::Yellow, false, 80},
    {"BUD_FEB", 378, 374, "FEBBRAIO", 400, 374, kBudgetPicture, "FEBBRAIO", Colours::Yellow, false, 80},
    {"BUD_MAR", 378, 486, "MARZO", 400, 486, kBudgetPicture, "MARZO", Colours::Yellow, false, 80},
    {"BUD_APR", 312, 262, "APRILE", 334, 262, kBudgetPicture, "APRILE", Colours::Yellow, false, 80},
    {"BUD_MAG", 312, 374, "MAGGIO", 334, 374, kBudgetPicture, "MAGGIO", Colours::Yellow, false, 80},
    {"BUD_GIU", 312, 486, "GIUGNO", 334, 486, kBudgetPicture, "GIUGNO", Colours::Yellow, false, 80},
    {"BUD_LUG", 246, 262, "LUGLIO", 268, 262, kBudgetPicture, "LUGLIO", Colours::Yellow, false, 80},
    {"BUD_AGO", 246, 374, "AGOSTO", 268, 374, kBudgetPicture, "AGOSTO", Colours::Yellow, false, 80},
    {"BUD_SET", 246, 486, "SETTEMBRE", 268, 486, kBudgetPicture, "SETTEMBRE", Colours::Yellow,
     false, 80},
    {"BUD_OTT", 180, 262, "OTTOBRE", 202, 262, kBudgetPicture, "OTTOBRE", Colours::Yellow, false, 80},
    {"BUD_NOV", 180, 374, "NOVEMBRE", 202, 374, kBudgetPicture, "NOVEMBRE", Colours::Yellow, false,
     80},
    {"BUD_DIC", 180, 486, "DICEMBRE", 202, 486, kBudgetPicture, "DICEMBRE", Colours::Yellow, false,
     80},
    {"CON_GEN", 356, 262, nullptr, 0, 0, kActualPicture, "GENNAIO", Colours::TextMode, false, 104},
    {"CON_FEB", 356, 374, nullptr, 0, 0, kActualPicture, "FEBBRAIO", Colours::TextMode, false, 104},
    {"CON_MAR", 356, 486, nullptr, 0, 0, kActualPicture, "MARZO", Colours::TextMode, false, 104},
    {"CON_APR", 290, 262, nullptr, 0, 0, kActualPicture, "APRILE", Colours::TextMode, false, 104},
    {"CON_MAG", 290, 374, nullptr, 0, 0, kActualPicture, "MAGGIO", Colours::TextMode, false, 104},
    {"CON_GIU", 290, 486, nullptr, 0, 0, kActualPicture, "GIUGNO", Colours::TextMode, false, 104},
    {"CON_LUG", 224, 262, nullptr, 0, 0, kActualPicture, "LUGLIO", Colours::TextMode, false, 104},
    {"CON_AGO", 224, 374, nullptr, 0, 0, kActualPicture, "AGOSTO", Colours::TextMode, false, 104},
    {"CON_SET", 224, 486, nullptr, 0, 0, kActualPicture, "SETTEMBRE", Colours::TextMode, false, 104},
    {"CON_OTT", 158, 262, nullptr, 0, 0, kActualPicture, "OTTOBRE", Colours::TextMode, false, 104},
    {"CON_NOV", 158, 374, nullptr, 0, 0, kActualPicture, "NOVEMBRE", Colours::TextMode, false, 104},
    {"CON_DIC", 158, 486, nullptr, 0, 0, kActualPicture, "DICEMBRE", Colours::TextMode, false, 104},
    {"BUD_TOT", 114, 262, nullptr, 0, 0, kBudgetPicture, "TOTALE BUDGET", Colours::TextMode, false,
     80},
    {"CON_TOT", 114, 630, nullptr, 0, 0, kActualPicture, "TOTALE CONSUNTIVO", Colours::TextMode,
     false, 104},
};

const std::vector<std::string> kHelpIds = {"0036000113", "0036000114", "0036000115",
                                           "0036000116", "0036000117", "0036000118",
                                           "0036000119", "0036000120"};

struct BUDForm final : BudgetForm {
    BUDForm() : BudgetForm("BUDForm", Rules{.totalAfterActuals = true}) {}

    WindowPtr create() override { return TBBRWNEW(480, 5, 600, 800, 2, Value(), 1, "BUDGET"); }

    void build(WindowObject& w) override {
        addMembers(w, false);
        addMenu(w, kHelpIds);
        addKey(w);

        BoxControl box;
        box.id = "box0033";
        box.style = 1;
        box.row = 90;
        box.column = 20;
        box.height = 426;
        box.width = 730;
        box.colours = {"W+/G", "B+/G", "N/G"};
        w.W_CONTROL.push_back(box);
        for (const Text& t : kTexts)
            w.W_CONTROL.push_back(
                fixedText(t.id, t.text, t.row, t.column, t.width, t.height, t.placement));
        for (const Caption& c : kQuarterCaptions)
            w.W_CONTROL.push_back(caption(c.id, c.text, c.row, 66, 15, 100, "", "10.tahoma", 2));
        for (const ValueDisplay& d : kValueDisplays) w.W_CONTROL.push_back(valueDisplay(d));
        for (int i = 0; i < 8; ++i) {
            const Button& b = kRecordButtons[i];
            // Insert, modify and delete keep the level-1 rule of the menu.
            LogicalBlock when = i >= 4 && i <= 6 ? LogicalBlock([this] { return idleAndLevel1(); })
                                                 : LogicalBlock([this] { return cState == "i"; });
            w.W_CONTROL.push_back(button(b.id, b.caption, 20, b.column, 22, b.width,
                                         std::move(when), recordAction(i), b.message, 0, ""));
        }
        w.W_CONTROL.push_back(button(
            "but0009", "O^k", 20, 538, 22, 24, [this] { return textIn(cState, "am"); },
            [] { DBACT2KBD("wri"); }, "Registra e chiude", 0, ""));
        w.W_CONTROL.push_back(button(
            "but0010", "A^bbandona", 20, 570, 22, 80, [this] { return textIn(cState, "iam"); },
            [] { DBACT2KBD("esc"); }, "Abbandona", 0, ""));
        for (const Field& f : kFields) {
            GetControl g = fieldControl(
                f.field, f.row, f.column, f.width, 22, f.picture, f.message, f.lookup,
                f.colours == Colours::Yellow
                    ? std::vector<std::string>{"N/G", "", kYellow, ""}
                    : std::vector<std::string>{"N/G", "G+/G", "N/W*", "W+/BG"},
                "");
            if (f.prompt) {
                g.prompt = f.prompt;
                g.promptRow = f.promptRow;
                g.promptColumn = f.promptColumn;
            }
            w.W_CONTROL.push_back(std::move(g));
        }
    }
};

BUDForm& module() {
    static BUDForm m;
    return m;
}

}  // namespace

bool BUDFormExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
