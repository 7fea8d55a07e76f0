// DETBRWS: the browse "Registrazioni". Every row of DETTAGLI with its
// registration key, dates, account and allocation, its debit, credit and
// balance worked out from its type, its description and amount, and the
// totals of the four amount columns. Inserts and modifies through the
// registration form, deletes through DETTAGLIDid (which takes the row's amount
// out of its budget line first).
//
// This file also holds what the two editing registration browses share: the
// edit form they open, the totals after a split, the delete, and their menu.
#include "core/deletes.h"
#include "core/shared_functions.h"
#include "platform/data/db.h"
#include "platform/data/table.h"
#include "platform/forms/browse.h"
#include "platform/forms/context.h"
#include "platform/forms/messages.h"
#include "registrations/registration_browses.h"
#include "registrations/registrations.h"

namespace corvenzia {

// ---------------------------------------------------------------------------
// Shared by the editing registration browses
// ---------------------------------------------------------------------------

namespace {

RegistrationForm& installedForm() {
    static RegistrationForm f;
    return f;
}

bool saved(const std::string& act) { return !act.empty() && textIn(act, "wri-new"); }

}  // namespace

void setRegistrationForm(RegistrationForm form) { installedForm() = std::move(form); }

namespace registration_browse {

bool EditingBrowse::editForm(const std::string& cMode, const Array& inherited) {
    ExeArgs a = editArgs(cMode, inherited);
    Table* t = hasWorkspace() ? workspace().table("DETTAGLI") : nullptr;
    const uint32_t lastBefore = t ? t->lastRec() : 0;

    const RegistrationForm& form = installedForm();
    const bool ok = form ? form(std::move(a)) : DETEdbExe(std::move(a));

    // A saved insert leaves the first row of its split current, and the browse
    // puts that row into the totals; the other rows the save appended (its
    // monthly quotas) go in here, each once, when they lie in the window's
    // record scope. Rows another workstation appended meanwhile are in the
    // table the grid shows, so counting them keeps the totals matching it.
    if (cMode == "a" && t && !t->eof() && oWin && hasTotalledColumns(*oWin) && saved(ctx().Act)) {
        const uint32_t current = t->recNo();
        if (current <= lastBefore) {
            // Confirmed, but the append was refused: the current row is the
            // browse's own, counted already, and the count the browse makes
            // after a save would add it a second time. Out with it here.
            TBDCV(oWin);
            return ok;
        }
        const uint32_t lastNow = t->lastRec();
        ScopeCursor scope(*t, oWin->rt.scope);
        for (uint32_t r = lastBefore + 1; r <= lastNow; ++r) {
            if (r == current) continue;
            t->goTo(r);
            if (scope.inScope()) TBICV(oWin);
        }
        t->goTo(current);
    }
    return ok;
}

bool EditingBrowse::deleteRow() { return DETTAGLIDid(); }

BrowseModule::StandardMenu EditingBrowse::editingMenu(std::vector<std::string> helpIds,
                                                      bool level1) {
    return {"^File",
            {"Azioni sul file della browse", "Inserimento nuova riga", "Modifica riga",
             "Cancella la riga", ""},
            std::move(helpIds),
            level1};
}

Value det(const char* field) { return FIELD("DETTAGLI", field); }

}  // namespace registration_browse

// ---------------------------------------------------------------------------
// The browse "Registrazioni"
// ---------------------------------------------------------------------------

namespace {

using registration_browse::det;

Value typeInWords() { return Value(textEq(det("DET_TIPO").text(), "R") ? "Ricavi" : "Costi"); }
Value dare() { return Value(FLAG_DARE()); }
Value avere() { return Value(FLAG_AVERE()); }
// Debit minus credit: a cost row counts positive, a revenue row negative.
Value saldo() { return Value(FLAG_DARE() - FLAG_AVERE()); }

const char* const kAmount = "@( 999,999,999.99";

// The four totals in fields, term for term the blocks above: the pass over
// every row reads DET_TIPO and DET_IMPORT straight from the row.
const FieldTerm kDebit{"DET_IMPORT", "DET_TIPO", &isDebitType};
const FieldTerm kCredit{"DET_IMPORT", "DET_TIPO", &isCreditType};
const FieldTerm kLessCredit{"DET_IMPORT", "DET_TIPO", &isCreditType, -1};
const FieldTerm kAmountTerm{"DET_IMPORT"};

const ColumnRow kColumns[] = {
    // header, width, id, value, picture, total, e11, footer, total in fields
    {"ANNO", 4, "REG_ANNO", [] { return det("REG_ANNO"); }, "!!!!"},
    {"N.", 5, "REG_NUMERO", [] { return det("REG_NUMERO"); }, "99999"},
    {"RIGA", 4, "DET_RIGA", [] { return det("DET_RIGA"); }, "!!!"},
    {"DATA REG.", 10, "REG_DATA", [] { return det("REG_DATA"); }, "99/99/9999"},
    {"COMP.", 5, "DET_ANNO", [] { return det("DET_ANNO"); }, "9999"},
    {"MESE", 4, "DET_MESE", [] { return det("DET_MESE"); }, "!!"},
    {"TIPO", 6, "exp00010017", &typeInWords, "!!!!!!"},
    {"CONTO", 10, "DET_CONTO", [] { return det("DET_CONTO"); }, "!!!!!!!!!!"},
    {"GRUPPO", 6, "DET_GRUPPO", [] { return det("DET_GRUPPO"); }, "!!!!!"},
    {"C.DI COSTO", 15, "DET_CENCOS", [] { return det("DET_CENCOS"); }, "!!!!!!!!!!!!!!!"},
    {"COMMESSA", 10, "DET_COMM", [] { return det("DET_COMM"); }, "!!!!!!!!!!"},
    {"SERV.", 5, "DET_SERV", [] { return det("DET_SERV"); }, "!!!!!"},
    {"DARE", 17, "exp00010018", &dare, kAmount, &dare, "", "", {kDebit}},
    {"AVERE", 17, "exp00010019", &avere, kAmount, &avere, "", "", {kCredit}},
    {"SALDO", 17, "exp00010020", &saldo, kAmount, &saldo, "", "", {kDebit, kLessCredit}},
    {"DESCRIZIONE", 40, "DET_DESCR", [] { return det("DET_DESCR"); }, std::string(40, 'X')},
    {"IMPORTO",
     17,
     "DET_IMPORT",
     [] { return det("DET_IMPORT"); },
     kAmount,
     [] { return det("DET_IMPORT"); },
     "DET_IMPORT",
     "",
     {kAmountTerm}},
};

struct DETBrws final : registration_browse::EditingBrowse {
    DETBrws() : EditingBrowse("DETBrws") {}

    std::vector<std::string> tables() const override { return {"DETTAGLI", "PIANO"}; }

    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "DETTAGLI"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Registrazioni", "1");
        addColumns(oWin, kColumns);
        addStandardMenu(
            w, editingMenu({"0031000098", "0031000099", "0031000100", "0031000101", "0031000109"},
                           true));
    }
};

DETBrws& module() {
    static DETBrws m;
    return m;
}

}  // namespace

bool DETBrwsExe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt, LogicalBlock bTbBrk,
                std::optional<std::string> cClose) {
    return module().Exe(nTbOrd, std::move(bTbKey), std::move(bTbFlt), std::move(bTbBrk),
                        std::move(cClose));
}

}  // namespace corvenzia
