/*
 * Runs the maintenance of the code tables from their layouts: one edit form and one browse per
 * table, with fields, columns and window size all derived from the column list. DFTABDE turns a
 * table name or a list choice into an index, and browseTable runs the browse at that index. The
 * browse hands inserting and modifying to its paired form, while both send deletions to
 * deleteCodeEntry. The modules are built once and shared for the whole run, so an index must mean
 * the same table in the layouts, the forms and the browses.
 */
#include "platform/forms/dftabde.h"

#include <memory>
#include <vector>

#include "platform/data/db.h"
#include "platform/data/users.h"
#include "platform/forms/browse.h"
#include "platform/forms/context.h"
#include "platform/forms/data_entry.h"
#include "platform/forms/dftab_layout.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/messages.h"
#include "platform/runtime/functions.h"
#include "platform/screen.h"

namespace corvenzia {

namespace {

// True means the caller must stop; the person has already been told why. Any level other than 1 is
// refused.
bool refusedBelowLevel1() {
    if (DFUSERLEV() == 1) return false;
    DBMSGERR("Gestione tabelle riservata agli utenti di livello 1.");
    return true;
}

const ButtonRow kButtons[] = {
    {"but0001", "O^K", 16, 480, 32, 68, "wri", "am", "Registra e chiude", "z_ok.bmp"},
    {"but0002", "^Abort", 16, 552, 32, 68, "esc", "am", "Abbandona senza salvare", "z_cancel.bmp"},
};

// The edit form of one code table: the code, then the table's other fields.
struct CodeTableForm final : FormModule {
    const CodeTableLayout& layout;
    // Sized once in the constructor. bufferFields hands out the addresses of these elements, so
    // the vector must not be resized afterwards.
    std::vector<Value> buffers;  // one per column, in column order

    explicit CodeTableForm(const CodeTableLayout& l)
        : FormModule("dfTabFrm"), layout(l), buffers(l.columns.size()) {}

    std::string formTable() const override { return layout.table; }

    std::vector<BufferField> bufferFields() override {
        std::vector<BufferField> out;
        for (size_t i = 0; i < layout.columns.size(); ++i)
            out.push_back({layout.columns[i].field, &buffers[i]});
        return out;
    }

    // The code: required and unique; it stays as stored while modifying.
    bool codeProcedure(int nPrePost) {
        // Phase 1 only answers whether the code may be edited, false in mode "m", and checks
        // nothing.
        if (nPrePost == 1) return cState != "m";
        // Both checks run before their results are combined, so an empty code does not skip the
        // DDPKCHK call.
        const bool lRet = requiredField(buffers[0], layout.columns[0].heading);
        const bool free =
            WITH_AREA(layout.table, [this] { return DDPKCHK(1, TBPKEXP(oWin), Value(), cState); });
        return lRet && free;
    }

    void keyClash() override { codeProcedure(1); }
    ValidBlock fieldProcedure(const std::string& field) override {
        // Columns after the code get an empty block, so this form adds no check for them.
        if (field != layout.columns[0].field) return {};
        return [this](int n) { return codeProcedure(n); };
    }
    bool deleteProcedure() override { return deleteCodeEntry(layout.table); }

    void activate(const ExeArgs& args, const std::string& cClose) override {
        if (refusedBelowLevel1()) {
            ctx().Act = "esc";  // nothing written: the browse takes nothing in
            return;
        }
        FormModule::activate(args, cClose);
    }

    WindowPtr create() override {
        // Grows by 28 for each column: three columns give 90 + 84 = 174. build() works out its
        // rows from the same formula, so the two must change together.
        const int height = 90 + 28 * static_cast<int>(layout.columns.size());
        return TBBRWNEW(height + 200, 60, height, 640, 2, Value(), 1, layout.table);
    }

    void build(WindowObject& w) override {
        setPlainMembers(w, layout.title, true);
        addStandardMenu(w, {});
        KeySegment code;
        code.field = layout.columns[0].field;
        code.kind = 2;
        // Binds the key segment to the same buffer that the code's edit field uses.
        code.getSet = bufferBlock(buffers[0]);
        code.type = "C";
        code.width = layout.columns[0].width;
        code.name = code.field;
        addPrimaryKey(w, {code});

        // Three columns start at 174 - 36 = 138 and go down through 110 to 82. The last field
        // lands on 82 whatever the count, which keeps it clear of the buttons at 16.
        const int top = 90 + 28 * static_cast<int>(layout.columns.size()) - 36;
        std::vector<FieldRow> fields;
        for (size_t i = 0; i < layout.columns.size(); ++i) {
            // The field takes 8 units per character plus 10, up to 450: 30 characters give 250,
            // while 60 would give 490 and are cut to 450.
            const CodeTableColumn& c = layout.columns[i];
            const int row = top - 28 * static_cast<int>(i);
            // Codes in capitals, as the fields that hold them elsewhere take them.
            FieldRow f{c.field,
                       row,
                       170,
                       std::min(8 * c.width + 10, 450),
                       std::string(static_cast<size_t>(c.width), i == 0 ? '!' : 'X'),
                       c.heading};
            f.prompt = c.heading;
            f.promptRow = row;
            f.promptColumn = 20;
            fields.push_back(std::move(f));
        }
        add(w, fields);
        add(w, kButtons);
    }
};

// The browse of one code table's entries, in code order.
struct CodeTableBrowse final : BrowseModule {
    const CodeTableLayout& layout;
    CodeTableForm& form;

    CodeTableBrowse(const CodeTableLayout& l, CodeTableForm& f)
        : BrowseModule("dfTabDe"), layout(l), form(f) {}

    std::vector<std::string> tables() const override { return {layout.table}; }
    std::string boundTable() const override { return layout.table; }

    void activate(const ExeArgs& args, const std::string& cClose) override {
        if (refusedBelowLevel1()) return;
        BrowseModule::activate(args, cClose);
    }

    WindowPtr create() override { return TBBRWNEW(440, 40, 440, 720, 1, Value(), 1, layout.table); }

    void build(WindowObject& w) override {
        setBrowseMembers(w, "Gestione tabelle - " + layout.title, "");
        std::vector<ColumnRow> columns;
        // A narrow column is still shown 6 wide, but its picture keeps the real width. The blocks
        // copy the table and field names, so they do not depend on the loop variable.
        for (const CodeTableColumn& c : layout.columns)
            columns.push_back(
                {c.heading, std::max<int>(c.width, 6), c.field,
                 [table = layout.table, field = c.field] { return FIELD(table, field); },
                 std::string(static_cast<size_t>(c.width), 'X')});
        addColumns(oWin, columns);
        addStandardMenu(w, {"^Tabella",
                            {"Voci della tabella " + layout.title, "Inserisce una nuova voce",
                             "Modifica la voce corrente", "Cancella la voce corrente",
                             "Cerca una voce per codice"},
                            {}});
    }

    bool editForm(const std::string& cMode, const Array& inherited) override {
        return form.Exe(editArgs(cMode, inherited));
    }

    bool deleteRow() override { return deleteCodeEntry(layout.table); }
};

// Entry i of both vectors belongs to layout i. The browses hold references to the forms, so each
// form sits behind a pointer that keeps its address while the vector grows, and forms is declared
// first so that it is destroyed last.
struct Maintenance {
    std::vector<std::unique_ptr<CodeTableForm>> forms;
    std::vector<std::unique_ptr<CodeTableBrowse>> browses;
    Maintenance() {
        for (const auto& l : codeTableLayouts()) {
            forms.push_back(std::make_unique<CodeTableForm>(l));
            browses.push_back(std::make_unique<CodeTableBrowse>(l, *forms.back()));
        }
    }
};

Maintenance& modules() {
    static Maintenance m;
    return m;
}

bool browseTable(size_t i) {
    ExeArgs a;
    a.nTbOrd = Value(1);  // entries in code order
    return modules().browses[i]->Exe(std::move(a));
}

}  // namespace

bool deleteCodeEntry(const std::string& table) {
    if (refusedBelowLevel1()) return false;
    // The table must already be open; nothing is opened here.
    if (!hasWorkspace() || !workspace().table(table)) return false;
    return WITH_AREA(table, [] {
        // The lock is asked for last, so an entry refused for being at the end or already deleted
        // leaves no lock to release.
        if (DBEOF() || DFISDEL() || !DFNET("rec")) return false;
        DBDELETE();
        DFNET("unl");
        return true;
    });
}

bool DFTABDE(const std::string& table) {
    if (refusedBelowLevel1()) return false;
    const auto& layouts = codeTableLayouts();
    if (!table.empty()) {
        // The name is raised to capitals first, so "tab_gen" finds TAB_GEN. The position is what
        // matters, since browseTable works by index.
        for (size_t i = 0; i < layouts.size(); ++i)
            if (layouts[i].table == UPPER(table)) return browseTable(i);
        DBMSGERR("La tabella " + table + " non è una tabella di codici.");
        return false;
    }
    PickList list;
    list.title = "Gestione tabelle";
    list.headers = {"Tabella", "Contenuto"};
    for (const auto& l : layouts) list.rows.push_back({l.table, l.title});
    for (;;) {
        auto chosen = screen().pickFromList(list);
        if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(layouts.size())) return true;
        // The list opens again on the table just visited. The result of the browse is not looked
        // at, so the list returns even after a refusal.
        list.current = *chosen;
        browseTable(static_cast<size_t>(*chosen));
    }
}

}  // namespace corvenzia
