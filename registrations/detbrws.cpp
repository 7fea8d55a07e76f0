// DETBRWS: the browse "Registrazioni". Every row of DETTAGLI with its
// registration key, dates, account and allocation, its debit, credit and
// balance worked out from its type, its description and amount, and the
// totals of the four amount columns. Inserts and modifies through the
// registration form, deletes through DETTAGLIDid (which takes the row's amount
// out of its budget line first).
//
// This file also holds what the two editing registration browses share: the
// edit form they open, the totals after a split, the delete, and the loop that
// hands a menu table to DFMENUADD.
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

bool EditingBrowse::editForm(const std::string& cMode, const Array& aInh) {
    ExeArgs a;
    a.cMode = cMode;
    if (cMode == "a") a.arrInh = aInh;
    Table* t = hasWorkspace() ? workspace().table("DETTAGLI") : nullptr;
    const uint32_t lastBefore = t ? t->lastRec() : 0;

    const RegistrationForm& form = installedForm();
    const bool ok = form ? form(std::move(a)) : DETEdbExe(std::move(a));

    // A saved insert leaves the first row of its split current, and the browse
    // puts that row into the totals; the other rows the save appended (its
    // monthly quotas) go in here, each once, when they lie in the window's
    // record scope. Rows another workstation appended meanwhile are in the
    // table the grid shows, so counting them keeps the totals matching it.
    if (cMode == "a" && t && !t->eof() && oWin && hasTotalledColumns(*oWin) &&
        saved(ctx().Act)) {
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

void addMenu(BrowseModule& b, const MenuRow* rows, std::size_t n) {
    MenuArray& menu = b.oWin->W_MENUARRAY;
    for (std::size_t i = 0; i < n; ++i) {
        const MenuRow& m = rows[i];
        StateBlock state = m.hidden   ? menu_state::hiddenIn(b.cState, m.usableIn)
                           : m.level1 ? menu_state::usableInLevel1(b.cState, m.usableIn)
                                      : menu_state::usableIn(b.cState, m.usableIn);
        ActionBlock action;
        switch (m.does) {
            case MenuRow::Does::Heading: action = [] { DBMSGERR(DFSTDMSG(1005)); }; break;
            case MenuRow::Does::Insert: action = [&b] { b.Anr(); }; break;
            case MenuRow::Does::Modify: action = [&b] { b.Mcr(); }; break;
            case MenuRow::Does::Delete: action = [&b] { b.Ecr(); }; break;
            case MenuRow::Does::Search: action = [&b] { TBKEY(b.oWin); }; break;
            case MenuRow::Does::Leave: action = [&b] { b.lBreak = true; }; break;
        }
        DFMENUADD(menu, m.id, 1, std::move(state), Value(), m.caption ? m.caption : DFSTDMSG(1007),
                  m.action, std::move(action), m.status ? m.status : DFSTDMSG(1007), m.help, false);
    }
}

void addColumns(const WindowPtr& w, const std::vector<Column>& columns) {
    for (const Column& c : columns)
        TBADDCOLUMN(w, c.value, c.width, c.id, c.header, c.total, c.picture,
                    c.total ? c.picture : "", Value(), {},
                    c.e11[0] ? Value(c.e11) : Value(), "", {"B+/W*", "BG/W*", "W+/BG"});
}

Value det(const char* field) { return FIELD("DETTAGLI", field); }

}  // namespace registration_browse

// ---------------------------------------------------------------------------
// The browse "Registrazioni"
// ---------------------------------------------------------------------------

namespace {

using registration_browse::Column;
using registration_browse::det;
using registration_browse::MenuRow;
using Does = MenuRow::Does;

Value typeInWords() { return Value(textEq(det("DET_TIPO").text(), "R") ? "Ricavi" : "Costi"); }
Value dare() { return Value(FLAG_DARE()); }
Value avere() { return Value(FLAG_AVERE()); }
// Debit minus credit: a cost row counts positive, a revenue row negative.
Value saldo() { return Value(FLAG_DARE() - FLAG_AVERE()); }

const char* const kAmount = "@( 999,999,999.99";

const std::vector<Column>& columns() {
    static const std::vector<Column> c = {
        // header, width, id, value, picture, total, e11
        {"ANNO", 4, "REG_ANNO", [] { return det("REG_ANNO"); }, "!!!!", {}, ""},
        {"N.", 5, "REG_NUMERO", [] { return det("REG_NUMERO"); }, "99999", {}, ""},
        {"RIGA", 4, "DET_RIGA", [] { return det("DET_RIGA"); }, "!!!", {}, ""},
        {"DATA REG.", 10, "REG_DATA", [] { return det("REG_DATA"); }, "99/99/9999", {}, ""},
        {"COMP.", 5, "DET_ANNO", [] { return det("DET_ANNO"); }, "9999", {}, ""},
        {"MESE", 4, "DET_MESE", [] { return det("DET_MESE"); }, "!!", {}, ""},
        {"TIPO", 6, "exp00010017", &typeInWords, "!!!!!!", {}, ""},
        {"CONTO", 10, "DET_CONTO", [] { return det("DET_CONTO"); }, "!!!!!!!!!!", {}, ""},
        {"GRUPPO", 6, "DET_GRUPPO", [] { return det("DET_GRUPPO"); }, "!!!!!", {}, ""},
        {"C.DI COSTO", 15, "DET_CENCOS", [] { return det("DET_CENCOS"); }, "!!!!!!!!!!!!!!!", {}, ""},
        {"COMMESSA", 10, "DET_COMM", [] { return det("DET_COMM"); }, "!!!!!!!!!!", {}, ""},
        {"SERV.", 5, "DET_SERV", [] { return det("DET_SERV"); }, "!!!!!", {}, ""},
        {"DARE", 17, "exp00010018", &dare, kAmount, &dare, ""},
        {"AVERE", 17, "exp00010019", &avere, kAmount, &avere, ""},
        {"SALDO", 17, "exp00010020", &saldo, kAmount, &saldo, ""},
        {"DESCRIZIONE", 40, "DET_DESCR", [] { return det("DET_DESCR"); }, std::string(40, 'X'), {}, ""},
        {"IMPORTO", 17, "DET_IMPORT", [] { return det("DET_IMPORT"); }, kAmount,
         [] { return det("DET_IMPORT"); }, "DET_IMPORT"},
    };
    return c;
}

const MenuRow kMenu[] = {
    // id, caption, action code, does, usable in, level 1, hidden, status, help
    {"1", "^File", "", Does::Heading, "iam", false, false, "Azioni sul file della browse", "0031000098"},
    {"11", "Inserimento", "anr", Does::Insert, "i", true, false, "Inserimento nuova riga", "0031000099"},
    {"12", "Modifica", "mcr", Does::Modify, "i", false, false, "Modifica riga", "0031000100"},
    {"13", "Cancella", "ecr", Does::Delete, "i", true, false, "Cancella la riga", "0031000101"},
    {"14", "Ricerca", "win", Does::Search, "i", false, false, "", "0031000109"},
    {"Z1", nullptr, "esc", Does::Leave, "iam", false, true, nullptr, ""},
};

struct DETBrws final : registration_browse::EditingBrowse {
    DETBrws() : EditingBrowse("DETBrws") {}

    std::vector<std::string> tables() const override { return {"DETTAGLI", "PIANO"}; }

    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "DETTAGLI"); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Registrazioni", "1");
        registration_browse::addColumns(oWin, columns());
        registration_browse::addMenu(*this, kMenu);
    }
};

DETBrws& module() {
    static DETBrws m;
    return m;
}

}  // namespace

bool DETBrwsExe(const Value& nTbOrd, ValueBlock bTbKey, LogicalBlock bTbFlt, LogicalBlock bTbBrk,
                std::optional<std::string> cClose) {
    return module().Exe({.nTbOrd = nTbOrd,
                         .bTbKey = std::move(bTbKey),
                         .bTbFlt = std::move(bTbFlt),
                         .bTbBrk = std::move(bTbBrk),
                         .cClose = std::move(cClose)});
}

}  // namespace corvenzia
