// How a window opens and closes its tables. The data layer implements
// TableService (its DFUSE and DFCLOSE behind it); the window template only
// calls through this interface, so windows run before and without it (tests
// install a fake).
#pragma once

#include <string>
#include <vector>

#include "platform/runtime/value.h"

namespace corvenzia {

// A window's open-table list (`aFile`): the tables that this list's opener
// opened, in opening order. A table already open under its name is reused by
// the opener and not recorded here, so closing the list closes only what the
// list opened.
struct OpenTableList {
    std::vector<std::string> tables;
    bool empty() const { return tables.empty(); }
};

class TableService {
  public:
    virtual ~TableService() = default;
    // Opens `table` (or reuses it when open) in the index order (none: as the
    // table stands) and records it in `list` when this call opened it. False
    // when the table does not open; the reason is for the data layer to show.
    virtual bool use(const std::string& table, const Value& order, OpenTableList& list) = 0;
    // Closes every table the list opened and empties the list. The two flags
    // are passed as the windows give them.
    virtual void close(OpenTableList& list, bool flag1, bool flag2) = 0;
};

// The service the windows use. None installed: every open fails, so a window
// with tables does not start, and closing an empty list does nothing.
void setTableService(TableService* service);
TableService* tableService();

// The template's calls through the installed service.
bool openTable(const std::string& table, const Value& order, OpenTableList& list);
void closeTables(OpenTableList& list, bool flag1 = true, bool flag2 = false);

}  // namespace corvenzia
