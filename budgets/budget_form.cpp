/*
 * Handles the entry, checking, saving and deletion of one budget line for the forms derived from
 * BudgetForm. The fields work on buffers in the object, and each field procedure gets a phase
 * number: 1 asks whether the field may be entered, other values check or complete it.
 * writeFields() then moves the buffers into BUDGET or, without wholeLine, writes just keys and
 * totals. If a modification changes the year, the actual months are first summed from DETTAGLI
 * under a file lock that lasts until the line is committed. Insert, modify and delete are for
 * level 1.
 */
#include "budgets/budget_form.h"

#include "budgets/budget_fields.h"
#include "core/access.h"
#include "core/budget_posting.h"
#include "core/deletes.h"
#include "core/shared_functions.h"
#include "platform/data/code_tables.h"
#include "platform/data/data_error.h"
#include "platform/data/db.h"
#include "platform/data/table.h"
#include "platform/data/table_place.h"
#include "platform/data/users.h"
#include "platform/forms/browse.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/lookups.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

// Tests for exactly 1, not for 1 and above, and gives no message. Where the user has to be told of
// a refusal, level1Operation() is the one to call.
bool BudgetForm::level1() { return currentUserLevel() == 1; }

// Cost centre, type and grouping make the line's key with its year: once the
// line is stored they are not entered, so a modification neither checks them
// against their code tables (a code since removed from its table would be
// swapped for whatever the list offered) nor writes them: the line keeps the
// key its actuals were posted under.
bool BudgetForm::storedKeyField() const { return cState == "m"; }

// BUD_ANNO is not among them because a modification may change the year. writeFields() skips just
// these three on a stored line.
bool BudgetForm::isFixedKey(const std::string& field) {
    return field == "BUD_CENCOS" || field == "BUD_TIPO" || field == "BUD_GRUPPO";
}

bool BudgetForm::level1Operation() {
    if (level1()) return true;
    requireLevel(1);  // tells the user
    return false;
}

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

std::vector<FormModule::BufferField> BudgetForm::bufferFields() {
    // The pointers lead into this object, so a procedure that changes a buffer changes what is
    // saved. The list order is also the order of writing.
    std::vector<BufferField> b = {
        {"BUD_CENCOS", &bud_cencos}, {"BUD_TIPO", &bud_tipo}, {"BUD_GRUPPO", &bud_gruppo}};
    // Without the whole line only the keys are listed, which is why writeFields() takes the months
    // from the record in that case.
    if (!rules_.wholeLine) return b;
    b.push_back({"BUD_ANNO", &bud_anno});
    for (std::size_t m = 0; m < 12; ++m) b.push_back({kBudgetMonths[m], &bud_month[m]});
    if (!rules_.totalAfterActuals) b.push_back({"BUD_TOT", &bud_tot});
    for (std::size_t m = 0; m < 12; ++m) b.push_back({kActualMonths[m], &con_month[m]});
    if (rules_.totalAfterActuals) b.push_back({"BUD_TOT", &bud_tot});
    b.push_back({"CON_TOT", &con_tot});
    return b;
}

// The order differs from the primary key, which starts with the cost centre. Type, grouping and
// cost centre take 1 + 5 + 15 = 21 characters and the year follows; recomputeActuals() relies on
// that 21.
std::string BudgetForm::lineKey() const {
    return corvenzia::lineKey(bud_tipo.text(), bud_gruppo.text(), bud_cencos.text(),
                              bud_anno.text());
}

Decimal BudgetForm::monthsSum(const std::array<Value, 12>& months) const {
    Decimal sum;
    for (const Value& m : months) sum = sum + m.number();
    return sum;
}

// ---------------------------------------------------------------------------
// Field procedures
// ---------------------------------------------------------------------------

bool BudgetForm::BUD_CENCOS(int nPrePost) {
    if (nPrePost == 1) return cState != "m" && level1();
    bool lRet = true;
    bud_cencos = Value(RTRIM(bud_cencos.text()));
    // A stored line skips the table check but still reaches the refresh in phase 2. When the check
    // fails, the required-field test below is not run either.
    if (!storedKeyField() && !DBTABCHK("TAB_CENC", bufferBlock(bud_cencos), "0"))
        lRet = false;
    else if (nPrePost == 2)
        TBDISREF(oWin, "BUD_CENCOS");
    return lRet && requiredField(bud_cencos, "CENTRO DI COSTO");
}

bool BudgetForm::BUD_TIPO(int nPrePost) {
    if (nPrePost == 1) return cState != "m" && level1();
    return accountTypeField(bud_tipo, "TIPO CONTO");
}

bool BudgetForm::BUD_GRUPPO(int nPrePost) {
    if (nPrePost == 1) return cState != "m" && level1();
    bool lRet = true;
    if (!storedKeyField() && !DBTABCHK("TAB_GRUP", bufferBlock(bud_gruppo), "0"))
        lRet = false;
    else if (nPrePost == 2)
        TBDISREF(oWin, "BUD_GRUPPO");
    lRet = lRet && requiredField(bud_gruppo, "RAGGRUPPAMENTO");
    // The primary key is tested whatever came before.
    if (!WITH_AREA("BUDGET", [this] { return DDPKCHK(1, TBPKEXP(oWin), Value(), cState); }))
        return false;
    return lRet;
}

bool BudgetForm::BUD_ANNO(int nPrePost) {
    if (nPrePost == 1) return level1();  // the year of a stored line may change
    // The result is held back so that the key on type, grouping, cost centre and year is tested
    // even when the year was refused.
    const bool lRet = requiredField(bud_anno, "ANNO");
    if (!WITH_AREA("BUDGET", [this] { return DDPKCHK(2, Value(lineKey()), Value(), cState); }))
        return false;
    return lRet;
}

bool BudgetForm::month(int nPrePost) { return nPrePost != 1 || level1(); }

bool BudgetForm::BUD_TOT(int nPrePost) {
    // The total is replaced by the sum in phases 1 to 3, so a typed total does not last: with 100
    // and 50 in two months and nothing elsewhere, 900 becomes 150. This happens before the level
    // is looked at.
    if (nPrePost >= 1 && nPrePost <= 3) bud_tot = Value(monthsSum(bud_month));
    return nPrePost != 1 || level1();
}

bool BudgetForm::CON_TOT(int nPrePost) {
    if (nPrePost >= 1 && nPrePost <= 3) con_tot = Value(monthsSum(con_month));
    return nPrePost != 1 || level1();
}

ValidBlock BudgetForm::fieldProcedure(const std::string& field) {
    if (field == "BUD_CENCOS") return [this](int n) { return BUD_CENCOS(n); };
    if (field == "BUD_TIPO") return [this](int n) { return BUD_TIPO(n); };
    if (field == "BUD_GRUPPO") return [this](int n) { return BUD_GRUPPO(n); };
    if (field == "BUD_ANNO") return [this](int n) { return BUD_ANNO(n); };
    if (field == "BUD_TOT") return [this](int n) { return BUD_TOT(n); };
    if (field == "CON_TOT") return [this](int n) { return CON_TOT(n); };
    // Any name not listed above ends here, a misspelt one too, and is then accepted without a
    // check.
    return [this](int n) { return month(n); };
}

// ---------------------------------------------------------------------------
// The edit cycle's budget steps
// ---------------------------------------------------------------------------

bool BudgetForm::Dcc() {
    // Without entry fields nothing has checked the keys an insert writes.
    if (rules_.wholeLine || cState != "a") return true;
    // Phase 3 checks without refreshing the descriptions. The grouping comes last because its
    // procedure also tests the primary key, which needs all three values; the first failure stops
    // the chain.
    return BUD_CENCOS(3) && BUD_TIPO(3) && BUD_GRUPPO(3);
}

void BudgetForm::keyClash() {
    if (rules_.wholeLine) BUD_GRUPPO(1);
}

bool BudgetForm::furtherKeyChecks() {
    if (!rules_.wholeLine) return true;
    // The same test as in BUD_ANNO(), made on the buffers as they stand at the save. The early
    // return above is for forms that list no year buffer.
    return DDPKCHK(2, Value(lineKey()), Value(), cState);
}

// The DETTAGLI file lock and what was opened for it, let go however the save
// ends.
struct BudgetForm::RegistrationsHeld {
    OpenTableList aFile;
    LockList locks;
    ~RegistrationsHeld() {
        // A destructor that lets an exception out ends the program, so it stops here. The lock
        // goes before the file is closed.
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
    // The lock is tried only once the file is open. If it is refused, what was opened stays in
    // held and is closed by its destructor.
    const bool locked = DFUSE("DETTAGLI", Value(), held.aFile) &&
                        WITH_AREA("DETTAGLI", [&] { return DFFILELOCK(held.locks); });
    if (!locked) {
        DBMSGERR(
            "Le registrazioni sono in uso da un'altra postazione//Il consuntivo del nuovo "
            "anno non può essere ricalcolato ora: riprovare a confermare");
        return false;
    }
    // The rows of the new key lie together in order 6, which leads with type,
    // grouping and cost centre.
    const std::string key = lineKey();
    Table& det = *workspace().table("DETTAGLI");
    Actuals sums;
    try {
        KeepPlace keep(det);
        det.setOrder(6);
        // The seek uses the 21 characters without the year, so rows of other years are met on the
        // way. They are passed over, not taken as the end: the loop stops at the first row with
        // another type, grouping or cost centre. Rows that give no posting are skipped too.
        for (det.seekValue(Value(key.substr(0, 21))); !det.eof(); det.skip(1)) {
            const std::optional<Posting> row = rowPosting(det);
            if (!row) continue;
            const std::string k = row->key();
            if (k.compare(0, 21, key, 0, 21) != 0) break;
            if (k == key) addTo(sums, *row);
        }
    } catch (const DataError& e) {
        DBMSGERR("Il consuntivo del nuovo anno non può essere ricalcolato://" +
                 std::string(e.what()));
        return false;
    }
    const Table& bud = *workspace().table("BUDGET");
    // Tested before any buffer is changed, so a sum too large for its column leaves the months on
    // the form as they were.
    if (!holds(sums, actualColumns(bud.dbf()))) {
        DBMSGERR("Il consuntivo del nuovo anno non può essere ricalcolato://" +
                 lineOverflowText(budgetLineName(bud_tipo.text(), bud_gruppo.text(),
                                                 bud_cencos.text(), bud_anno.text())));
        return false;
    }
    // Only the buffers change here, replacing any actual months typed in the form; writeFields()
    // stores them afterwards.
    for (std::size_t m = 0; m < 12; ++m) con_month[m] = Value(sums.month[m]);
    con_tot = Value(monthsSum(con_month));
    return true;
}

bool BudgetForm::writeFields() {
    return WITH_AREA("BUDGET", [this] {
        const bool insert = !storedKeyField();
        if (!rules_.wholeLine) {
            // The keys from their buffers; the totals from the stored months.
            if (insert) {
                FIELDPUT("BUD_CENCOS", bud_cencos);
                FIELDPUT("BUD_TIPO", bud_tipo);
                FIELDPUT("BUD_GRUPPO", bud_gruppo);
            }
            Decimal budget, actual;
            for (std::size_t m = 0; m < 12; ++m) {
                budget = budget + FIELDGET(kBudgetMonths[m]).number();
                actual = actual + FIELDGET(kActualMonths[m]).number();
            }
            FIELDPUT("BUD_TOT", Value(budget));
            FIELDPUT("CON_TOT", Value(actual));
            return true;
        }
        // Declared outside the test below so that the lock outlasts recomputeActuals() and ends
        // when this block returns, after the writing.
        RegistrationsHeld held;
        // The buffer is padded to 4 characters before comparing, so a short year such as "24"
        // matches a stored "24  " and does not count as a change.
        const bool yearChanged =
            cState == "m" && FIELDGET("BUD_ANNO").text() != PADR(bud_anno.text(), 4);
        if (yearChanged && !recomputeActuals(held)) return false;
        // The FIELDPUT calls name no table, and recomputeActuals() may have opened DETTAGLI since,
        // so BUDGET is made current again.
        DBSELECTAREA("BUDGET");
        for (const auto& b : bufferFields())
            if (insert || !isFixedKey(b.field)) FIELDPUT(b.field, *b.buffer);
        if (yearChanged) DBCOMMIT();  // before the registrations are let go
        return true;
    });
}

bool BudgetForm::deleteProcedure() { return BUDGETDid(); }

// ---------------------------------------------------------------------------
// Edits and delete started by the user
// ---------------------------------------------------------------------------

std::string BudgetForm::viewOnlyText() const {
    return "La riga di budget è solo in visione per il livello di accesso " +
           std::to_string(currentUserLevel()) + "//Nulla è stato registrato";
}

ActionBlock BudgetForm::standardAction(Does does) {
    switch (does) {
        case Does::Insert:
        case Does::Modify: {
            ActionBlock edit = FormModule::standardAction(does);
            // The level is tested when the action runs, not when it is built.
            return [edit] {
                if (level1Operation()) edit();
            };
        }
        case Does::Delete:
            return [this] { remove(true); };
        default:
            return FormModule::standardAction(does);
    }
}

// False means no right, no line or a refused question; true means that the deletion was attempted,
// and a line in use is reported by message.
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
        DBMSGERR(
            "La riga di budget o una sua registrazione è in uso da un'altra postazione//"
            "La cancellazione non è stata eseguita");
    }
    return true;
}

// ---------------------------------------------------------------------------
// Window parts
// ---------------------------------------------------------------------------

void BudgetForm::addCommonParts(WindowObject& w, bool menuHidden,
                                const std::vector<std::string>& helpIds) {
    setPlainMembers(w, "Budget", menuHidden);
    w.W_PAGELABELS = {"Pagina N°1"};
    std::vector<MenuRow> menu = standardMenu(helpIds, recordForm());
    for (MenuRow& r : menu)
        if (r.id == "11" || r.id == "12" || r.id == "13") r.reach = Reach::Level1;
    addMenu(w, menu);
    auto segment = [this](const char* field, int width) {
        return KeySegment{field, 2, bufferOf(field), "C", width, field};
    };
    // The year is not part of this key; it is tested through the second order instead.
    addPrimaryKey(w, {segment("BUD_CENCOS", 15), segment("BUD_TIPO", 1), segment("BUD_GRUPPO", 5)});
}

void BudgetForm::add(WindowObject& w, std::span<const ValueDisplay> rows) {
    for (const ValueDisplay& d : rows) {
        DisplayRow r{d.id,     {},      d.row,     d.column,
                     d.height, d.width, d.picture, {"", "", d.colour, "", ""},
                     d.font};
        r.isVolatile = d.isVolatile;
        // Quarter 3 gives (3 - 1) * 3 = 6, so months 6, 7 and 8, July to September. With 0 the
        // unsigned value wraps to a huge number, which does no harm as only the two quarter cases
        // use it; those need 1 to 4.
        const std::size_t first = static_cast<std::size_t>(d.quarter - 1) * 3;
        auto quarter = [first](const std::array<Value, 12>& months) {
            return Value(months[first].number() + months[first + 1].number() +
                         months[first + 2].number());
        };
        // The value is still empty at this point, so a new kind of display needs its own case
        // here.
        switch (d.shows) {
            case Shows::GroupingDescription:
                r.refreshGroup = "BUDGET-BUD_GRUPPO";
                r.alwaysActive = true;
                r.colours = {"N/G", "G+/G", d.colour, "", ""};
                r.value = [this] { return DBTABGET("TAB_GRUP", bud_gruppo, "GRU_DESCR"); };
                break;
            case Shows::CostCentreDescription:
                r.refreshGroup = "BUDGET-BUD_CENCOS";
                r.alwaysActive = true;
                r.colours = {"N/G", "G+/G", d.colour, "", ""};
                r.value = [this] { return DBTABGET("TAB_CENC", bud_cencos, "CEN_DESCR"); };
                break;
            case Shows::TypeText:
                r.value = [this] {
                    return Value(textEq(bud_tipo.text(), "R") ? "Ricavi" : "Costi");
                };
                break;
            case Shows::BudgetQuarter:
                r.value = [this, quarter] { return quarter(bud_month); };
                break;
            case Shows::ActualQuarter:
                r.value = [this, quarter] { return quarter(con_month); };
                break;
        }
        w.W_CONTROL.push_back(displayControl(r));
    }
}

}  // namespace corvenzia
