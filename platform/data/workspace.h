// The work areas of one workstation: the tables it holds open, each under its
// own name, the selected one, and who opened what.
//
// A table opened by DFUSE is reused, with its current row, order and record
// scope, by every later DFUSE of that name until the list that opened it is
// closed; a later opener does not record it, so closing its own list leaves
// the table open for the outer opener. Two workspaces are two workstations:
// each opens its own handles, so their locks exclude each other even inside
// one process.
//
// A program run wires the layer once:
//     Workspace ws(workingFolder);
//     setWorkspace(&ws);
//     installDataServices();   // platform/forms/wiring.h: CDX orders, DFUSE for windows, print
//     cursors
// and then, at start, DDUPDDBF("/UPD") when asked and DDINDEX(0) (dd.h).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/open_table_list.h"
#include "platform/data/scope.h"
#include "platform/data/table.h"

namespace corvenzia {

struct WorkArea {
    std::string alias;
    std::unique_ptr<Table> table;
    RecordScope scope;  // the record scope last handed to the table
    int fileLocks = 0;  // holders of the table's file lock in this workstation
};

// The tables whose files DFFILELOCK locked (one entry per lock taken).
struct LockList {
    std::vector<std::string> tables;
};

class Workspace {
  public:
    explicit Workspace(std::filesystem::path folder);
    ~Workspace();  // commits and closes every table
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::filesystem::path& folder() const { return folder_; }

    // DFUSE: opens the dictionary table `name` (or reuses it), selects it and,
    // when this call opened it, records it in `list`. `order` a number: the
    // controlling order of a table opened here. False, with the reason in
    // lastError(), when the table does not open.
    bool use(std::string_view name, const Value& order, OpenTableList& list);
    // DFCLOSE: closes every table the list opened and empties the list.
    // False, with the reason in lastError(), when a pending row could not be
    // written (its table is closed all the same).
    bool close(OpenTableList& list);
    // Commits and closes every table.
    void closeAll();

    WorkArea* area(std::string_view alias);
    Table* table(std::string_view alias);
    bool select(std::string_view alias);
    WorkArea* selectedArea();
    Table* selected();
    // The selected table, or a DataError when none is.
    Table& current();

    // The table's file lock, shared by DFFILELOCK and DDFILELOCK: taken once
    // per workstation and counted, released when the last holder lets go.
    bool lockFile(std::string_view alias);
    void unlockFile(std::string_view alias);

    // How long a lock request keeps trying (ms); new handles take it too.
    void setLockWaitMs(int ms);
    int lockWaitMs() const { return lockWaitMs_; }

    const std::string& lastError() const { return lastError_; }

    // The form runtime's own open tables ("dbtabd" and the code tables it
    // serves), opened on demand and closed by DBCFGCLOSE.
    OpenTableList& configTables() { return config_; }
    // Opens (or reuses) a table without changing the selected one; nullptr
    // with lastError() set when it does not open.
    Table* openQuietly(std::string_view name, OpenTableList& list);

  private:
    OpenTableList config_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<WorkArea>> areas_;
    WorkArea* lastFound_ = nullptr;  // in areas_; cleared whenever one leaves it
    std::string selected_;
    int lockWaitMs_;
    std::string lastError_;
};

// The workspace of this program run (the workstation). Tests may install
// their own; the thin names of db.h work on it.
void setWorkspace(Workspace* ws);
Workspace& workspace();  // throws std::logic_error when none is installed
bool hasWorkspace();

}  // namespace corvenzia
