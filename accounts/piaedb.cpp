// PIAEDB: the account edit form. The chart-of-accounts browse opens it to add
// an account ("a") or to modify the current one ("m"); it runs one edit cycle
// on the browse's open PIANO and closes. Its fields are reserved to level-1
// users, and the account code cannot change while modifying.
#include "accounts/account_form.h"
#include "accounts/accounts.h"
#include "platform/data/db.h"
#include "platform/forms/event_loop.h"

namespace corvenzia {

namespace {

// The label displays: a constant text through the picture "@!".
struct Label {
    const char* id;
    const char* text;
    int row, column, width;
};
const Label kLabels[] = {
    {"exp0014", "Conto", 200, 20, 115},
    {"exp0015", "Descrizione", 178, 20, 115},
    {"exp0016", "Centro di costo", 156, 20, 115},
    {"exp0017", "Commessa", 134, 20, 115},
    {"exp0018", "Ricavo / Spesa", 112, 20, 115},
    {"exp0019", "Raggruppamento", 90, 20, 115},
    {"exp0020", "(SI / NO)", 134, 208, 284},
    {"exp0021", "(SI / NO)", 156, 208, 284},
    {"exp0022", "(R=RICAVO / S=SPESA)", 112, 208, 284},
};

struct Button {
    const char* id;
    const char* caption;
    int row, column, height, width;
    const char* code;  // queued by the button
    const char* message;
    const char* bitmap;
};
const Button kButtons[] = {
    {"but0001", "O^K", 22, 403, 32, 68, "wri", "Registra e chiude", "z_ok.bmp"},
    {"but0002", "^Abort", 22, 472, 32, 68, "esc", "Abbandona senza salvare", "z_cancel.bmp"},
};

struct Field {
    const char* id;
    int row, width;
    const char* picture;
    const char* message;
    bool lookup;
};
const Field kFields[] = {
    {"CONTO", 198, 80, "!!!!!!!!!!", "CONTO", false},
    {"PIA_DESCR", 176, 320, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "DESCRIZIONE", false},
    {"PIA_CENCOS", 154, 25, "!!", "CENTRO DI COSTO", false},
    {"PIA_COMM", 132, 25, "!!", "COMMESSA", false},
    {"PIA_TIPO", 110, 15, "!", "R=Ricavi / S=Spese", false},
    {"PIA_GRUPPO", 88, 56, "!!!!!", "RAGGRUPPAMENTO", true},
};

const std::vector<std::string> kHelpIds = {"0037000127", "0037000128", "0037000129",
                                           "0037000130", "0037000131", "0037000132"};

struct PIAEdb final : AccountForm {
    PIAEdb() : AccountForm("PIAEdb", true) {}

    WindowPtr create() override { return TBBRWNEW(762, 32, 318, 552, 2, Value(), 1, "PIANO"); }

    void build(WindowObject& w) override {
        addCommonParts(w, true, kHelpIds);
        w.W_CONTROL.push_back(fieldsBox("box0010", 82, 6));
        w.W_CONTROL.push_back(groupDescriptionControl(208, 18));

        for (const Label& l : kLabels) {
            ExpControl c;
            c.id = l.id;
            const std::string text = l.text;
            c.value = [text] { return Value(text); };
            c.row = l.row;
            c.column = l.column;
            c.height = 18;
            c.width = l.width;
            c.picture = "@!";
            c.colours = {"", "", "GR+/G", "", ""};
            c.font = "8";
            c.placement = kNoPlacement;
            w.W_CONTROL.push_back(c);
        }
        for (const Button& b : kButtons)
            w.W_CONTROL.push_back(queueButton(b.id, b.caption, b.row, b.column, b.height, b.width,
                                              b.code, b.message, b.bitmap));
        for (const Field& f : kFields)
            w.W_CONTROL.push_back(fieldControl(f.id, f.row, 144, f.width, f.picture, f.message,
                                               f.lookup, {"N/G", "", "[0-0-0]/[255-255-0]", ""}));
    }
};

PIAEdb& module() {
    static PIAEdb m;
    return m;
}

}  // namespace

bool PIAEdbExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
