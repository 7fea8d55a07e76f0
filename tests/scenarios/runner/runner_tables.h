// Table helpers the runner's extensions share: the dictionary's tables a
// folder lacks, a new sample folder filled through a workstation, a row
// appended by the workstation in use, and a workstation put in use for a
// scope.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/forms/wiring.h"

namespace corvenzia::scenario {

// Creates, empty and with their index files, the dictionary's tables that
// `folder` lacks.
inline void createMissingTables(const std::filesystem::path& folder) {
    setIndexFiles(cdxIndexFiles());
    for (const auto& d : dataDictionary())
        if (!std::filesystem::exists(folder / (d.name + ".DBF"))) createTable(d, folder);
}

// Creates every table of the dictionary in `folder`, empty, and runs
// `fill(ws)` with a workstation `ws` on the folder in use; afterwards no
// workstation is in use.
template <class Fill>
void fillNewFolder(const std::filesystem::path& folder, Fill&& fill) {
    installDataServices();
    for (const auto& d : dataDictionary()) createTable(d, folder);
    Workspace ws(folder);
    setWorkspace(&ws);
    struct Back {
        ~Back() { setWorkspace(nullptr); }
    } back;
    fill(ws);
}

// Appends a row to `table` through the workstation in use, with these fields.
inline void appendRow(const char* table, const std::vector<std::pair<const char*, Value>>& fields) {
    OpenTableList l;
    if (!DFUSE(table, Value(), l)) throw std::runtime_error(std::string("cannot open ") + table);
    if (!DFNET("app")) throw std::runtime_error(std::string("cannot append to ") + table);
    for (const auto& [f, v] : fields) FIELDPUT(f, v);
    DBCOMMIT();
    DFNET("unl");
    DFCLOSE(l);
}

// Puts `w` in use until the scope ends, then the workstation that was.
class UsingWorkspace {
  public:
    explicit UsingWorkspace(Workspace* w) : back_(hasWorkspace() ? &workspace() : nullptr) {
        setWorkspace(w);
    }
    ~UsingWorkspace() { setWorkspace(back_); }
    UsingWorkspace(const UsingWorkspace&) = delete;
    UsingWorkspace& operator=(const UsingWorkspace&) = delete;

  private:
    Workspace* back_;
};

}  // namespace corvenzia::scenario
