#include "platform/data/dd.h"

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "platform/data/notices.h"
#include "platform/data/save_mark.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "platform/runtime/codepage.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/safe_file.h"

namespace corvenzia {

namespace fs = std::filesystem;

namespace {

fs::path dbfPath(const TableDef& def, const fs::path& folder) {
    return folder / (def.name + ".DBF");
}

std::unique_ptr<OrderStore> freshOrders(const TableDef& def, DbfFile& dbf, const fs::path& folder) {
    if (indexFiles().create) return indexFiles().create(def, dbf, folder);
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& o : def.orders) tags.push_back({o.tag, o.key.text()});
    return makeMemoryOrderStore(tags);
}

void tellError(std::vector<std::string>& messages, const std::string& text) {
    messages.push_back(text);
    tellUser(text);
}

// What is said while tables are held is said once they are closed: a message
// box waits for a person, and no other workstation should wait with it.
struct DeferredTelling {
    std::vector<std::string>& messages;
    std::vector<std::string> pending;
    void add(const std::string& text) {
        messages.push_back(text);
        pending.push_back(text);
    }
    void flush() {
        for (const auto& text : pending) tellUser(text);
        pending.clear();
    }
};

// One more line of a message.
void addLine(std::string& to, const std::string& what) {
    if (!to.empty()) to += "//";
    to += what;
}

// Opens every table for this workstation alone. What stops it is said in
// `busy` (tables open elsewhere: closing the program there helps) or in
// `damaged` (tables that cannot be read: waiting does not help, each named in
// `damagedNames`). With `withoutDamaged`, the tables that cannot be read are
// only left out: the others stay open. `held`, when given, takes the tables
// another workstation holds (with what the refusal said) instead of their
// stopping it.
bool openAllExclusive(const std::vector<const TableDef*>& defs, const fs::path& folder,
                      std::vector<std::unique_ptr<Table>>& out, std::string& busy,
                      std::string& damaged, std::vector<std::string>* damagedNames = nullptr,
                      bool withoutDamaged = false,
                      std::vector<std::pair<const TableDef*, std::string>>* held = nullptr) {
    for (const TableDef* d : defs) {
        try {
            out.push_back(Table::open(*d, folder, kNoOrders, true));
        } catch (const TableBusy& e) {
            if (held)
                held->push_back({d, e.what()});
            else
                addLine(busy, e.what());
        } catch (const DataError& e) {
            addLine(damaged, e.what());
            if (damagedNames) damagedNames->push_back(d->name);
        }
    }
    if (busy.empty() && (damaged.empty() || withoutDamaged)) return true;
    out.clear();
    return false;
}

// The message for a refused openAllExclusive: `what` is what could not be done.
std::string refusal(const std::string& what, const std::string& busy, const std::string& damaged) {
    std::string m = what;
    if (!busy.empty()) m += ": chiudere il programma nelle altre postazioni e riprovare.//" + busy;
    if (!damaged.empty())
        m += std::string(busy.empty() ? ": " : "//") +
             "le tabelle seguenti sono danneggiate e vanno ripristinate dalla copia di "
             "salvataggio.//" +
             damaged;
    return m;
}

// A unique key that only deleted rows hold may be held by any of them: the
// last row that claimed it keeps it.
bool deletedHolder(Table& t, const OrderDef& o, const IndexEntry& held,
                   const IndexEntry& expected) {
    t.goTo(expected.recno);
    if (t.eof() || !t.deleted()) return false;
    t.goTo(held.recno);
    return !t.eof() && t.deleted() && o.key.evaluate(t.dbf()) == held.key;
}

// The table's index, when it holds the orders of the dictionary; nullptr
// when it is missing or holds others.
std::unique_ptr<OrderStore> indexWithItsOrders(Table& t, const fs::path& folder) {
    std::unique_ptr<OrderStore> store = indexFiles().open(t.def(), t.dbf(), folder);
    if (!store) return store;
    auto tags = store->tags();
    if (tags.size() != t.def().orders.size()) return nullptr;
    for (const auto& o : t.def().orders) {
        bool found = false;
        for (const auto& [name, expr] : tags)
            if (upperName(name) == upperName(o.tag) && expr == o.key.text()) found = true;
        if (!found) return nullptr;
    }
    return store;
}

// A table another workstation holds is not checked key by key nor rebuilt
// here; its index's stamp alone says whether it is in step with the rows,
// read without taking the table. A workstation caught between a row and its
// keys leaves the stamp saying otherwise for a moment: asked a few times.
bool stampSaysInStep(const TableDef& def, const fs::path& folder) {
    try {
        auto t = Table::open(def, folder, kNoOrders, false);
        for (int attempt = 0;; ++attempt) {
            std::unique_ptr<OrderStore> store = indexWithItsOrders(*t, folder);
            if (!store) return false;
            std::string why;
            if (store->stepWith(t->fileState(), why) == OrderStore::Step::InStep) return true;
            if (attempt == 4) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            t->dbf().refresh();
        }
    } catch (const std::exception&) {
        return false;
    }
}

// True when the index on disk holds what the rows give: said by its stamp
// when `walk` is false and the stamp answers, else found key by key.
bool indexInStep(Table& t, const fs::path& folder, bool walk) {
    std::unique_ptr<OrderStore> store;
    try {
        store = indexWithItsOrders(t, folder);
        if (!store) return false;
        const TableFileState state = t.fileState();
        std::string why;
        const OrderStore::Step step =
            walk ? OrderStore::Step::Unknown : store->stepWith(state, why);
        if (step == OrderStore::Step::Damaged) return false;
        if (step == OrderStore::Step::InStep) {
            t.attachOrders(std::move(store));
            return true;
        }
        store->verify();
        // Each order's entries as the rows give them, beside the index's own
        // walked one by one: only one order's expected entries are held at
        // a time, never a second copy from the index.
        for (size_t i = 0; i < t.def().orders.size(); ++i) {
            const auto expected = t.expectedEntries(i);
            const OrderDef& o = t.def().orders[i];
            IndexEntry held;
            bool more = store->first(o.tag, held);
            for (const IndexEntry& want : expected) {
                if (!more || held.key != want.key) return false;
                if (held.recno != want.recno && !(o.unique && deletedHolder(t, o, held, want)))
                    return false;
                const IndexEntry from = held;
                more = store->next(o.tag, from, held);
            }
            if (more) return false;
        }
        store->markInStep(state);  // the next start need not walk again
    } catch (const std::exception&) {
        return false;
    }
    t.attachOrders(std::move(store));
    return true;
}

std::string fieldsText(const std::vector<FieldDef>& f) {
    std::string s;
    for (const auto& x : f)
        s += x.name + ":" + static_cast<char>(x.type) + std::to_string(x.length) + "." +
             std::to_string(x.decimals) + ";";
    return s;
}

std::string upperField(std::string s) { return upperName(s); }

// True when the file's fields are the dictionary's: names, types, widths and decimals.
bool sameStructure(const TableDef& def, const DbfFile& file) {
    std::vector<FieldDef> have(file.fields().begin(), file.fields().end());
    for (auto& f : have) f.name = upperField(f.name);
    return fieldsText(have) == fieldsText(def.fields);
}

// The value of an old field for a new field of the dictionary; false when the
// new field cannot hold it unchanged.
bool convert(const Value& v, const FieldDef& to, Value& out) {
    switch (to.type) {
        case FieldType::Character: {
            std::string text;
            if (v.isText())
                text = RTRIM(v.text());
            else if (v.isNumber())
                text = ALLTRIM(v.number().toString());
            else if (v.isDate())
                text = EMPTY(v) ? std::string() : DTOS(v.date());
            else if (v.isLogical())
                text = v.logical() ? "T" : "F";
            if (static_cast<int>(utf8Length(text)) > to.length) return false;
            out = Value(text);
            return true;
        }
        case FieldType::Numeric: {
            Decimal n;
            if (v.isNumber()) {
                n = v.number();
            } else if (v.isText()) {
                const std::string t = ALLTRIM(v.text());
                if (t.empty()) {
                    n = Decimal(0);
                } else {
                    auto parsed = Decimal::parse(t);
                    if (!parsed) return false;
                    n = *parsed;
                }
            } else if (!EMPTY(v)) {
                return false;
            }
            if (ROUND(n, to.decimals) != n) return false;
            out = Value(n);
            return true;
        }
        case FieldType::Date:
            if (v.isDate()) {
                out = v;
                return true;
            }
            if (v.isText()) {
                const std::string t = ALLTRIM(v.text());
                if (t.empty()) {
                    out = Value(Date());
                    return true;
                }
                auto d = Date::fromDtos(t);
                if (!d) return false;
                out = Value(*d);
                return true;
            }
            if (!EMPTY(v)) return false;
            out = Value(Date());
            return true;
        case FieldType::Logical:
            if (v.isLogical()) {
                out = v;
                return true;
            }
            if (!EMPTY(v)) return false;
            out = Value(false);
            return true;
    }
    return false;
}

// Copies every row of `old` into a new file of the dictionary's structure;
// returns the new file's path, or a message in `error`.
bool migrate(const TableDef& def, Table& old, const fs::path& folder, fs::path& made,
             std::string& error) {
    made = folder / (def.name + ".UPD");
    fs::remove(made);
    auto fresh = DbfFile::create(made, def.name, def.fields, !def.orders.empty());
    DbfFile& src = old.dbf();
    std::vector<int> from;
    for (const auto& f : def.fields) from.push_back(src.fieldIndex(f.name));
    const uint32_t n = src.refresh();
    for (uint32_t r = 1; r <= n; ++r) {
        src.goTo(r);
        if (!fresh->appendBlank()) {
            error = "impossibile aggiungere righe al nuovo file";
            return false;
        }
        for (size_t i = 0; i < def.fields.size(); ++i) {
            if (from[i] < 0) continue;
            Value v = src.get(static_cast<size_t>(from[i]));
            Value out;
            bool ok = convert(v, def.fields[i], out);
            if (ok) {
                try {
                    fresh->put(i, out);
                } catch (const DataError&) {
                    ok = false;
                }
            }
            if (!ok) {
                error = "la riga " + std::to_string(r) + " ha nel campo " + def.fields[i].name +
                        " il valore \"" + RTRIM(v.describe()) +
                        "\", che la nuova struttura non può contenere";
                return false;
            }
        }
        if (src.deleted()) fresh->setDeleted(true);
        fresh->unlockRecords();
    }
    fresh->close();
    return true;
}

}  // namespace

std::string structureProblem(const TableDef& def, DbfFile& file) {
    if (sameStructure(def, file)) return {};
    // An older structure of the same table keeps most of its fields.
    std::vector<int> from;
    size_t shared = 0;
    for (const auto& f : def.fields) {
        from.push_back(file.fieldIndex(f.name));
        if (from.back() >= 0) ++shared;
    }
    if (shared * 2 <= def.fields.size())
        return "i suoi campi non sono quelli della tabella " + def.name;
    try {
        const uint32_t n = file.refresh();
        for (uint32_t r = 1; r <= n; ++r) {
            file.goTo(r);
            for (size_t i = 0; i < def.fields.size(); ++i) {
                if (from[i] < 0) continue;
                const Value v = file.get(static_cast<size_t>(from[i]));
                Value out;
                if (!convert(v, def.fields[i], out))
                    return "la riga " + std::to_string(r) + " ha nel campo " + def.fields[i].name +
                           " un valore che la tabella " + def.name + " non può contenere";
            }
        }
    } catch (const DataError& e) {
        return e.what();
    }
    return kNeedsUpdate;
}

bool createTable(const TableDef& def, const fs::path& folder) {
    const fs::path p = dbfPath(def, folder);
    if (fs::exists(p)) return false;
    DbfFile::create(p, def.name, def.fields, !def.orders.empty())->close();
    if (!def.orders.empty() && indexFiles().create) {
        auto t = Table::open(def, folder, kNoOrders, true);
        t->attachOrders(indexFiles().create(def, t->dbf(), folder));
        t->rebuildOrders();  // the new index file takes its name, in step with no rows
        t->close();
    }
    return true;
}

IndexCheck checkIndexes(const fs::path& folder, bool rebuildAll) {
    return checkIndexes(folder, rebuildAll ? IndexCheckMode::Rebuild : IndexCheckMode::Quick);
}

IndexCheck checkIndexes(const fs::path& folder, IndexCheckMode mode) {
    IndexCheck result;
    // A save that a crash broke off may have left an index a key short where
    // the stamps cannot show it: every index is walked then.
    if (mode == IndexCheckMode::Quick && saveWasInterrupted(folder)) mode = IndexCheckMode::Walk;
    const bool rebuildAll = mode == IndexCheckMode::Rebuild;
    const std::string what = rebuildAll ? "ricostruiti" : "controllati";
    std::vector<const TableDef*> defs;
    for (const auto& d : dataDictionary())
        if (!d.orders.empty() && fs::exists(dbfPath(d, folder))) defs.push_back(&d);
    std::vector<std::unique_ptr<Table>> tables;
    std::string busy, damaged;
    // The quick check at start goes on beside the tables other workstations
    // hold, judging each by its stamp (see stampSaysInStep()); one whose
    // stamp does not vouch for it is named, to be checked at a start that
    // finds it free. Any other check, or a walk after a save broken off, needs
    // every table: one held elsewhere stops everything (its rows may be
    // changing). A table that cannot be read is named and the others go on.
    std::vector<std::pair<const TableDef*, std::string>> held;
    if (!openAllExclusive(defs, folder, tables, busy, damaged, &result.damaged, true,
                          mode == IndexCheckMode::Quick ? &held : nullptr)) {
        tellError(result.messages, refusal("Gli indici non possono essere " + what, busy, damaged));
        result.damaged.clear();
        return result;
    }
    for (const auto& [def, said] : held)
        if (!stampSaysInStep(*def, folder)) addLine(busy, said);
    DeferredTelling tell{result.messages, {}};
    if (!busy.empty()) tell.add(refusal("Gli indici non possono essere " + what, busy, {}));
    if (!damaged.empty())
        tell.add("Gli indici delle tabelle seguenti non possono essere " + what +
                 ": le tabelle sono danneggiate e vanno ripristinate dalla copia di "
                 "salvataggio.//" +
                 damaged);
    std::optional<WaitNotice> wait(std::in_place);
    for (auto& t : tables) {
        // What an append stopped half way left after the last row goes first:
        // the next append would write over it, and meanwhile the file's
        // length, which the index's stamp names, is not the table's.
        try {
            if (t->dbf().trimAfterRows()) result.mended.push_back(t->name());
        } catch (const std::exception& e) {
            tell.add(e.what());
        }
        if (rebuildAll ||
            !(!indexFiles().open || indexInStep(*t, folder, mode == IndexCheckMode::Walk))) {
            wait->on("Ricostruzione indici in corso...");
            try {
                t->attachOrders(freshOrders(t->def(), t->dbf(), folder));
                t->rebuildOrders();
                result.rebuilt.push_back(t->name());
            } catch (const std::exception& e) {
                tell.add(std::string("Ricostruzione dell'indice non riuscita.//") + e.what());
                continue;
            }
        }
        // Other programs open the index with the table only when its header
        // says there is one.
        if (indexFiles().open && !t->dbf().structuralIndex()) {
            try {
                t->dbf().setStructuralIndex();
                if (result.mended.empty() || result.mended.back() != t->name())
                    result.mended.push_back(t->name());
            } catch (const std::exception& e) {
                tell.add(e.what());
            }
        }
    }
    for (auto& t : tables) t->close();
    tables.clear();
    wait.reset();
    tell.flush();
    result.done = busy.empty();
    return result;
}

StructureUpdate updateStructures(const fs::path& folder) {
    StructureUpdate result;
    std::vector<const TableDef*> existing;
    for (const auto& d : dataDictionary())
        if (fs::exists(dbfPath(d, folder))) existing.push_back(&d);
    std::vector<std::unique_ptr<Table>> tables;
    std::string busy, damaged;
    if (!openAllExclusive(existing, folder, tables, busy, damaged)) {
        tellError(result.messages,
                  refusal("La struttura delle tabelle non può essere aggiornata", busy, damaged));
        return result;
    }
    DeferredTelling tell{result.messages, {}};
    std::optional<WaitNotice> wait(std::in_place);
    for (const auto& d : dataDictionary()) {
        if (fs::exists(dbfPath(d, folder))) continue;
        wait->on("Aggiornamento in corso...");
        createTable(d, folder);
        result.created.push_back(d.name);
    }
    for (auto& t : tables) {
        const TableDef& def = t->def();
        if (sameStructure(def, t->dbf())) continue;
        wait->on("Aggiornamento in corso...");
        fs::path made;
        std::string error;
        bool ok = false;
        try {
            ok = migrate(def, *t, folder, made, error);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!ok) {
            fs::remove(made);
            tell.add("La tabella " + def.name + " non è stata aggiornata://" + error);
            continue;
        }
        t->close();
        const fs::path file = dbfPath(def, folder);
        const fs::path bak = folder / (def.name + ".BAK");
        fs::remove(bak);
        fs::rename(file, bak);
        fs::rename(made, file);
        syncFolder(folder);  // the new file under its name on the disk (it was synced at close)
        fs::remove(folder / (def.name + ".CDX"));
        if (!def.orders.empty()) {
            auto nt = Table::open(def, folder, kNoOrders, true);
            nt->attachOrders(freshOrders(def, nt->dbf(), folder));
            nt->rebuildOrders();
            nt->close();
        }
        result.updated.push_back(def.name);
    }
    for (auto& t : tables) t->close();
    tables.clear();
    wait.reset();
    tell.flush();
    result.done = true;
    return result;
}

namespace {
// The runtime's own open tables (code tables, users, "dbtabd") belong to this
// workstation: they are closed for the upkeep and "dbtabd" opened again after.
template <class F>
bool withConfigClosed(F&& f) {
    if (!hasWorkspace()) return false;
    Workspace& ws = workspace();
    const bool hadConfig = !ws.configTables().empty();
    ws.close(ws.configTables());
    const bool done = f(ws.folder());
    if (hadConfig) ws.openQuietly("DBTABD", ws.configTables());
    return done;
}
}  // namespace

bool DDINDEX(const Value& mode) {
    IndexCheckMode m = IndexCheckMode::Rebuild;
    if (mode.isNumber() && mode.number() == Decimal(0)) m = IndexCheckMode::Quick;
    if (mode.isNumber() && mode.number() == Decimal(2)) m = IndexCheckMode::Walk;
    return withConfigClosed([&](const fs::path& folder) { return checkIndexes(folder, m).done; });
}

bool DDUPDDBF(const Value&) {
    return withConfigClosed([](const fs::path& folder) { return updateStructures(folder).done; });
}

}  // namespace corvenzia
