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

const TextRow kSays[] = {
    {"say0014", "(R=RICAVO / S=SPESA)", 110, 210, 15, 163},
    {"say0013", "(SI / NO)", 134, 210, 15, 73},
    {"say0010", "(SI / NO)", 156, 210, 15, 73},
};

// The fields with their prompts beside them.
FieldRow prompted(FieldRow f, const char* prompt, int promptColumn) {
    f.colours = {"N/G", "G+/G", "N/W*", "W+/BG"};
    f.prompt = prompt;
    f.promptRow = f.row;
    f.promptColumn = promptColumn;
    return f;
}
// In tab order; PIA_GRUPPO comes after the buttons.
const FieldRow kFields[] = {
    prompted({"CONTO", 198, 144, 80, "!!!!!!!!!!", "CONTO"}, "CONTO", 96),
    prompted({"PIA_DESCR", 176, 144, 320, std::string(40, 'X'), "DESCRIZIONE"}, "DESCRIZIONE", 48),
    prompted({"PIA_CENCOS", 154, 144, 25, "!!", "CENTRO DI COSTO"}, "CENTRO DI COSTO", 16),
    prompted({"PIA_COMM", 132, 144, 25, "!!", "COMMESSA"}, "COMMESSA", 72),
    prompted({"PIA_TIPO", 110, 144, 15, "!", "R=Ricavi / S=Spese"}, "COSTO / RICAVO", 24),
    prompted({"PIA_GRUPPO", 88, 144, 56, "!!!!!", "RAGGRUPPAMENTO", true}, "RAGGRUPPAMENTO", 24),
};

void listAccounts() {
    PIABrwExe(
        Value(1), [] { return Value(); }, [] { return true; }, [] { return false; });
}

const ButtonRow kButtons[] = {
    {"but0015", "O^k", 22, 320, 22, 24, "new", "i"},
    {"but0016", "A^bbandona", 22, 352, 22, 80, "esc", "i"},
    {"but0017", "^Lista Piano dei Conti", 20, 20, 22, 176, listAccounts, "i"},
};

const std::vector<std::string> kHelpIds = {"0015000042", "0015000043", "0015000044", "0015000045",
                                           "0015000046", "0015000047", "0015000048", "0015000049"};

struct PIAFrm final : AccountForm {
    PIAFrm() : AccountForm("PIAFrm", false) {}

    bool recordForm() const override { return true; }

    WindowPtr create() override { return TBBRWNEW(762, 24, 318, 556, 2, Value(), 1, "PIANO"); }

    void build(WindowObject& w) override {
        addCommonParts(w, false, kHelpIds);
        const BoxRow box[] = {fieldsBox("box0009", 80, 10)};
        const DisplayRow description[] = {groupDescriptionRow(210, 15)};
        add(w, box);
        add(w, kSays);
        add(w, description);
        add(w, std::span(kFields).first(5));
        add(w, kButtons);
        add(w, std::span(kFields).subspan(5));
    }
};

PIAFrm& module() {
    static PIAFrm m;
    return m;
}

}  // namespace

bool PIAFrmExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
