// DETEDB: the registration form "Registrazione". The registration browses open
// it to add a row ("a") or to modify their current row ("m"); it runs one edit
// cycle on the browse's open DETTAGLI and closes. A new row is numbered within
// its registration, split into monthly quotas when asked, and every row the
// save writes is posted into the actuals of its budget line; a modification
// takes the stored amount out of its line first (registration_save.h).
//
// The fields are reserved to level-1 users; for everybody else the form is a
// view that writes nothing.
#include <string>
#include <vector>

#include "core/deletes.h"
#include "core/posting.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/table.h"
#include "platform/forms/context.h"
#include "platform/forms/data_entry.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/lookups.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "registrations/registration_save.h"
#include "registrations/registrations.h"

namespace corvenzia {

namespace {

// ---------------------------------------------------------------------------
// The window, as tables read top to bottom.
// ---------------------------------------------------------------------------

const BoxRow kBoxes[] = {
    {"box0014", 60, 50, 300, 600},    // account .. first quota date
    {"box0047", 370, 50, 120, 272},   // year, number, row, registration date
    {"box0045", 370, 342, 120, 308},  // competence month and year
    {"box0048", 420, 351, 44, 290},   // the heading "COMPETENZA"
};

// "IMPORTO " and the character 213 of code page 858, the euro sign.
DisplayRow amountLabel() {
    DisplayRow d = label("exp0029", "", 188, 62, 120);
    d.value = [] { return Value("IMPORTO " + cp858ToUtf8(std::string(1, '\xD5'))); };
    return d;
}

// The heading of the competence box.
DisplayRow heading() {
    DisplayRow d = label("exp0046", "COMPETENZA", 428, 348, 296, "12.Tahoma Bold");
    d.colours = {"", "", "[10]/", "", ""};
    d.placement = 1;
    return d;
}

// The edited fields in tab order, the order of the DETTAGLI fields. The
// numbers and dates show through their edit picture, so the amount reads as
// it is typed ("1.234,56").
const FieldRow kFields[] = {
    // id, row, column, width, picture, message, lookup, display picture, font
    {"REG_ANNO", 448, 208, 35, "!!!!", "ANNO", false, "", "8"},
    {"REG_NUMERO", 426, 208, 44, "99999", "PROGRESSIVO", false, "@0 99999", "8"},
    {"DET_RIGA", 404, 208, 26, "!!!", "NUMERO RIGA", false, "", "8"},
    {"REG_DATA", 382, 208, 80, "99/99/9999", "DATA REGISTRAZIONE", false, "99/99/9999", "8"},
    {"DET_MESE", 382, 408, 25, "!!", "MESE", false, "", "8"},
    {"DET_ANNO", 382, 585, 35, "9999", "ANNO", false, "", "8"},
    {"DET_CONTO", 318, 206, 96, "!!!!!!!!!!", "CONTO", true, "", "8"},
    {"DET_TIPO", 296, 206, 14, "!", "TIPO CONTO", false, "", "8"},
    {"DET_GRUPPO", 274, 206, 56, "!!!!!", "RAGGRUPPAMENTO", true, "", "8"},
    {"DET_CENCOS", 252, 206, 136, "!!!!!!!!!!!!!!!", "CENTRO DI COSTO", true, "", "8"},
    {"DET_COMM", 230, 206, 96, "!!!!!!!!!!", "COMMESSA", true, "", "8"},
    {"DET_SERV", 208, 206, 56, "!!!!!", "SERVIZIO", true, "", "8"},
    {"DET_IMPORT", 186, 206, 112, "@ZE 999,999,999.99", "IMPORTO", false, "@ZE 999,999,999.99",
     "8"},
    {"DET_DESCR", 164, 206, 320, std::string(40, 'X'), "DESCRIZIONE", false, "", "8"},
    {"DET_QUOTE", 142, 206, 25, "@ZE 99", "QUOTE MENSILI", false, "@ZE 99", "8"},
    {"DET_DAT_Q", 120, 206, 80, "99/99/9999", "DATA INIZIO QUOTE", false, "99/99/9999", "8"},
};

const ButtonRow kButtons[] = {
    {"but0018", "O^k", 20, 606, 32, 61, "new", "am", "", "z_ok.bmp"},
    {"but0019", "A^bort", 20, 670, 32, 61, "esc", "am", "", "z_cancel.bmp"},
};

// The hidden local menu: the standard form menu with these help ids.
const std::vector<std::string> kHelpIds = {"0013000026", "0013000027", "0013000028",
                                           "0013000029", "0013000030", "0013000031"};

// ---------------------------------------------------------------------------
// The module
// ---------------------------------------------------------------------------

struct DETEdb final : FormModule, RegistrationBuffers {
    DETEdb() : FormModule("DETEdb") {}

    SplitWork split;  // I, QUOTA, STO_MESE, C_RIGA, C_MESE, C_ANNO

    // --- window template ----------------------------------------------------
    std::string formTable() const override { return "DETTAGLI"; }
    std::vector<std::string> tables() const override { return {"DETTAGLI", "PIANO", "BUDGET"}; }
    WindowPtr create() override { return TBBRWNEW(480, 8, 600, 800, 2, Value(), 1, "DETTAGLI"); }
    void build(WindowObject& w) override;
    // Every call resets the split's working values, a nested one included.
    void startUp(std::string&) override { split.reset(); }
    void Upw(const std::string& cDisGrp = {}) override;

    // --- edit cycle (the template's, saving through registration_save.h) ------
    bool DETEdbGet(const std::string& nGetState) { return Get(nGetState); }
    bool DETEdbDel(bool lAsk) { return Del(lAsk); }
    bool DETEdbPtt() {
        postRow(*workspace().table("DETTAGLI"));
        return true;
    }
    bool DETEdbRtt() {
        reverseRow(*workspace().table("DETTAGLI"));
        return true;
    }

    // --- field procedures ---------------------------------------------------
    bool REG_ANNO(int nPrePost);
    bool REG_NUMERO(int nPrePost);
    bool DET_RIGA(int nPrePost);
    bool REG_DATA(int nPrePost);
    bool DET_MESE(int nPrePost);
    bool DET_ANNO(int nPrePost);
    bool DET_CONTO(int nPrePost);
    bool DET_TIPO(int nPrePost);
    bool DET_GRUPPO(int nPrePost);
    bool DET_CENCOS(int nPrePost);
    bool DET_COMM(int nPrePost);
    bool DET_SERV(int nPrePost);
    bool DET_IMPORT(int nPrePost);
    bool DET_DESCR(int nPrePost);
    bool DET_QUOTE(int nPrePost);
    bool DET_DAT_Q(int nPrePost);

  protected:
    std::vector<BufferField> bufferFields() override {
        std::vector<BufferField> out;
        for (const Slot& s : slots()) out.push_back({s.field, s.buffer});
        return out;
    }
    void keyClash() override { DET_RIGA(1); }
    bool deleteProcedure() override { return DETTAGLIDid(); }
    ValidBlock fieldProcedure(const std::string& field) override;

    // Users above level 1 see the row and write nothing.
    bool viewOnly() const override { return levelRefuses(); }
    std::string viewOnlyText() const override {
        return "Il livello di accesso consente solo la consultazione//"
               "La registrazione non è stata salvata";
    }
    std::string rowInUseText() const override {
        return "La registrazione è in uso da un'altra postazione//"
               "La modifica non è possibile ora";
    }
    // Deleted elsewhere before the lock was had: its amount is out of the
    // actuals already and must not be taken out again.
    std::string rowDeletedText() const override {
        return "La registrazione è stata cancellata da un'altra postazione//"
               "La modifica non è possibile";
    }
    void addDefaults() override {
        reg_anno = LEFT(DTOS(DATE()), 4);
        reg_data = DATE();
        det_quote = 1;
    }
    Saved save() override;

  private:
    // Users above level 1 enter no field.
    static bool levelRefuses() { return currentUserLevel() > 1; }
    // A default filled before the field is entered is shown at once.
    void fillDefault(Value& buffer, const Value& value, const char* field);
    // The numbering of the row within the registration of the buffers.
    void numberRow();
    // The account that the look-up found (or the display positioned on).
    static std::string piano(const char* field) { return FIELD("PIANO", field).text(); }
};

// --- the window --------------------------------------------------------------

void DETEdb::build(WindowObject& w) {
    setPlainMembers(w, "Registrazione", true, 387);
    w.W_PAGELABELS = {"Pagina N°1"};
    addStandardMenu(w, kHelpIds);
    addPrimaryKey(w, registrationKey(*this));

    DisplayRow account = description(
        "PIA_DESCR", "DETTAGLI-DET_CONTO", [] { return FIELD("PIANO", "PIA_DESCR"); }, 320, 350, 18,
        277, 34);
    // The description is that of the account typed: PIANO is positioned on it
    // before each draw, and the field rules read that row.
    account.preDisplay = [this] {
        if (hasWorkspace() && workspace().area("PIANO"))
            WITH_AREA("PIANO", [this] { DFS(1, Value(PADR(det_conto.text(), 10))); });
    };
    // The type display follows the type buffer as it is typed.
    const DisplayRow type{
        "exp0030", [this] { return Value(textEq(det_tipo.text(), "R") ? "Ricavo" : "Costo"); },
        298,       350,
        18,        53,
        "XXXXXX",  {"", "", "B+/G", "", ""},
        "8",       "DETTAGLI-DET_TIPO"};
    // The computed displays in their W_CONTROL order: the look-up descriptions
    // and the type read the edit buffers, the labels are constant texts.
    const DisplayRow displays[] = {
        account,
        description(
            "CEN_DESCR", "DETTAGLI-DET_CENCOS",
            [this] { return DBTABGET("TAB_CENC", det_cencos, "CEN_DESCR"); }, 254, 350, 18, 277,
            34),
        description(
            "COM_DESCR", "DETTAGLI-DET_COMM",
            [this] { return DBTABGET("TAB_COMM", det_comm, "COM_DESCR"); }, 232, 350, 18, 277, 34),
        description(
            "GRU_DESCR", "DETTAGLI-DET_GRUPPO",
            [this] { return DBTABGET("TAB_GRUP", det_gruppo, "GRU_DESCR"); }, 276, 350, 18, 277,
            34),
        amountLabel(),
        type,
        label("exp0031", "ANNO", 450, 64, 134),
        label("exp0032", "PROGRESSIVO", 428, 64, 134),
        label("exp0033", "RIGA", 406, 64, 134),
        label("exp0034", "DATA REG.NE", 384, 64, 134),
        label("exp0035", "CONTO", 320, 62, 120),
        label("exp0036", "TIPO", 298, 62, 120),
        label("exp0037", "RAGGRUPPAMENTO", 276, 62, 120),
        label("exp0038", "CENTRO DI COSTO", 254, 62, 120),
        label("exp0039", "COMMESSA", 232, 62, 120),
        label("exp0040", "DESCRIZIONE", 166, 62, 120),
        label("exp0041", "QUOTE MENSILI", 144, 62, 120),
        label("exp0042", "DATA INIZIO QUOTE", 122, 62, 120),
        label("exp0043", "ANNO", 384, 528, 50),
        label("exp0044", "MESE", 384, 352, 50),
        heading(),
        label("exp0049", "SERVIZIO", 210, 62, 120),
        description(
            "SERV_DES", "DETTAGLI-DET_SERV",
            [this] { return DBTABGET("TAB_SERV", det_serv, "SERV_DES"); }, 210, 350, 18, 277, 34),
    };
    add(w, kBoxes);
    add(w, displays);
    add(w, kFields);
    add(w, kButtons);
}

ValidBlock DETEdb::fieldProcedure(const std::string& field) {
    using Proc = bool (DETEdb::*)(int);
    static const std::pair<const char*, Proc> procs[] = {
        {"REG_ANNO", &DETEdb::REG_ANNO},     {"REG_NUMERO", &DETEdb::REG_NUMERO},
        {"DET_RIGA", &DETEdb::DET_RIGA},     {"REG_DATA", &DETEdb::REG_DATA},
        {"DET_MESE", &DETEdb::DET_MESE},     {"DET_ANNO", &DETEdb::DET_ANNO},
        {"DET_CONTO", &DETEdb::DET_CONTO},   {"DET_TIPO", &DETEdb::DET_TIPO},
        {"DET_GRUPPO", &DETEdb::DET_GRUPPO}, {"DET_CENCOS", &DETEdb::DET_CENCOS},
        {"DET_COMM", &DETEdb::DET_COMM},     {"DET_SERV", &DETEdb::DET_SERV},
        {"DET_IMPORT", &DETEdb::DET_IMPORT}, {"DET_DESCR", &DETEdb::DET_DESCR},
        {"DET_QUOTE", &DETEdb::DET_QUOTE},   {"DET_DAT_Q", &DETEdb::DET_DAT_Q},
    };
    for (const auto& [name, proc] : procs)
        if (field == name) return [this, p = proc](int n) { return (this->*p)(n); };
    return {};
}

void DETEdb::Upw(const std::string& cDisGrp) {
    // The row number alone, after the numbering.
    if (cDisGrp == "-det_riga-") {
        TBDISREF(oWin, "DET_RIGA");
        return;
    }
    FormModule::Upw(cDisGrp);
}

// --- the save ---------------------------------------------------------------------

FormModule::Saved DETEdb::save() {
    long saved = nRec;
    const SaveResult r = cState == "a"
                             ? saveNewRegistration(*this, oWin->W_PRIMARYKEY, split, saved,
                                                   [this] { TBINH(oWin, aInh, 2); })
                             : saveModifiedRegistration(*this, nRec);
    if (r == SaveResult::Saved) {
        nRec = saved;
        return Saved::Yes;
    }
    // Nothing was written: back to the entry with every typed value kept, a
    // new row again on the blank end position.
    if (cState == "a") {
        DBSELECTAREA("DETTAGLI");
        DBGOBOTTOM();
        DBSKIP(1);
    }
    if (r == SaveResult::KeyTaken) keyClash();
    return Saved::Retry;
}

// --- field procedures -------------------------------------------------------------

void DETEdb::fillDefault(Value& buffer, const Value& value, const char* field) {
    if (!EMPTY(buffer)) return;
    buffer = value;
    if (oWin) TBDISREF(oWin, field);
}

void DETEdb::numberRow() {
    WITH_AREA("DETTAGLI",
              [this] { DFPKNEW(bufferBlock(det_riga), 1, "DET_RIGA", oWin->W_PRIMARYKEY, 1); });
    Upw("-det_riga-");
}

bool DETEdb::REG_ANNO(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses() && cState != "m";
    return requiredField(reg_anno, "ANNO");
}

bool DETEdb::REG_NUMERO(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses() && cState != "m";
    return requiredField(reg_numero, "PROGRESSIVO");
}

bool DETEdb::DET_RIGA(int nPrePost) {
    if (nPrePost == 1) {
        // Never typed: a new row shows the next free number of its registration.
        if (cState != "m") numberRow();
        return false;
    }
    // While adding, the number shown is only provisional: another workstation
    // may have taken it since, so the check takes the next free one rather
    // than refuse the form (the save numbers the row again under its lock).
    if (cState == "a") numberRow();
    const bool lRet = requiredField(det_riga, "RIGA");
    const bool free =
        WITH_AREA("DETTAGLI", [this] { return DDPKCHK(1, TBPKEXP(oWin), Value(), cState); });
    if (!free) return false;
    return lRet;
}

bool DETEdb::REG_DATA(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    return requiredField(reg_data, "DATA REG.NE");
}

bool DETEdb::DET_MESE(int nPrePost) {
    const Value month(SUBSTR(DTOS(reg_data.date()), 5, 2));
    fillDefault(det_mese, month, "DET_MESE");
    if (nPrePost == 1) return !levelRefuses();
    // "1" is January; only the twelve month codes reach the table.
    const std::string normal = normalisedMonth(det_mese.text());
    if (normal != det_mese.text()) {
        det_mese = normal;
        TBDISREF(oWin, "DET_MESE");
    }
    if (!requiredField(det_mese, "MESE")) return false;
    if (!validMonth(det_mese.text())) {
        DBMSGERR("Mese di competenza non valido//Valori ammessi: da 01 a 12");
        return false;
    }
    return true;
}

bool DETEdb::DET_ANNO(int nPrePost) {
    fillDefault(det_anno, reg_anno, "DET_ANNO");
    if (nPrePost == 1) return !levelRefuses();
    return requiredField(det_anno, "ANNO");
}

bool DETEdb::DET_CONTO(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    LookupDescriptor aDbL = wholeTableLookup(det_conto, "0");
    aDbL.fields = {{"CONTO", [this] { return det_conto; }}};
    aDbL.field = "CONTO";
    if (!WITH_AREA("PIANO", [&] { return DBLOOK(aDbL); })) return false;
    if (nPrePost == 2) {
        det_conto = FIELD("PIANO", "CONTO");
        TBDISREF(oWin, "DET_CONTO");
    }
    return requiredField(det_conto, "CONTO");
}

bool DETEdb::DET_TIPO(int nPrePost) {
    if (nPrePost == 1) {
        fillDefault(det_tipo, Value(piano("PIA_TIPO")), "DET_TIPO");
        return !levelRefuses();
    }
    return accountTypeField(det_tipo, "TIPO CONTO");
}

bool DETEdb::DET_GRUPPO(int nPrePost) {
    if (nPrePost == 1) {
        fillDefault(det_gruppo, Value(piano("PIA_GRUPPO")), "DET_GRUPPO");
        return !levelRefuses();
    }
    if (!DBTABCHK("TAB_GRUP", bufferBlock(det_gruppo), "1")) return false;
    if (nPrePost == 2) TBDISREF(oWin, "DET_GRUPPO");
    return requiredField(det_gruppo, "RAGGRUPPAMENTO");
}

bool DETEdb::DET_CENCOS(int nPrePost) {
    if (nPrePost == 1) return !textEq(piano("PIA_CENCOS"), "NO") && !levelRefuses();
    if (!DBTABCHK("TAB_CENC", bufferBlock(det_cencos), "1")) return false;
    if (nPrePost == 2) TBDISREF(oWin, "DET_CENCOS");
    if (textEq(piano("PIA_CENCOS"), "SI") && EMPTY(det_cencos)) {
        DBMSGERR("Campo obbligatorio!!!");
        return false;
    }
    return true;
}

bool DETEdb::DET_COMM(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    if (!DBTABCHK("TAB_COMM", bufferBlock(det_comm), "1")) return false;
    if (nPrePost == 2) TBDISREF(oWin, "DET_COMM");
    if (textEq(piano("PIA_COMM"), "SI") && EMPTY(det_comm)) {
        DBMSGERR("Campo obbligatorio!!!");
        return false;
    }
    return true;
}

bool DETEdb::DET_SERV(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    if (!DBTABCHK("TAB_SERV", bufferBlock(det_serv), "0")) return false;
    if (nPrePost == 2) TBDISREF(oWin, "DET_SERV");
    return requiredField(det_serv, "SERVIZIO");
}

bool DETEdb::DET_IMPORT(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    return requiredField(det_import, "IMPORTO");
}

bool DETEdb::DET_DESCR(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    return requiredField(det_descr, "DESCRIZIONE");
}

bool DETEdb::DET_QUOTE(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    if (det_quote.number() < Decimal(1)) {
        DBMSGERR("Valore minimo ammesso è pari a 1");
        return false;
    }
    return true;
}

bool DETEdb::DET_DAT_Q(int nPrePost) {
    if (nPrePost == 1) {
        fillDefault(det_dat_q, reg_data, "DET_DAT_Q");
        return !levelRefuses();
    }
    return true;
}

DETEdb& module() {
    static DETEdb m;
    return m;
}

}  // namespace

bool DETEdbExe(ExeArgs args) { return module().Exe(std::move(args)); }

}  // namespace corvenzia
