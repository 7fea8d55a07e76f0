// Shared pieces of the form-runtime tests: a scripted screen, a fake table
// service and a small configurable window built on the window template.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/forms/tables.h"
#include "platform/forms/window_module.h"
#include "platform/scripted/scripted_screen.h"

namespace corvenzia::testing_forms {

// Tables open by name; a table outside `openable` refuses to open.
class FakeTables : public TableService {
  public:
    std::set<std::string> openable;
    std::map<std::string, int> open;  // table -> times opened (reuse does not count)

    bool use(const std::string& table, const Value&, OpenTableList& list) override {
        if (!openable.count(table)) return false;
        if (open.count(table)) return true;  // reused, not this list's to close
        open[table] = 1;
        list.tables.push_back(table);
        return true;
    }
    void close(OpenTableList& list, bool, bool) override {
        for (const auto& t : list.tables) open.erase(t);
        list.tables.clear();
    }
};

// A plain window whose tables, menu and controls a test chooses.
struct TestWindow : WindowModule {
    explicit TestWindow(std::string name = "Prova") : WindowModule(std::move(name)) {}

    std::vector<std::string> tableList;
    std::function<void(TestWindow&, WindowObject&)> addMenu;  // entries before Z1/Z2
    std::function<void(TestWindow&, WindowObject&)> addControls;
    std::string title = "Finestra di prova";
    bool menuHidden = false;
    int builds = 0;

    std::vector<std::string> tables() const override { return tableList; }
    WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2); }
    void build(WindowObject& w) override {
        ++builds;
        setPlainMembers(w, title, menuHidden);
        if (addMenu) addMenu(*this, w);
        addHiddenEntries(w);
        if (addControls) addControls(*this, w);
    }
};

class FormsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setScreen(&screen_);
        setTableService(&tables_);
        setUserLevelSource([this] { return level_; });
        clearQueuedActions();
        ctx().Act.clear();
    }
    void TearDown() override {
        setScreen(nullptr);
        setTableService(nullptr);
        setUserLevelSource(nullptr);
        clearQueuedActions();
    }

    ScriptedScreen screen_;
    FakeTables tables_;
    int level_ = 1;
};

}  // namespace corvenzia::testing_forms
