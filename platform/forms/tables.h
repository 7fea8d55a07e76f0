// How a window opens and closes its tables. The window template only calls
// through the TableService interface, so windows run before and without the
// data layer's workspace (tests install a fake); workspaceTableService() is
// the one over the workspace.
#pragma once

#include <string>
#include <vector>

#include "platform/data/open_table_list.h"
#include "platform/runtime/value.h"

namespace corvenzia {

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

// The service over the installed workspace: DFUSE and DFCLOSE, so a window
// that cannot open its table shows why.
TableService& workspaceTableService();

// The template's calls through the installed service.
bool openTable(const std::string& table, const Value& order, OpenTableList& list);
void closeTables(OpenTableList& list, bool flag1 = true, bool flag2 = false);

}  // namespace corvenzia
