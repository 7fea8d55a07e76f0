#include "budgets/budget_form.h"

#include "budgets/budget_fields.h"
#include "core/access.h"
#include "core/deletes.h"
#include "core/shared_functions.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/users.h"
#include "platform/forms/browse.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

// What a registration row contributes to, read from the current DETTAGLI row.
std::string registrationLineKey() {
    return FIELDGET("DET_TIPO").text() + FIELDGET("DET_GRUPPO").text() +
           FIELDGET("DET_CENCOS").text() + FIELDGET("DET_ANNO").text();
}

}  // namespace

bool BudgetForm::level1() { return currentUserLevel() == 1; }

bool BudgetForm::level1Operation() {
    if (level1()) return true;
    requireLevel(1);  // tells the user
    return false;
}

bool BudgetForm::idleAndLevel1() const { return cState == "i" && level1(); }

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

std::vector<FormModule::BufferField> BudgetForm::bufferFields() {
    std::vector<BufferField> b = {{"BUD_CENCOS", &bud_cencos},
                                  {"BUD_TIPO", &bud_tipo},
                                  {"BUD_GRUPPO", &bud_gruppo}};
    if (!rules_.wholeLine) return b;
    b.push_back({"BUD_ANNO", &bud_anno});
    for (std::size_t m = 0; m < 12; ++m) b.push_back({kBudgetMonths[m], &bud_month[m]});
    if (!rules_.totalAfterActuals) b.push_back({"BUD_TOT", &bud_tot});
    for (std::size_t m = 0; m < 12; ++m) b.push_back({kActualMonths[m], &con_month[m]});
    if (rules_.totalAfterActuals) b.push_back({"BUD_TOT", &bud_tot});
    b.push_back({"CON_TOT", &con_tot});
    return b;
}

GetSetBlock BudgetForm::bufferOf(const std::string& field) {
    for (const auto& b : bufferFields())
        if (b.field == field) return bufferBlock(*b.buffer);
    return {};
}

std::string BudgetForm::lineKey() const {
    return PADR(bud_tipo.text(), 1) + PADR(bud_gruppo.text(), 5) + PADR(bud_cencos.text(), 15) +
           PADR(bud_anno.text(), 4);
}

Decimal BudgetForm::monthsSum(const std::array<Value, 12>& months) const {
    Decimal sum;
    for (const Value& m : months) sum = sum + m.number();
    return sum;
}

// ---------------------------------------------------------------------------
// Field procedures
// ---------------------------------------------------------------------------

bool BudgetForm::requiredText(const Value& buffer, const char* caption) const {
    if (!EMPTY(buffer)) return true;
    DBMSGERR(std::string(caption) + "//" + DFSTDMSG(1003));
    return false;
}

bool BudgetForm::BUD_CENCOS(int nPrePost) {
    if (nPrePost == 1) return cState != "m" && level1();
    bool lRet = true;
    bud_cencos = Value(RTRIM(bud_cencos.text()));
    if (!DBTABCHK("TAB_CENC", bufferBlock(bud_cencos), "0"))
        lRet = false;
    else if (nPrePost == 2)
        TBDISREF(oWin, "BUD_CENCOS");
    return lRet && requiredText(bud_cencos, "CENTRO DI COSTO");
}

bool BudgetForm::BUD_TIPO(int nPrePost) {
    if (nPrePost == 1) return cState != "m" && level1();
    if (!requiredText(bud_tipo, "TIPO CONTO")) return false;
    if (!textIn(bud_tipo.text(), "RS")) {
        DBMSGERR("Opzioni ammesse: R=Ricavi / S=Spese");
        return false;
    }
    return true;
}

bool BudgetForm::BUD_GRUPPO(int nPrePost) {
    if (nPrePost == 1) return cState != "m" && level1();
    bool lRet = true;
    if (!DBTABCHK("TAB_GRUP", bufferBlock(bud_gruppo), "0"))
        lRet = false;
    else if (nPrePost == 2)
        TBDISREF(oWin, "BUD_GRUPPO");
    lRet = lRet && requiredText(bud_gruppo, "RAGGRUPPAMENTO");
    // The primary key is tested whatever came before.
    if (!WITH_AREA("BUDGET", [this] { return DDPKCHK(1, TBPKEXP(oWin), Value(), cState); }))
        return false;
    return lRet;
}

bool BudgetForm::BUD_ANNO(int nPrePost) {
    if (nPrePost == 1) return level1();  // the year of a stored line may change
    const bool lRet = requiredText(bud_anno, "ANNO");
    if (!WITH_AREA("BUDGET", [this] { return DDPKCHK(2, Value(lineKey()), Value(), cState); }))
        return false;
    return lRet;
}

bool BudgetForm::month(int nPrePost) { return nPrePost != 1 || level1(); }

bool BudgetForm::BUD_TOT(int nPrePost) {
    if (nPrePost >= 1 && nPrePost <= 3) bud_tot = Value(monthsSum(bud_month));
    return nPrePost != 1 || level1();
}

bool BudgetForm::CON_TOT(int nPrePost) {
    if (nPrePost >= 1 && nPrePost <= 3) con_tot = Value(monthsSum(con_month));
    return nPrePost != 1 || level1();
}

ValidBlock BudgetForm::validBlock(const std::string& field) {
    if (field == "BUD_CENCOS") return [this](int n) { return BUD_CENCOS(n); };
    if (field == "BUD_TIPO") return [this](int n) { return BUD_TIPO(n); };
    if (field == "BUD_GRUPPO") return [this](int n) { return BUD_GRUPPO(n); };
    if (field == "BUD_ANNO") return [this](int n) { return BUD_ANNO(n); };
    if (field == "BUD_TOT") return [this](int n) { return BUD_TOT(n); };
    if (field == "CON_TOT") return [this](int n) { return CON_TOT(n); };
    return [this](int n) { return month(n); };
}

// ---------------------------------------------------------------------------
// The edit cycle's budget steps
// ---------------------------------------------------------------------------

bool BudgetForm::Dcc() {
    // Without entry fields nothing has checked the keys an insert writes.
    if (rules_.wholeLine || cState != "a") return true;
    return BUD_CENCOS(3) && BUD_TIPO(3) && BUD_GRUPPO(3);
}

void BudgetForm::keyClash() {
    if (rules_.wholeLine) BUD_GRUPPO(1);
}

bool BudgetForm::furtherKeyChecks() {
    if (!rules_.wholeLine) return true;
    return DDPKCHK(2, Value(lineKey()), Value(), cState);
}

// The DETTAGLI file lock and what was opened for it, let go however the save
// ends.
struct BudgetForm::RegistrationsHeld {
    OpenTableList aFile;
    LockList locks;
    ~RegistrationsHeld() {
        try {
            DFFILEUNLOCK(locks);
            DFCLOSE(aFile, true, true);
        } catch (const std::exception&) {
        }
    }
};

// The actual months of a line whose year changes are those of the
// registrations of its new key, which were posted to no line while none had
// that key. They are summed under the DETTAGLI file lock, held by the caller
// until the line is written, so no registration is saved or posted
// meanwhile; false, with the user told, when the lock is refused.
bool BudgetForm::recomputeActuals(RegistrationsHeld& held) {
    const bool locked = DFUSE("DETTAGLI", Value(), held.aFile) &&
                        WITH_AREA("DETTAGLI", [&] { return DFFILELOCK(held.locks); });
    if (!locked) {
        DBMSGERR("Le registrazioni sono in uso da un'altra postazione//Il consuntivo del nuovo "
                 "anno non può essere ricalcolato ora: riprovare a confermare");
        return false;
    }
    std::array<Decimal, 12> sums{};
    const std::string key = lineKey();
    WITH_AREA("DETTAGLI", [&] {
        const int order = ORDSETFOCUS(6);
        for (DBSEEK(Value(key.substr(0, 21))); !DBEOF(); DBSKIP(1)) {
            const std::string k = registrationLineKey();
            if (k.compare(0, 21, key, 0, 21) != 0) break;
            if (k != key) continue;
            const int m = competenceMonth(FIELDGET("DET_MESE").text());
            if (m >= 0)
                sums[static_cast<std::size_t>(m)] =
                    sums[static_cast<std::size_t>(m)] + FIELDGET("DET_IMPORT").number();
        }
        ORDSETFOCUS(order);
    });
    for (std::size_t m = 0; m < 12; ++m) con_month[m] = Value(sums[m]);
    con_tot = Value(monthsSum(con_month));
    return true;
}

bool BudgetForm::writeFields() {
    return WITH_AREA("BUDGET", [this] {
        if (!rules_.wholeLine) {
            // The keys from their buffers; the totals from the stored months.
            FIELDPUT("BUD_CENCOS", bud_cencos);
            FIELDPUT("BUD_TIPO", bud_tipo);
            FIELDPUT("BUD_GRUPPO", bud_gruppo);
            Decimal budget, actual;
            for (std::size_t m = 0; m < 12; ++m) {
                budget = budget + FIELDGET(kBudgetMonths[m]).number();
                actual = actual + FIELDGET(kActualMonths[m]).number();
            }
            FIELDPUT("BUD_TOT", Value(budget));
            FIELDPUT("CON_TOT", Value(actual));
            return true;
        }
        RegistrationsHeld held;
        const bool yearChanged =
            cState == "m" && FIELDGET("BUD_ANNO").text() != PADR(bud_anno.text(), 4);
        if (yearChanged && !recomputeActuals(held)) return false;
        DBSELECTAREA("BUDGET");
        for (const auto& b : bufferFields()) FIELDPUT(b.field, *b.buffer);
        if (yearChanged) DBCOMMIT();  // before the registrations are let go
        return true;
    });
}

bool BudgetForm::deleteProcedure() { return BUDGETDid(); }

// ---------------------------------------------------------------------------
// Edits and delete started by the user
// ---------------------------------------------------------------------------

void BudgetForm::Ink() {
    if (cState == "m" && !level1()) {
        // A view: the line is shown, without its lock, until Esc; the line
        // the opener stood on is current again afterwards.
        const long shown = WITH_AREA("BUDGET", [] { return RECNO(); });
        cState = "i";
        FormModule::Ink();
        WITH_AREA("BUDGET", [shown] { DBGOTO(shown); });
        return;
    }
    if (cState == "a" && !level1Operation()) {
        cState = "i";
        return;
    }
    FormModule::Ink();
}

void BudgetForm::add() {
    if (level1Operation()) Get("a");
}

void BudgetForm::modify() {
    if (level1Operation()) Get("m");
}

bool BudgetForm::remove(bool lAsk) {
    if (!level1Operation()) return false;
    if (rules_.pages && !oWin) actInFormArea();
    const bool noLine = WITH_AREA("BUDGET", [] { return DBEOF() || DBBOF() || DFISDEL(); });
    if (noLine) {
        DBMSGERR(DFSTDMSG(1002));
        return false;
    }
    if (lAsk && !DFYESNO(DFSTDMSG(1000), false)) return false;
    if (WITH_AREA("BUDGET", [] { return BUDGETDid(); })) {
        if (rules_.pages) TBETR(oWin);
    } else {
        DBMSGERR("La riga di budget o una sua registrazione è in uso da un'altra postazione//"
                 "La cancellazione non è stata eseguita");
    }
    return true;
}

// ---------------------------------------------------------------------------
// Window parts
// ---------------------------------------------------------------------------

void BudgetForm::addMembers(WindowObject& w, bool menuHidden) {
    setPlainMembers(w, "Budget", menuHidden);
    w.W_PAGELABELS = {"Pagina N°1"};
}

void BudgetForm::addMenu(WindowObject& w, const std::vector<std::string>& helpIds) {
    addStandardMenu(w, helpIds);
    // Insert, modify and delete are for level 1, in the menu and inside.
    for (MenuEntry& e : w.W_MENUARRAY) {
        if (e.id == "11") e.action = [this] { add(); };
        if (e.id == "12") e.action = [this] { modify(); };
        if (e.id == "13") e.action = [this] { remove(true); };
        if (e.id == "11" || e.id == "12" || e.id == "13")
            e.state = menu_state::usableInLevel1(cState, "i");
    }
}

void BudgetForm::addKey(WindowObject& w) {
    auto segment = [this](const char* field, int width) {
        KeySegment s;
        s.field = field;
        s.kind = 2;
        s.getSet = bufferOf(field);
        s.type = "C";
        s.width = width;
        s.name = field;
        return s;
    };
    addPrimaryKey(w, {segment("BUD_CENCOS", 15), segment("BUD_TIPO", 1),
                      segment("BUD_GRUPPO", 5)});
}

Value BudgetForm::costCentreDescription() const {
    return DBTABGET("TAB_CENC", bud_cencos, "CEN_DESCR");
}

Value BudgetForm::groupingDescription() const {
    return DBTABGET("TAB_GRUP", bud_gruppo, "GRU_DESCR");
}

Value BudgetForm::typeText() const {
    return Value(textEq(bud_tipo.text(), "R") ? "Ricavi" : "Costi");
}

Value BudgetForm::quarterSum(bool actual, int first) const {
    const auto& months = actual ? con_month : bud_month;
    Decimal sum;
    for (int m = first; m < first + 3; ++m) sum = sum + months[static_cast<std::size_t>(m)].number();
    return Value(sum);
}

SayControl BudgetForm::fixedText(const char* id, const char* text, int row, int column, int width,
                                 int height, int placement) {
    SayControl c;
    c.id = id;
    c.text = text;
    c.row = row;
    c.column = column;
    c.colours = {"N/G"};
    c.size = {width, height};
    c.placement = placement;
    return c;
}

ExpControl BudgetForm::caption(const char* id, const char* text, int row, int column, int height,
                               int width, const char* picture, const char* font, int placement) {
    ExpControl c;
    c.id = id;
    const std::string shown = text;
    c.value = [shown] { return Value(shown); };
    c.row = row;
    c.column = column;
    c.height = height;
    c.width = width;
    c.picture = picture;
    c.colours = {"", "", "GR+/G", "", ""};
    c.font = font;
    c.placement = placement;
    return c;
}

ExpControl BudgetForm::valueDisplay(const ValueDisplay& d) {
    ExpControl c;
    c.id = d.id;
    const int first = (d.quarter - 1) * 3;
    switch (d.shows) {
        case Shows::GroupingDescription:
            c.refreshGroup = "BUDGET-BUD_GRUPPO";
            c.active = alwaysTrue();
            c.value = [this] { return groupingDescription(); };
            break;
        case Shows::CostCentreDescription:
            c.refreshGroup = "BUDGET-BUD_CENCOS";
            c.active = alwaysTrue();
            c.value = [this] { return costCentreDescription(); };
            break;
        case Shows::TypeText:
            c.value = [this] { return typeText(); };
            break;
        case Shows::BudgetQuarter:
            c.value = [this, first] { return quarterSum(false, first); };
            break;
        case Shows::ActualQuarter:
            c.value = [this, first] { return quarterSum(true, first); };
            break;
    }
    c.row = d.row;
    c.column = d.column;
    c.height = d.height;
    c.width = d.width;
    c.picture = d.picture;
    const bool description =
        d.shows == Shows::GroupingDescription || d.shows == Shows::CostCentreDescription;
    c.colours = description ? std::vector<std::string>{"N/G", "G+/G", d.colour, "", ""}
                            : std::vector<std::string>{"", "", d.colour, "", ""};
    c.isVolatile = d.isVolatile;
    c.font = d.font;
    c.placement = d.placement;
    return c;
}

GetControl BudgetForm::fieldControl(const char* field, int row, int column, int width, int height,
                                    const char* picture, const char* message, bool lookup,
                                    std::vector<std::string> colours, const char* font) {
    GetControl g;
    g.id = field;
    g.table = "BUDGET";
    g.getSet = bufferOf(field);
    g.row = row;
    g.column = column;
    g.editPicture = picture;
    g.message = message;
    g.field = field;
    g.valid = validBlock(field);
    g.active = [this] { return textIn(cState, "am"); };
    g.colours = std::move(colours);
    g.lookup = lookup;
    g.font = font;
    g.size = {width, height};
    return g;
}

ActionBlock BudgetForm::recordAction(int n) {
    switch (n) {
        case 0: return [this] { TBTOP(oWin); };
        case 1: return [this] { TBUP(oWin); };
        case 2: return [this] { TBDOWN(oWin); };
        case 3: return [this] { TBBOTTOM(oWin); };
        case 4: return [this] { add(); };
        case 5: return [this] { modify(); };
        case 6: return [this] { remove(true); };
        default: return [] { WITH_AREA("BUDGET", [] { DDKEY(); }); };
    }
}

ButtonControl BudgetForm::button(const char* id, const char* caption, int row, int column,
                                 int height, int width, LogicalBlock when, ActionBlock action,
                                 const char* message, int bitmapPlacement, const char* bitmap) {
    ButtonControl b;
    b.id = id;
    b.caption = caption;
    b.row = row;
    b.column = column;
    b.height = height;
    b.width = width;
    b.colours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"};
    b.active = std::move(when);
    b.action = std::move(action);
    b.message = message;
    b.bitmapPlacement = bitmapPlacement;
    b.bitmap = bitmap;
    return b;
}

}  // namespace corvenzia
