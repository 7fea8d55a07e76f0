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
#include "platform/forms/context.h"
#include "platform/forms/data_entry.h"
#include "platform/forms/event_loop.h"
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

// The hidden local menu. Captions and status messages given as a number are
// standard messages.
enum class Does { FileHeading, Insert, Modify, Delete, KeySearch, SearchWindow, Leave, Write };
struct MenuRow {
    const char* id;
    const char* caption;
    int captionMsg;     // standard message for the caption, 0: `caption`
    const char* in;     // the states in which the entry is reachable
    int reachable;      // 1 usable there, 2 hidden there; 3 elsewhere
    const char* code;   // action code, "" for none
    Does does;
    const char* status;
    int statusMsg;      // standard message for the status line, 0: `status`
    const char* help;
};
const MenuRow kMenu[] = {
    {"1", "^File", 0, "iam", 1, "", Does::FileHeading, "Operazioni su file corrente", 0,
     "0013000026"},
    {"11", "^Inserimento", 0, "i", 1, "add", Does::Insert, "Inserimento nuovo record", 0,
     "0013000027"},
    {"12", "^Modifica", 0, "i", 1, "mod", Does::Modify, "Modifica record corrente", 0, "0013000028"},
    {"13", "C^ancellazione", 0, "i", 1, "del", Does::Delete, "Cancellazione record corrente", 0,
     "0013000029"},
    {"14", "^Ricerca su chiavi", 0, "i", 1, "win", Does::KeySearch, "Ricerca su chiavi", 0,
     "0013000030"},
    {"15", "^Finestra di ricerca", 0, "i", 1, "A07", Does::SearchWindow,
     "Apre una finestra per consultazione records", 0, "0013000031"},
    {"Z1", "", 1007, "iam", 2, "esc", Does::Leave, "", 1007, ""},
    {"Z2", "", 1008, "am", 2, "wri", Does::Write, "", 1008, ""},
};

struct Box {
    const char* id;
    int row, column, height, width;
};
const Box kBoxes[] = {
    {"box0014", 60, 50, 300, 600},   // account .. first quota date
    {"box0047", 370, 50, 120, 272},  // year, number, row, registration date
    {"box0045", 370, 342, 120, 308},  // competence month and year
    {"box0048", 420, 351, 44, 290},  // the heading "COMPETENZA"
};

// The computed displays, in their W_CONTROL order: the look-up descriptions
// and the type read the edit buffers, the labels are constant texts.
enum class Shows {
    Account, CostCentre, JobOrder, Grouping, Service,  // descriptions
    Type,                                              // "Ricavo" / "Costo"
    Label,                                             // the text, picture "@!"
    AmountLabel,                                       // the text and the euro sign
    Heading,                                           // "COMPETENZA"
};
struct Display {
    const char* id;
    Shows shows;
    const char* text;          // labels
    const char* refreshGroup;  // "" for none
    int row, column, width;
};
const Display kDisplays[] = {
    {"PIA_DESCR", Shows::Account, "", "DETTAGLI-DET_CONTO", 320, 350, 277},
    {"CEN_DESCR", Shows::CostCentre, "", "DETTAGLI-DET_CENCOS", 254, 350, 277},
    {"COM_DESCR", Shows::JobOrder, "", "DETTAGLI-DET_COMM", 232, 350, 277},
    {"GRU_DESCR", Shows::Grouping, "", "DETTAGLI-DET_GRUPPO", 276, 350, 277},
    {"exp0029", Shows::AmountLabel, "IMPORTO ", "", 188, 62, 120},
    // The type display follows the type buffer as it is typed.
    {"exp0030", Shows::Type, "", "DETTAGLI-DET_TIPO", 298, 350, 53},
    {"exp0031", Shows::Label, "ANNO", "", 450, 64, 134},
    {"exp0032", Shows::Label, "PROGRESSIVO", "", 428, 64, 134},
    {"exp0033", Shows::Label, "RIGA", "", 406, 64, 134},
    {"exp0034", Shows::Label, "DATA REG.NE", "", 384, 64, 134},
    {"exp0035", Shows::Label, "CONTO", "", 320, 62, 120},
    {"exp0036", Shows::Label, "TIPO", "", 298, 62, 120},
    {"exp0037", Shows::Label, "RAGGRUPPAMENTO", "", 276, 62, 120},
    {"exp0038", Shows::Label, "CENTRO DI COSTO", "", 254, 62, 120},
    {"exp0039", Shows::Label, "COMMESSA", "", 232, 62, 120},
    {"exp0040", Shows::Label, "DESCRIZIONE", "", 166, 62, 120},
    {"exp0041", Shows::Label, "QUOTE MENSILI", "", 144, 62, 120},
    {"exp0042", Shows::Label, "DATA INIZIO QUOTE", "", 122, 62, 120},
    {"exp0043", Shows::Label, "ANNO", "", 384, 528, 50},
    {"exp0044", Shows::Label, "MESE", "", 384, 352, 50},
    {"exp0046", Shows::Heading, "COMPETENZA", "", 428, 348, 296},
    {"exp0049", Shows::Label, "SERVIZIO", "", 210, 62, 120},
    {"SERV_DES", Shows::Service, "", "DETTAGLI-DET_SERV", 210, 350, 277},
};

// The edited fields in tab order, the order of the DETTAGLI fields. The
// numbers and dates show through their edit picture, so the amount reads as
// it is typed ("1.234,56").
struct Field {
    const char* id;
    int row, column, width;
    const char* picture;
    const char* displayPicture;  // "" for none
    const char* message;
    bool lookup;
};
const Field kFields[] = {
    {"REG_ANNO", 448, 208, 35, "!!!!", "", "ANNO", false},
    {"REG_NUMERO", 426, 208, 44, "99999", "@0 99999", "PROGRESSIVO", false},
    {"DET_RIGA", 404, 208, 26, "!!!", "", "NUMERO RIGA", false},
    {"REG_DATA", 382, 208, 80, "99/99/9999", "99/99/9999", "DATA REGISTRAZIONE", false},
    {"DET_MESE", 382, 408, 25, "!!", "", "MESE", false},
    {"DET_ANNO", 382, 585, 35, "9999", "", "ANNO", false},
    {"DET_CONTO", 318, 206, 96, "!!!!!!!!!!", "", "CONTO", true},
    {"DET_TIPO", 296, 206, 14, "!", "", "TIPO CONTO", false},
    {"DET_GRUPPO", 274, 206, 56, "!!!!!", "", "RAGGRUPPAMENTO", true},
    {"DET_CENCOS", 252, 206, 136, "!!!!!!!!!!!!!!!", "", "CENTRO DI COSTO", true},
    {"DET_COMM", 230, 206, 96, "!!!!!!!!!!", "", "COMMESSA", true},
    {"DET_SERV", 208, 206, 56, "!!!!!", "", "SERVIZIO", true},
    {"DET_IMPORT", 186, 206, 112, "@ZE 999,999,999.99", "@ZE 999,999,999.99", "IMPORTO", false},
    {"DET_DESCR", 164, 206, 320, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX", "", "DESCRIZIONE",
     false},
    {"DET_QUOTE", 142, 206, 25, "@ZE 99", "@ZE 99", "QUOTE MENSILI", false},
    {"DET_DAT_Q", 120, 206, 80, "99/99/9999", "99/99/9999", "DATA INIZIO QUOTE", false},
};

struct Button {
    const char* id;
    const char* caption;
    int row, column;
    const char* queues;  // the action code the button queues
    const char* bitmap;
};
const Button kButtons[] = {
    {"but0018", "O^k", 20, 606, "new", "z_ok.bmp"},
    {"but0019", "A^bort", 20, 670, "esc", "z_cancel.bmp"},
};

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
    void Ink() override;
    void Upw(const std::string& cDisGrp = {}) override;

    // --- edit cycle (registration_save.h does the saving) --------------------
    bool DETEdbGet(const std::string& nGetState);
    bool DETEdbDcc() { return true; }
    bool DETEdbDel(bool lAsk) { return Del(lAsk); }
    bool DETEdbPtt() {
        DETTAGLITrn("ptt");
        return true;
    }
    bool DETEdbRtt() {
        DETTAGLITrn("rtt");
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

  private:
    ValidBlock validBlock(const std::string& field);
    Value* bufferOf(const std::string& field);
    void addMenu(WindowObject& w);
    ValueBlock displayValue(const Display& d);

    // Users above level 1 enter no field.
    static bool levelRefuses() { return currentUserLevel() > 1; }
    static bool required(const Value& buffer, const std::string& caption);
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
    addMenu(w);
    addPrimaryKey(w, registrationKey(*this));

    for (const Box& b : kBoxes) {
        BoxControl c;
        c.id = b.id;
        c.style = 1;
        c.row = b.row;
        c.column = b.column;
        c.height = b.height;
        c.width = b.width;
        c.colours = {"W+/G", "B+/G", "N/G"};
        w.W_CONTROL.push_back(c);
    }
    for (const Display& d : kDisplays) {
        ExpControl c;
        c.id = d.id;
        c.refreshGroup = d.refreshGroup;
        c.value = displayValue(d);
        c.row = d.row;
        c.column = d.column;
        c.height = 18;
        c.width = d.width;
        c.font = "8";
        c.placement = kNoPlacement;
        switch (d.shows) {
            case Shows::Label:
            case Shows::AmountLabel:
                c.picture = "@!";
                c.colours = {"", "", "GR+/G", "", ""};
                break;
            case Shows::Heading:
                c.picture = "@!";
                c.colours = {"", "", "[10]/", "", ""};
                c.font = "12.Tahoma Bold";
                c.placement = 1;
                break;
            case Shows::Type:
                c.picture = "XXXXXX";
                c.colours = {"", "", "B+/G", "", ""};
                break;
            default:
                c.active = alwaysTrue();
                c.picture = std::string(34, 'X');
                c.colours = {"N/G", "G+/G", "B+/G", "", ""};
                break;
        }
        if (d.shows == Shows::Account)
            // The description is that of the account typed: PIANO is positioned
            // on it before each draw, and the field rules read that row.
            c.preDisplay = [this] {
                if (hasWorkspace() && workspace().area("PIANO"))
                    WITH_AREA("PIANO", [this] { DFS(1, Value(PADR(det_conto.text(), 10))); });
            };
        w.W_CONTROL.push_back(c);
    }
    for (const Field& f : kFields) {
        GetControl g;
        g.id = f.id;
        g.table = "DETTAGLI";
        g.getSet = bufferBlock(*bufferOf(f.id));
        g.row = f.row;
        g.column = f.column;
        g.displayPicture = f.displayPicture;
        g.editPicture = f.picture;
        g.message = f.message;
        g.field = f.id;
        g.valid = validBlock(f.id);
        g.active = [this] { return textIn(cState, "am"); };
        g.colours = {"N/G", "", "[0-0-0]/[255-255-0]", ""};
        g.lookup = f.lookup;
        g.font = "8";
        g.size = {f.width, 22};
        w.W_CONTROL.push_back(g);
    }
    for (const Button& b : kButtons) {
        ButtonControl c;
        c.id = b.id;
        c.caption = b.caption;
        c.row = b.row;
        c.column = b.column;
        c.height = 32;
        c.width = 61;
        c.colours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"};
        c.active = [this] { return textIn(cState, "am"); };
        const std::string code = b.queues;
        c.action = [code] { DBACT2KBD(code); };
        c.message = "";
        c.bitmapPlacement = 2;
        c.bitmap = b.bitmap;
        w.W_CONTROL.push_back(c);
    }
}

void DETEdb::addMenu(WindowObject& w) {
    for (const MenuRow& m : kMenu) {
        const std::string caption = m.captionMsg ? DFSTDMSG(m.captionMsg) : m.caption;
        const std::string status = m.statusMsg ? DFSTDMSG(m.statusMsg) : m.status;
        StateBlock state = m.reachable == 1 ? menu_state::usableIn(cState, m.in)
                                            : menu_state::hiddenIn(cState, m.in);
        ActionBlock action;
        switch (m.does) {
            case Does::FileHeading:
                action = [] { DBMSGERR(DFSTDMSG(1005)); };
                break;
            case Does::Insert:
                action = [this] { DETEdbGet("a"); };
                break;
            case Does::Modify:
                action = [this] { DETEdbGet("m"); };
                break;
            case Does::Delete:
                action = [this] { DETEdbDel(true); };
                break;
            case Does::KeySearch:
                action = [] { WITH_AREA("DETTAGLI", [] { DDKEY(); }); };
                break;
            case Does::SearchWindow:
                action = [] { WITH_AREA("DETTAGLI", [] { DDWIN(); }); };
                break;
            case Does::Leave:
                action = [this] { lBreak = true; };
                break;
            case Does::Write:
                action = [] { ctx().Act = "wri"; };
                break;
        }
        DFMENUADD(w.W_MENUARRAY, m.id, 1, state, Value(), caption, m.code, action, status, m.help,
                  false);
    }
}

ValueBlock DETEdb::displayValue(const Display& d) {
    switch (d.shows) {
        case Shows::Account:
            return [] { return FIELD("PIANO", "PIA_DESCR"); };
        case Shows::CostCentre:
            return [this] { return DBTABGET("TAB_CENC", det_cencos, "CEN_DESCR"); };
        case Shows::JobOrder:
            return [this] { return DBTABGET("TAB_COMM", det_comm, "COM_DESCR"); };
        case Shows::Grouping:
            return [this] { return DBTABGET("TAB_GRUP", det_gruppo, "GRU_DESCR"); };
        case Shows::Service:
            return [this] { return DBTABGET("TAB_SERV", det_serv, "SERV_DES"); };
        case Shows::Type:
            return [this] { return Value(textEq(det_tipo.text(), "R") ? "Ricavo" : "Costo"); };
        case Shows::AmountLabel: {
            // "IMPORTO " and the character 213 of code page 858, the euro sign.
            const std::string text = d.text;
            return [text] { return Value(text + cp858ToUtf8(std::string(1, '\xD5'))); };
        }
        case Shows::Label:
        case Shows::Heading:
            break;
    }
    const std::string text = d.text;
    return [text] { return Value(text); };
}

ValidBlock DETEdb::validBlock(const std::string& field) {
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
        if (field == name) return [this, proc](int n) { return (this->*proc)(n); };
    return {};
}

Value* DETEdb::bufferOf(const std::string& field) {
    for (const Slot& s : slots())
        if (field == s.field) return s.buffer;
    return nullptr;
}

// --- the loop -----------------------------------------------------------------

void DETEdb::Ink() {
    if (cState != "i") {
        lastGet = DETEdbGet(cState);
        return;
    }
    while (!lBreak) {
        DETEdbGet(cState);
        const std::string cCho = TBINK(oWin);
        if (!cCho.empty()) DFMENUBLOCK(oWin->W_MENUARRAY, cCho)();
    }
}

void DETEdb::Upw(const std::string& cDisGrp) {
    // The row number alone, after the numbering.
    if (cDisGrp == "-det_riga-") {
        TBDISREF(oWin, "DET_RIGA");
        return;
    }
    FormModule::Upw(cDisGrp);
}

// --- the edit cycle -------------------------------------------------------------

bool DETEdb::DETEdbGet(const std::string& nGetState) {
    DBSELECTAREA("DETTAGLI");
    cState = nGetState;
    nRec = RECNO();
    const long nRecStart = nRec;
    const bool startedAtEnd = DBEOF();
    // Users above level 1 see the row and write nothing, whatever the
    // defaults of the fields did to the buffers.
    const bool viewOnly = currentUserLevel() > 1;
    bool lRet = false;

    if (cState == "a") {
        DBGOBOTTOM();
        DBSKIP(1);
    }
    if (cState == "m") {
        if (DBEOF()) {
            cState = "i";
        } else if (!viewOnly) {
            if (!DFNET("rec")) {
                cState = "i";
                DBMSGERR("La registrazione è in uso da un'altra postazione//"
                         "La modifica non è possibile ora");
            } else if (DFISDEL()) {
                // Deleted elsewhere before the lock was had: its amount is out
                // of the actuals already and must not be taken out again.
                DFNET("unl");
                cState = "i";
                DBMSGERR("La registrazione è stata cancellata da un'altra postazione//"
                         "La modifica non è possibile");
            }
        }
    }
    load();
    if (cState == "a") {
        reg_anno = LEFT(DTOS(DATE()), 4);
        reg_data = DATE();
        det_quote = 1;
        TBINH(oWin, aInh, 1);
    }
    Upw("#");
    if (cState == "i") return true;

    TBGETTOP(oWin, cState == "m");
    for (;;) {
        if (!TBGET(oWin, [this] { return DETEdbDcc(); }, cState)) break;
        if (viewOnly) {
            DBMSGERR("Il livello di accesso consente solo la consultazione//"
                     "La registrazione non è stata salvata");
            ctx().Act = "esc";  // nothing was saved: no further insertion
            break;
        }
        long saved = nRec;
        const SaveResult r =
            cState == "a"
                ? saveNewRegistration(*this, oWin->W_PRIMARYKEY, split, saved,
                                      [this] { TBINH(oWin, aInh, 2); })
                : saveModifiedRegistration(*this, nRec);
        if (r == SaveResult::Saved) {
            nRec = saved;
            lRet = true;
            break;
        }
        // Nothing was written: back to the entry with every typed value kept,
        // a new row again on the blank end position.
        if (cState == "a") {
            DBSELECTAREA("DETTAGLI");
            DBGOBOTTOM();
            DBSKIP(1);
        }
        if (r == SaveResult::KeyTaken) DET_RIGA(1);
    }
    DBSELECTAREA("DETTAGLI");
    if (!lRet) nRec = nRecStart;
    if (!lRet && startedAtEnd)
        DBGOTO(LASTREC() + 1);
    else
        DBGOTO(nRec);
    DFNET("unl");
    cState = "i";
    return lRet;
}

// --- field procedures -------------------------------------------------------------

bool DETEdb::required(const Value& buffer, const std::string& caption) {
    if (!EMPTY(buffer)) return true;
    DBMSGERR(caption + "//" + DFSTDMSG(1003));
    return false;
}

void DETEdb::fillDefault(Value& buffer, const Value& value, const char* field) {
    if (!EMPTY(buffer)) return;
    buffer = value;
    if (oWin) TBDISREF(oWin, field);
}

void DETEdb::numberRow() {
    WITH_AREA("DETTAGLI", [this] {
        DFPKNEW(bufferBlock(det_riga), 1, "DET_RIGA", oWin->W_PRIMARYKEY, 1);
    });
    Upw("-det_riga-");
}

bool DETEdb::REG_ANNO(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses() && cState != "m";
    return required(reg_anno, "ANNO");
}

bool DETEdb::REG_NUMERO(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses() && cState != "m";
    return required(reg_numero, "PROGRESSIVO");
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
    const bool lRet = required(det_riga, "RIGA");
    const bool free = WITH_AREA("DETTAGLI", [this] {
        return DDPKCHK(1, TBPKEXP(oWin), Value(), cState);
    });
    if (!free) return false;
    return lRet;
}

bool DETEdb::REG_DATA(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    return required(reg_data, "DATA REG.NE");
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
    if (!required(det_mese, "MESE")) return false;
    if (!validMonth(det_mese.text())) {
        DBMSGERR("Mese di competenza non valido//Valori ammessi: da 01 a 12");
        return false;
    }
    return true;
}

bool DETEdb::DET_ANNO(int nPrePost) {
    fillDefault(det_anno, reg_anno, "DET_ANNO");
    if (nPrePost == 1) return !levelRefuses();
    return required(det_anno, "ANNO");
}

bool DETEdb::DET_CONTO(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    LookupDescriptor aDbL;
    aDbL.order = 1;
    aDbL.key = det_conto;
    aDbL.fields = {{"CONTO", [this] { return det_conto; }}};
    aDbL.field = "CONTO";
    aDbL.filter = alwaysTrue();
    aDbL.breakBlock = alwaysFalse();
    aDbL.mode = "0";
    aDbL.p11 = alwaysTrue();
    aDbL.p12 = true;
    if (!WITH_AREA("PIANO", [&] { return DBLOOK(aDbL); })) return false;
    if (nPrePost == 2) {
        det_conto = FIELD("PIANO", "CONTO");
        TBDISREF(oWin, "DET_CONTO");
    }
    return required(det_conto, "CONTO");
}

bool DETEdb::DET_TIPO(int nPrePost) {
    if (nPrePost == 1) {
        fillDefault(det_tipo, Value(piano("PIA_TIPO")), "DET_TIPO");
        return !levelRefuses();
    }
    if (!required(det_tipo, "TIPO CONTO")) return false;
    if (!textIn(det_tipo.text(), "RS")) {
        DBMSGERR("Opzioni ammesse: R=Ricavi / S=Spese");
        return false;
    }
    return true;
}

bool DETEdb::DET_GRUPPO(int nPrePost) {
    if (nPrePost == 1) {
        fillDefault(det_gruppo, Value(piano("PIA_GRUPPO")), "DET_GRUPPO");
        return !levelRefuses();
    }
    if (!DBTABCHK("TAB_GRUP", bufferBlock(det_gruppo), "1")) return false;
    if (nPrePost == 2) TBDISREF(oWin, "DET_GRUPPO");
    return required(det_gruppo, "RAGGRUPPAMENTO");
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
    return required(det_serv, "SERVIZIO");
}

bool DETEdb::DET_IMPORT(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    return required(det_import, "IMPORTO");
}

bool DETEdb::DET_DESCR(int nPrePost) {
    if (nPrePost == 1) return !levelRefuses();
    return required(det_descr, "DESCRIZIONE");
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
