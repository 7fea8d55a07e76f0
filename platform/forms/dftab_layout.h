// The five code tables as the form runtime's tools show them: the order in
// which they are listed and printed, and each table's columns (its code
// first) with their Italian headings. The printout and the maintenance both
// read this one table.
#pragma once

#include <string>
#include <vector>

namespace corvenzia {

struct CodeTableColumn {
    std::string field;
    std::string heading;
    int width = 0;  // characters: the field's width
};

struct CodeTableLayout {
    std::string table;                     // TAB_GRUP ...
    std::string title;                     // "Raggruppamenti" ...
    std::vector<CodeTableColumn> columns;  // the code first
};

// TAB_GRUP, TAB_CENC, TAB_COMM, TAB_SERV, TAB_GEN, with their widths taken
// from the data dictionary.
const std::vector<CodeTableLayout>& codeTableLayouts();
// The layout of one table (any case); nullptr for a name that is not one.
const CodeTableLayout* codeTableLayout(const std::string& table);

}  // namespace corvenzia
