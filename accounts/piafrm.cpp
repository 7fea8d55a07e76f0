// PIAFRM: the account record form. Shows one account at a time, moves from
// record to record, searches, and inserts, modifies and deletes accounts from
// its own menu, for users of every level; its last button opens the
// chart-of-accounts browse as a list. Nothing in the program opens it.
#include "accounts/account_form.h"
#include "accounts/accounts.h"
#include "platform/data/db.h"
#include "platform/forms/event_loop.h"

namespace corvenzia {

namespace {

struct Say {
    const char* id;
    const char* text;
    int row, column, width, height;
};
const Say kSays[] = {
    {"say0014", "(R=RICAVO / S=SPESA)", 110, 210, 163, 15},
    {"say0013", "(SI / NO)", 134, 210, 73, 15},
    {"say0010", "(SI / NO)", 156, 210, 73, 15},
};

struct Field {
    const char* id;
    int row, column, width;
    const char* prompt;
    int promptRow, promptColumn;
    const char* picture;
    const char* message;
    bool lookup;
};
// In tab order; PIA_GRUPPO comes after the buttons.
const Field kFields[] = {
    {"CONTO", 198, 144, 80, "CONTO", 198, 96, "!!!!!!!!!!", "CONTO", false},
    {"PIA_DESCR", 176, 144, 320, "DESCRIZIONE", 176, 48, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
     "DESCRIZIONE", false},
    {"PIA_CENCOS", 154, 144, 25, "CENTRO DI COSTO", 154, 16, "!!", "CENTRO DI COSTO", false},
    {"PIA_COMM", 132, 144, 25, "COMMESSA", 132, 72, "!!", "COMMESSA", false},
    {"PIA_TIPO", 110, 144, 15, "COSTO / RICAVO", 110, 24, "!", "R=Ricavi / S=Spese", false},
    {"PIA_GRUPPO", 88, 144, 56, "RAGGRUPPAMENTO", 88, 24, "!!!!!", "RAGGRUPPAMENTO", true},
};

const std::vector<std::string> kHelpIds = {"0015000042", "0015000043", "0015000044",
                                           "0015000045", "0015000046", "0015000047",
                                           "0015000048", "0015000049"};

struct PIAFrm final : AccountForm {
    PIAFrm() : AccountForm("PIAFrm", false) {}

    bool recordForm() const override { return true; }

    WindowPtr create() override { return TBBRWNEW(762, 24, 318, 556, 2, Value(), 1, "PIANO"); }

    GetControl field(const Field& f) {
        GetControl g = fieldControl(f.id, f.row, f.column, f.width, f.picture, f.message, f.lookup,
                                    {"N/G", "G+/G", "N/W*", "W+/BG"});
        g.prompt = f.prompt;
        g.promptRow = f.promptRow;
        g.promptColumn = f.promptColumn;
        return g;
    }

    ButtonControl button(const char* id, const char* caption, int row, int column, int width,
                         ActionBlock action) {
        ButtonControl b;
        b.id = id;
        b.caption = caption;
        b.row = row;
        b.column = column;
        b.height = 22;
        b.width = width;
        b.colours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"};
        b.active = [this] { return textIn(cState, "i"); };
        b.action = std::move(action);
        return b;
    }

    void build(WindowObject& w) override {
        addCommonParts(w, false, kHelpIds);
        w.W_CONTROL.push_back(fieldsBox("box0009", 80, 10));
        for (const Say& s : kSays) {
            SayControl c;
            c.id = s.id;
            c.text = s.text;
            c.row = s.row;
            c.column = s.column;
            c.colours = {"N/G"};
            c.size = {s.width, s.height};
            w.W_CONTROL.push_back(c);
        }
        w.W_CONTROL.push_back(groupDescriptionControl(210, 15));
        for (int i = 0; i < 5; ++i) w.W_CONTROL.push_back(field(kFields[i]));
        w.W_CONTROL.push_back(button("but0015", "O^k", 22, 320, 24, [] { DBACT2KBD("new"); }));
        w.W_CONTROL.push_back(
            button("but0016", "A^bbandona", 22, 352, 80, [] { DBACT2KBD("esc"); }));
        w.W_CONTROL.push_back(button("but0017", "^Lista Piano dei Conti", 20, 20, 176, [] {
            PIABrwExe(Value(1), [] { return Value(); }, [] { return true; }, [] { return false; });
        }));
        w.W_CONTROL.push_back(field(kFields[5]));
    }
};

PIAFrm& module() {
    static PIAFrm m;
    return m;
}

}  // namespace

bool PIAFrmExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
