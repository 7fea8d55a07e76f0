/*
 * Checks a typed code against a table and, when it is not there, lets the person pick a row
 * instead. DBTABCHK works on a named code table and writes the chosen code back through the
 * caller's block, while DBLOOK works on the selected table and answers by where it leaves it. Both
 * fall back on chooseRow, which lists the rows through offer and moves the table to the one
 * picked.
 */
#include "platform/forms/lookups.h"

#include "platform/data/code_tables.h"
#include "platform/data/workspace.h"
#include "platform/forms/messages.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "platform/screen.h"

namespace corvenzia {

namespace {

std::string trimmed(const Value& v) { return v.isText() ? RTRIM(v.text()) : std::string(); }

// The rows of a table in its controlling order as a choice list: the first
// column `first`, then the table's description (its second field).
struct Offered {
    PickList list;
    // recnos[i] is the record behind list.rows[i]; the two must be filled together, because the
    // choice comes back as a row index.
    std::vector<uint32_t> recnos;
};

Offered offer(Table& t, const std::string& first, const std::string& typed,
              const LogicalBlock& filter) {
    Offered o;
    const auto& fields = t.dbf().fields();
    const std::string second = fields.size() > 1 ? fields[1].name : first;
    o.list.title = t.def().title.empty() ? t.name() : t.def().title;
    o.list.headers = {"Codice", "Descrizione"};
    int current = -1;
    const std::string typedKey = fitsCp858(typed) ? utf8ToCp858(typed) : std::string();
    for (t.goTop(); !t.eof(); t.skip(1)) {
        if (filter && !filter()) continue;
        const std::string code = RTRIM(t.get(first).text());
        o.list.rows.push_back({code, RTRIM(t.get(second).text())});
        o.recnos.push_back(t.recNo());
        // The list opens on the first offered row whose key is not below the typed text: with A1,
        // B2 and C3, typing "B" starts on B2. If no key reaches it, the first row is used.
        if (current < 0 && t.order() != 0 && t.keyOf(t.order()) >= typedKey)
            current = static_cast<int>(o.recnos.size()) - 1;
    }
    o.list.current = current < 0 ? 0 : current;
    return o;
}

// Offers the rows of `t` and moves the table to the one chosen; false when
// there is none to offer or none was chosen.
bool chooseRow(Table& t, const std::string& first, const std::string& typed,
               const LogicalBlock& filter) {
    const Offered o = offer(t, first, typed, filter);
    if (o.list.rows.empty()) return false;
    const auto chosen = screen().pickFromList(o.list);
    if (!chosen) return false;
    t.goTo(o.recnos[static_cast<size_t>(*chosen)]);
    return true;
}

}  // namespace

bool DBTABCHK(const std::string& table, const GetSetBlock& block, const std::string& /*mode*/) {
    const std::string code = trimmed(block());
    if (code.empty()) return true;
    Table* t = codeTable(table);
    if (!t) return false;
    if (findCode(*t, code)) return true;
    if (hasScreen()) {
        if (chooseRow(*t, t->def().codeField, code, {})) {
            block(t->get(t->def().codeField));
            return true;
        }
        DBMSGERR("Codice \"" + code + "\" non presente nella tabella " + t->def().title + ".");
    }
    // Without a screen an unknown code is refused with no message.
    return false;
}

LookupDescriptor wholeTableLookup(const Value& key, const std::string& mode) {
    LookupDescriptor d;
    d.order = 1;
    d.key = key;
    d.filter = alwaysTrue();
    d.breakBlock = alwaysFalse();
    d.mode = mode;
    d.p11 = alwaysTrue();
    d.p12 = true;
    return d;
}

bool DBLOOK(const LookupDescriptor& d) {
    Table& t = workspace().current();
    const std::string typed = trimmed(d.key);
    if (typed.empty()) {
        // One past the last record is the end position: with 120 records, number 121.
        t.goTo(t.lastRec() + 1);
        return true;
    }
    const OrderDef* o = t.def().order(d.order);
    if (!o) return false;
    t.setOrder(d.order);
    const int width = o->key.length(t.dbf());
    // The text is padded to the key's width, "AB" becoming "AB  " for a width of 4. Longer text
    // skips the search, since cutting it to fit could match a different code. A row found must
    // also pass the filter.
    if (static_cast<int>(utf8Length(typed)) <= width && t.seekValue(Value(PADR(typed, width))) &&
        (!d.filter || d.filter()))
        return true;
    if (!hasScreen()) return false;
    const std::string first = d.field.empty() ? o->key.parts.front().field : d.field;
    if (chooseRow(t, first, typed, d.filter)) return true;
    // Leaves no row current after a refused choice, so the caller cannot take a neighbouring row
    // for the answer.
    t.goTo(t.lastRec() + 1);
    DBMSGERR("Codice \"" + typed + "\" non presente nella tabella " + t.name() + ".");
    return false;
}

}  // namespace corvenzia
