#include "platform/data/code_tables.h"

#include <set>

#include "platform/data/workspace.h"
#include "platform/forms/messages.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "platform/screen.h"

namespace corvenzia {

namespace {

std::set<std::string>& reported() {
    static std::set<std::string> names;
    return names;
}

// The open code table, or nullptr for a name that is not a code table or a
// file that does not open (the reason then goes to the error box once).
Table* codeTable(const std::string& name) {
    const TableDef* def = findTable(name);
    if (!def || !def->codeTable || !hasWorkspace()) return nullptr;
    Workspace& ws = workspace();
    if (Table* t = ws.table(def->name)) return t;
    Table* t = ws.openQuietly(def->name, ws.configTables());
    // A browse column asks for every row: tell once, not once per row.
    if (!t && hasScreen() && reported().insert(def->name).second) DBMSGERR(ws.lastError());
    return t;
}

int codeWidth(const Table& t) { return t.dbf().field(t.def().codeField).length; }

std::string trimmed(const Value& v) { return v.isText() ? RTRIM(v.text()) : std::string(); }

// Seeks the exact code; leaves the table on it when found.
bool findCode(Table& t, const std::string& code) {
    const int w = codeWidth(t);
    if (static_cast<int>(utf8Length(code)) > w) return false;
    t.setOrder(1);
    return t.seekValue(Value(PADR(code, w)));
}

// The rows of a table in its controlling order as a choice list: the first
// column `first`, then the table's description (its second field).
struct Offered {
    PickList list;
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
        if (current < 0 && t.order() != 0 && t.keyOf(t.order()) >= typedKey)
            current = static_cast<int>(o.recnos.size()) - 1;
    }
    o.list.current = current < 0 ? 0 : current;
    return o;
}

}  // namespace

Value DBTABGET(const std::string& table, const Value& code, const std::string& field) {
    Table* t = codeTable(table);
    if (!t) return Value();
    if (t->dbf().fieldIndex(field) < 0) return Value();
    if (!findCode(*t, trimmed(code))) t->goTo(t->lastRec() + 1);
    return t->get(field);  // the end position reads every field empty
}

bool DBTABCHK(const std::string& table, const GetSetBlock& block, const std::string& /*mode*/) {
    const std::string code = trimmed(block());
    if (code.empty()) return true;
    Table* t = codeTable(table);
    if (!t) return false;
    if (findCode(*t, code)) return true;
    if (hasScreen()) {
        Offered o = offer(*t, t->def().codeField, code, {});
        if (!o.list.rows.empty()) {
            if (auto chosen = screen().pickFromList(o.list)) {
                t->goTo(o.recnos[static_cast<size_t>(*chosen)]);
                block(t->get(t->def().codeField));
                return true;
            }
        }
        DBMSGERR("Codice \"" + code + "\" non presente nella tabella " + t->def().title + ".");
    }
    return false;
}

Value DBTAB2ARR(const std::string& table) {
    Value out = Value::makeArray();
    Table* t = codeTable(table);
    if (!t) return out;
    const auto& fields = t->dbf().fields();
    t->setOrder(1);
    for (t->goTop(); !t->eof(); t->skip(1))
        out.array()->push_back(Value::makeArray(
            {t->get(t->def().codeField), fields.size() > 1 ? t->get(fields[1].name) : Value()}));
    return out;
}

bool DBLOOK(const LookupDescriptor& d) {
    Table& t = workspace().current();
    const std::string typed = trimmed(d.key);
    if (typed.empty()) {
        t.goTo(t.lastRec() + 1);
        return true;
    }
    const OrderDef* o = t.def().order(d.order);
    if (!o) return false;
    t.setOrder(d.order);
    const int width = o->key.length(t.dbf());
    if (static_cast<int>(utf8Length(typed)) <= width && t.seekValue(Value(PADR(typed, width))) &&
        (!d.filter || d.filter()))
        return true;
    if (!hasScreen()) return false;
    const std::string first = d.field.empty() ? o->key.parts.front().field : d.field;
    Offered list = offer(t, first, typed, d.filter);
    if (!list.list.rows.empty()) {
        if (auto chosen = screen().pickFromList(list.list)) {
            t.goTo(list.recnos[static_cast<size_t>(*chosen)]);
            return true;
        }
    }
    t.goTo(t.lastRec() + 1);
    DBMSGERR("Codice \"" + typed + "\" non presente nella tabella " + t.name() + ".");
    return false;
}

bool DBCFGCLOSE(const std::string&) {
    if (!hasWorkspace()) return false;
    workspace().close(workspace().configTables());
    return true;
}

bool DBCFGOPEN(const std::string&) {
    if (!hasWorkspace()) return false;
    reported().clear();
    return workspace().openQuietly("DBTABD", workspace().configTables()) != nullptr;
}

bool putCodeEntry(const std::string& table, const std::string& code,
                  const std::vector<std::pair<std::string, Value>>& fields) {
    Table* t = codeTable(table);
    if (!t) return false;
    try {
        if (findCode(*t, code)) {
            if (!t->lockRecord()) {
                if (hasScreen())
                    DBMSGERR("Il codice \"" + code + "\" è in uso da un'altra postazione.");
                return false;
            }
        } else {
            if (static_cast<int>(utf8Length(code)) > codeWidth(*t)) return false;
            if (!t->appendBlank()) return false;
            t->put(t->def().codeField, Value(code));
        }
        for (const auto& [name, value] : fields) t->put(name, value);
        t->unlockRecords();
    } catch (const DataError& e) {
        t->unlockRecords();
        if (hasScreen()) DBMSGERR(e.what());
        return false;
    }
    return true;
}

}  // namespace corvenzia
