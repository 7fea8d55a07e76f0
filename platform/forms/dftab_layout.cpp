/*
 * Joins a fixed list of code tables and column headings with the data dictionary, which supplies
 * the table titles and the column widths. The result is built once, on the first call, and never
 * changes, so the pointers codeTableLayout returns stay valid while the program runs.
 */
#include "platform/forms/dftab_layout.h"

#include "platform/data/dictionary.h"

namespace corvenzia {

namespace {

struct Row {
    const char* table;
    std::vector<std::pair<const char*, const char*>> columns;  // field, heading
};

// Read top to bottom: the order of the tables, then each one's columns.
const Row kLayouts[] = {
    {"TAB_GRUP", {{"GRU_CODICE", "Codice"}, {"GRU_DESCR", "Descrizione"}}},
    {"TAB_CENC", {{"CEN_CODICE", "Codice"}, {"CEN_DESCR", "Descrizione"}}},
    {"TAB_COMM", {{"COM_CODICE", "Codice"}, {"COM_DESCR", "Descrizione"}}},
    {"TAB_SERV", {{"SERV_COD", "Codice"}, {"SERV_DES", "Descrizione"}}},
    {"TAB_GEN",
     {{"GEN_CODICE", "Codice"},
      {"GEN_DRIVE", "Unità"},
      {"GEN_FILENA", "File di salvataggio"},
      {"GEN_RAGION", "Ragione sociale"}}},
};

std::vector<CodeTableLayout> build() {
    std::vector<CodeTableLayout> out;
    for (const Row& row : kLayouts) {
        const TableDef* def = findTable(row.table);
        CodeTableLayout l;
        l.table = row.table;
        l.title = def ? def->title : row.table;
        for (const auto& [field, heading] : row.columns) {
            // 10 stands when the table or the field is missing from the dictionary; otherwise the
            // field's length is the width.
            int width = 10;
            if (def)
                for (const FieldDef& f : def->fields)
                    if (f.name == field) width = f.length;
            l.columns.push_back({field, heading, width});
        }
        out.push_back(std::move(l));
    }
    return out;
}

}  // namespace

const std::vector<CodeTableLayout>& codeTableLayouts() {
    static const std::vector<CodeTableLayout> layouts = build();
    return layouts;
}

const CodeTableLayout* codeTableLayout(const std::string& table) {
    // The names in the layouts are in capitals, so the argument is raised first; an unlisted table
    // gives null.
    const std::string name = upperName(table);
    for (const auto& l : codeTableLayouts())
        if (l.table == name) return &l;
    return nullptr;
}

}  // namespace corvenzia
