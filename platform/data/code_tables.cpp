/*
 * Finds, reads, lists and writes the entries of code tables, each opened at its first use. Access
 * to entries goes through codeTable(), which gives the table already open or opens it in the
 * configuration list; DBTABGET and putCodeEntry then place it with findCode(). These calls move
 * the shared table and leave it in order 1. The names whose failed opening was told are kept until
 * DBCFGOPEN clears them.
 */
#include "platform/data/code_tables.h"

#include <set>

#include "platform/data/notices.h"
#include "platform/data/workspace.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

std::set<std::string>& reported() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

Table* codeTable(const std::string& name) {
    const TableDef* def = findTable(name);
    if (!def || !def->codeTable || !hasWorkspace()) return nullptr;
    Workspace& ws = workspace();
    if (Table* t = ws.table(def->name)) return t;
    Table* t = ws.openQuietly(def->name, ws.configTables());
    // A browse column asks for every row: tell once, not once per row.
    if (!t && reported().insert(def->name).second) tellUser(ws.lastError());
    return t;
}

namespace {

int codeWidth(const Table& t) { return t.dbf().field(t.def().codeField).length; }

std::string trimmed(const Value& v) { return v.isText() ? RTRIM(v.text()) : std::string(); }

}  // namespace

bool findCode(Table& t, const std::string& code) {
    const int w = codeWidth(t);
    // The width is compared with characters, not UTF-8 bytes, as the field keeps one byte for
    // each: "è" counts 1, not 2.
    if (static_cast<int>(utf8Length(code)) > w) return false;
    t.setOrder(1);
    // The blanks keep a seek by leading characters exact: at width 4, "A1" is sought as "A1  " and
    // does not stop at "A10 ".
    return t.seekValue(Value(PADR(code, w)));
}

Value DBTABGET(const std::string& table, const Value& code, const std::string& field) {
    Table* t = codeTable(table);
    if (!t) return Value();
    if (t->dbf().fieldIndex(field) < 0) return Value();
    if (!findCode(*t, trimmed(code))) t->goTo(t->lastRec() + 1);
    return t->get(field);  // the end position reads every field empty
}

Value DBTAB2ARR(const std::string& table) {
    Value out = Value::makeArray();
    Table* t = codeTable(table);
    if (!t) return out;
    // The second field serves as the description; a table with a single field gives an empty value
    // in its place.
    const auto& fields = t->dbf().fields();
    t->setOrder(1);
    for (t->goTop(); !t->eof(); t->skip(1))
        out.array()->push_back(Value::makeArray(
            {t->get(t->def().codeField), fields.size() > 1 ? t->get(fields[1].name) : Value()}));
    return out;
}

bool DBCFGCLOSE(const std::string&) {
    if (!hasWorkspace()) return false;
    workspace().close(workspace().configTables());
    return true;
}

bool DBCFGOPEN(const std::string&) {
    if (!hasWorkspace()) return false;
    // A failure told earlier may be told again from here on.
    reported().clear();
    return workspace().openQuietly("DBTABD", workspace().configTables()) != nullptr;
}

bool putCodeEntry(const std::string& table, const std::string& code,
                  const std::vector<std::pair<std::string, Value>>& fields) {
    Table* t = codeTable(table);
    if (!t) return false;
    try {
        // findCode() is false both for a missing code and for one too wide, so the width is tested
        // again before a row is appended.
        if (findCode(*t, code)) {
            if (!t->lockRecord()) {
                tellUser("Il codice \"" + code + "\" è in uso da un'altra postazione.");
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
        tellUser(e.what());
        return false;
    }
    return true;
}

}  // namespace corvenzia
