// A working folder with every table, the data layer installed, a scripted
// screen, and a helper that appends rows to a table; for the selection
// windows and the reports that open them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/data_folder.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/print/print.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "platform/scripted/scripted_screen.h"

namespace corvenzia::testing {

using Row = std::vector<std::pair<std::string, Value>>;

class ReportDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setScreen(&screen);
        installDataServices();
        setUserLevelSource([] { return 1; });
        clearQueuedActions();
        ctx().Act.clear();
        // Printed values take the pictures as the program's start installs them.
        setPictureFormatter(runtimePictureFormat);
    }
    void TearDown() override {
        setPictureFormatter({});
        DBCLOSEALL();
        setScreen(nullptr);
        setUserLevelSource(nullptr);
        clearQueuedActions();
    }

    // Appends the rows to the table, leaving the tables as they were.
    static void addRows(const std::string& table, const std::vector<Row>& rows) {
        OpenTableList list;
        ASSERT_TRUE(DFUSE(table, Value(), list));
        for (const auto& r : rows) {
            ASSERT_TRUE(DFNET("app"));
            for (const auto& [field, value] : r) FIELDPUT(field, value);
            DBCOMMIT();
            DFNET("unl");
        }
        DFCLOSE(list);
    }

    // The values of `field` of the rows a record scope admits, in the order.
    static std::vector<std::string> walk(const std::string& table, int order,
                                         const RecordScope& scope, const std::string& field) {
        std::vector<std::string> out;
        OpenTableList list;
        EXPECT_TRUE(DFUSE(table, Value(order), list));
        Table* t = workspace().table(table);
        ScopeCursor w(*t, scope);
        for (w.first(); !w.eof(); w.skip()) out.push_back(RTRIM(t->get(field).text()));
        DFCLOSE(list);
        return out;
    }

    DataFolder folder;
    ScriptedScreen screen;
};

}  // namespace corvenzia::testing
