// The whole program run in a fresh working folder, driven by a scripted
// screen: a user in the users table, the program started as app/main.cpp
// starts it, and what happened on the way recorded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/menu_entries.h"
#include "core/startup.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/users.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"
#include "platform/scripted/scripted_screen.h"
#include "support/print_value.h"
#include "support/temp_folder.h"

namespace corvenzia::testing {

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
        Settings::instance().reset();
        ExitProcedures::instance().reset();
        clearQueuedActions();
        ctx().Act.clear();
        setScreen(&screen_);
        setStartupHooks({[this] {
                             trace.push_back("application window");
                             return true;
                         },
                         [this] { trace.push_back("timed objects removed"); }});
        // Runs after every other exit procedure: what was still open then.
        addExitProcedure("test", [this] {
            ended = true;
            if (hasWorkspace())
                for (const char* t :
                     {"DETTAGLI", "BUDGET", "PIANO", "RECOVER", "DBUSERS", "DBTABD"})
                    if (workspace().area(t)) openAtEnd.push_back(t);
        });
    }

    void TearDown() override {
        setScreen(nullptr);
        setStartupHooks({});
        setUserLevelSource(nullptr);
        clearQueuedActions();
        std::filesystem::current_path(previous_);
    }

    // A user of the users table.
    void addUser(const std::string& name, int level, std::string password = "segreta-1") {
        installDataServices();
        Workspace ws(folder_.path());
        setWorkspace(&ws);
        if (const TableDef* users = findTable("DBUSERS")) createTable(*users, folder_.path());
        std::string error;
        ASSERT_TRUE(corvenzia::addUser(name, password, level, error)) << error;
        setWorkspace(nullptr);
    }

    // Starts the program; the exit code once it ended, -1 when the script ran
    // out while the program still waited for the person.
    int run(const std::vector<std::string>& args = {}) {
        try {
            return runApplication(args, mainMenuEntries());
        } catch (const ScriptExhausted&) {
            return -1;
        }
    }

    bool exists(const std::string& file) const {
        return findFileNoCase(folder_.path(), file).has_value();
    }

    // The events of one kind, in order.
    std::vector<ScreenEvent> events(ScreenEvent::Kind kind) const {
        std::vector<ScreenEvent> out;
        for (const auto& e : screen_.events())
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    TempFolder folder_;
    std::filesystem::path previous_;
    ScriptedScreen screen_;
    std::vector<std::string> trace;
    bool ended = false;
    std::vector<std::string> openAtEnd;
};

}  // namespace corvenzia::testing
