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

// The labels, then the buttons and the fields in tab order.
const DisplayRow kLabels[] = {
    label("exp0014", "Conto", 200, 20, 115),
    label("exp0015", "Descrizione", 178, 20, 115),
    label("exp0016", "Centro di costo", 156, 20, 115),
    label("exp0017", "Commessa", 134, 20, 115),
    label("exp0018", "Ricavo / Spesa", 112, 20, 115),
    label("exp0019", "Raggruppamento", 90, 20, 115),
    label("exp0020", "(SI / NO)", 134, 208, 284),
    label("exp0021", "(SI / NO)", 156, 208, 284),
    label("exp0022", "(R=RICAVO / S=SPESA)", 112, 208, 284),
};

const ButtonRow kButtons[] = {
    {"but0001", "O^K", 22, 403, 32, 68, "wri", "am", "Registra e chiude", "z_ok.bmp"},
    {"but0002", "^Abort", 22, 472, 32, 68, "esc", "am", "Abbandona senza salvare", "z_cancel.bmp"},
};

const FieldRow kFields[] = {
    // id, row, column, width, picture, message, lookup
    {"CONTO", 198, 144, 80, "!!!!!!!!!!", "CONTO"},
    {"PIA_DESCR", 176, 144, 320, std::string(40, 'X'), "DESCRIZIONE"},
    {"PIA_CENCOS", 154, 144, 25, "!!", "CENTRO DI COSTO"},
    {"PIA_COMM", 132, 144, 25, "!!", "COMMESSA"},
    {"PIA_TIPO", 110, 144, 15, "!", "R=Ricavi / S=Spese"},
    {"PIA_GRUPPO", 88, 144, 56, "!!!!!", "RAGGRUPPAMENTO", true},
};

const std::vector<std::string> kHelpIds = {"0037000127", "0037000128", "0037000129",
                                           "0037000130", "0037000131", "0037000132"};

struct PIAEdb final : AccountForm {
    PIAEdb() : AccountForm("PIAEdb", true) {}

    WindowPtr create() override { return TBBRWNEW(762, 32, 318, 552, 2, Value(), 1, "PIANO"); }

    void build(WindowObject& w) override {
        addCommonParts(w, true, kHelpIds);
        const BoxRow box[] = {fieldsBox("box0010", 82, 6)};
        const DisplayRow description[] = {groupDescriptionRow(208, 18)};
        add(w, box);
        add(w, description);
        add(w, kLabels);
        add(w, kButtons);
        add(w, kFields);
    }
};

PIAEdb& module() {
    static PIAEdb m;
    return m;
}

}  // namespace

bool PIAEdbExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
