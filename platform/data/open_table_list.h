#pragma once

#include <string>
#include <vector>

namespace corvenzia {

// A window's open-table list (`aFile`): the tables that this list's opener
// opened, in opening order. A table already open under its name is reused by
// the opener and not recorded here, so closing the list closes only what the
// list opened.
struct OpenTableList {
    std::vector<std::string> tables;
    bool empty() const { return tables.empty(); }
};

}  // namespace corvenzia
