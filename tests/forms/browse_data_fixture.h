// The browse, data-entry and account tests: a working folder with every table,
// the data layer installed into the form runtime, a scripted screen, the
// menus' user level, and helpers that write rows as another workstation would.
#pragma once

#include <gtest/gtest.h>

#include <string>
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
#include "platform/runtime/functions.h"
#include "platform/scripted/scripted_screen.h"
#include "support/grid_lines.h"

namespace corvenzia::testing {

struct Account {
    std::string conto, descr, cencos, comm, tipo, gruppo;
};

class BrowseDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setScreen(&screen_);
        installDataServices();
        setUserLevelSource([this] { return level_; });
        clearQueuedActions();
        ctx().Act.clear();
        putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Spese generali")}});
        putCodeEntry("TAB_GRUP", "G2", {{"GRU_DESCR", Value("Ricavi di vendita")}});
    }
    void TearDown() override {
        DBCLOSEALL();
        setScreen(nullptr);
        setUserLevelSource(nullptr);
        clearQueuedActions();
    }

    // Appends rows to PIANO from workstation `ws` (this one by default),
    // leaving every table of that workstation as it was.
    static void addAccounts(const std::vector<Account>& rows) {
        OpenTableList list;
        ASSERT_TRUE(DFUSE("PIANO", Value(), list));
        for (const auto& a : rows) {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("CONTO", a.conto);
            FIELDPUT("PIA_DESCR", a.descr);
            FIELDPUT("PIA_CENCOS", a.cencos);
            FIELDPUT("PIA_COMM", a.comm);
            FIELDPUT("PIA_TIPO", a.tipo);
            FIELDPUT("PIA_GRUPPO", a.gruppo);
            DBCOMMIT();
            DFNET("unl");
        }
        DFCLOSE(list);
    }
    // The live rows of PIANO as "CONTO|DESCR|CENCOS|COMM|TIPO|GRUPPO", in
    // record order.
    static std::vector<std::string> storedAccounts() {
        std::vector<std::string> out;
        OpenTableList list;
        EXPECT_TRUE(DFUSE("PIANO", Value(), list));
        Table* t = workspace().table("PIANO");
        const long keep = t->eof() ? 0 : static_cast<long>(t->recNo());
        const int order = t->order();
        t->setOrder(0);
        for (t->goTop(); !t->eof(); t->skip(1)) {
            std::string row;
            const char* sep = "";
            for (const char* f :
                 {"CONTO", "PIA_DESCR", "PIA_CENCOS", "PIA_COMM", "PIA_TIPO", "PIA_GRUPPO"}) {
                row += sep + RTRIM(t->get(f).text());
                sep = "|";
            }
            out.push_back(row);
        }
        t->setOrder(order);
        if (keep) t->goTo(static_cast<uint32_t>(keep));
        DFCLOSE(list);
        return out;
    }
    // The grid of the window on top, one text per row with its cells joined
    // by "|" and trailing blanks cut.
    std::vector<std::string> gridRows() const {
        return gridLines(screen_, [](const std::string& c) { return RTRIM(c); });
    }
    // What a control of the window on top shows, trailing blanks cut.
    std::string shown(const std::string& id) const {
        for (const auto& c : screen_.top()->controls)
            if (c.id == id) return RTRIM(c.text);
        return "(no control " + id + ")";
    }

    DataFolder data_;
    ScriptedScreen screen_;
    int level_ = 1;
};

}  // namespace corvenzia::testing
