// A temporary working folder with every dictionary table created empty, and a
// workspace (workstation) over it that the thin names of db.h use while the
// test runs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/data/cdx_store.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/table.h"
#include "platform/data/workspace.h"
#include "support/index_exact.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

namespace corvenzia::testing {

class DataFolder {
  public:
    DataFolder() {
        setIndexFiles(cdxIndexFiles());
        for (const auto& d : dataDictionary()) createTable(d, dir_.path());
        ws_ = std::make_unique<Workspace>(dir_.path());
        ws_->setLockWaitMs(30);
        setWorkspace(ws_.get());
    }
    ~DataFolder() {
        ws_.reset();
        setWorkspace(nullptr);
    }
    const std::filesystem::path& path() const { return dir_.path(); }
    Workspace& ws() { return *ws_; }
    // Another workstation on the same folder.
    std::unique_ptr<Workspace> station() {
        auto w = std::make_unique<Workspace>(dir_.path());
        w->setLockWaitMs(30);
        return w;
    }

  private:
    TempFolder dir_;
    std::unique_ptr<Workspace> ws_;
};

// Appends chart-of-accounts rows with these codes, through the runtime's
// calls (so their keys and the index's stamp are kept as the program keeps them).
inline void addAccounts(std::initializer_list<const char*> codes) {
    OpenTableList l;
    ASSERT_TRUE(DFUSE("PIANO", Value(), l));
    for (const char* c : codes) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("CONTO", c);
        DFNET("unl");
    }
    DFCLOSE(l);
}

// Runs `f` with `ws` as the installed workspace, then puts the previous back.
template <class F>
auto onStation(Workspace& ws, Workspace& back, F&& f) {
    setWorkspace(&ws);
    struct Restore {
        Workspace& w;
        ~Restore() { setWorkspace(&w); }
    } r{back};
    return f();
}

// The record numbers of the selected table in index order `order`, walked
// from the top down, or from the bottom up (given back in top-down order).
inline std::vector<long> walkRecnos(int order, bool backwards) {
    ORDSETFOCUS(order);
    std::vector<long> out;
    if (!backwards) {
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) out.push_back(RECNO());
        return out;
    }
    DBGOBOTTOM();
    if (!DBEOF())
        for (;;) {
            out.push_back(RECNO());
            DBSKIP(-1);
            if (DBBOF()) break;
        }
    std::reverse(out.begin(), out.end());
    return out;
}

}  // namespace corvenzia::testing
