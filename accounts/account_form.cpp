/*
 * Supplies the field rules and shared window parts of the two account forms. The form asks
 * fieldProcedure for a block by field name, and that block passes the call number to the procedure
 * of that field. Call number 1 only decides whether the field may be entered; other numbers test
 * the edit buffer. The same buffers feed the key segment and the grouping description, so both
 * follow what is being typed and not the stored record.
 */
#include "accounts/account_form.h"

#include "core/deletes.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/forms/lookups.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"

namespace corvenzia {

// Hands out pointers to this object's own buffers, so edits land directly in the members. Only
// PIA_CENCOS carries a third value, "SI".
std::vector<FormModule::BufferField> AccountForm::bufferFields() {
    return {{"CONTO", &conto},
            {"PIA_DESCR", &pia_descr},
            {"PIA_CENCOS", &pia_cencos, Value("SI")},
            {"PIA_COMM", &pia_comm},
            {"PIA_TIPO", &pia_tipo},
            {"PIA_GRUPPO", &pia_gruppo}};
}

bool AccountForm::deleteProcedure() { return PIANODid(); }

// With level1Only_ set, a level 2 user gives !(true && true), so entry is refused; with it unset
// the level is not even read.
bool AccountForm::preStep() const { return !(level1Only_ && currentUserLevel() > 1); }

bool AccountForm::siNo(const Value& buffer) {
    if (buffer.text() == "SI" || buffer.text() == "NO") return true;
    DBMSGERR("Opzioni ammesse: SI / NO");
    return false;
}

bool AccountForm::CONTO(int nPrePost) {
    bool lRet = true;
    if (nPrePost == 1) {
        lRet = preStep();
        // In state "m" the answer is false for users of every level, whatever preStep gave.
        if (cState == "m") return false;  // the code of a stored account stays
        return lRet;
    }
    lRet = requiredField(conto, "CONTO");
    // The key check runs whatever the required test gave.
    const bool free =
        WITH_AREA("PIANO", [this] { return DDPKCHK(1, TBPKEXP(oWin), Value(), cState); });
    if (!free) return false;
    return lRet;
}

bool AccountForm::PIA_DESCR(int nPrePost) {
    if (nPrePost == 1) return preStep();
    return requiredField(pia_descr, "DESCRIZIONE");
}

bool AccountForm::PIA_CENCOS(int nPrePost) {
    if (nPrePost == 1) return preStep();
    // The && stops at a failed required test, so siNo does not add its own message box.
    return requiredField(pia_cencos, "CENTRO DI COSTO") && siNo(pia_cencos);
}

bool AccountForm::PIA_COMM(int nPrePost) {
    if (nPrePost == 1) return preStep();
    return requiredField(pia_comm, "COMMESSA") && siNo(pia_comm);
}

bool AccountForm::PIA_TIPO(int nPrePost) {
    if (nPrePost == 1) return preStep();
    return accountTypeField(pia_tipo, "COSTO / RICAVO");
}

bool AccountForm::PIA_GRUPPO(int nPrePost) {
    if (nPrePost == 1) return preStep();
    if (!DBTABCHK("TAB_GRUP", bufferBlock(pia_gruppo), "0")) return false;
    // Done on leaving only, and before the required test, so it also happens when that test then
    // refuses.
    if (nPrePost == 2) TBDISREF(oWin, "PIA_GRUPPO");
    return requiredField(pia_gruppo, "RAGGRUPPAMENTO");
}

ValidBlock AccountForm::fieldProcedure(const std::string& field) {
    if (field == "CONTO") return [this](int n) { return CONTO(n); };
    if (field == "PIA_DESCR") return [this](int n) { return PIA_DESCR(n); };
    if (field == "PIA_CENCOS") return [this](int n) { return PIA_CENCOS(n); };
    if (field == "PIA_COMM") return [this](int n) { return PIA_COMM(n); };
    if (field == "PIA_TIPO") return [this](int n) { return PIA_TIPO(n); };
    // Any name not matched above ends up here, so a new field needs its own line before this one.
    return [this](int n) { return PIA_GRUPPO(n); };
}

void AccountForm::addAccountKey(WindowObject& w) {
    KeySegment code;
    code.field = "CONTO";
    code.kind = 2;
    code.getSet = bufferOf("CONTO");
    code.type = "C";
    // Matches the ten-character picture that both forms give the CONTO field.
    code.width = 10;
    code.name = "CONTO";
    addPrimaryKey(w, {code});
}

Value AccountForm::groupDescription() const {
    return DBTABGET("TAB_GRUP", pia_gruppo, "GRU_DESCR");
}

void AccountForm::addCommonParts(WindowObject& w, bool menuHidden,
                                 const std::vector<std::string>& helpIds) {
    setPlainMembers(w, "Piano dei Conti", menuHidden);
    w.W_PAGELABELS = {"Pagina N°1"};
    addStandardMenu(w, helpIds);
    addAccountKey(w);
}

}  // namespace corvenzia
