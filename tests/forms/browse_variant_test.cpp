// The browse variant of the window template: the insert chain after "new",
// "rep" after every edit, the totals around a modification that was
// abandoned and around a delete that was refused, and the window object built
// once.
#include <gtest/gtest.h>

#include <functional>

#include "forms/browse_data_fixture.h"
#include "platform/forms/browse.h"
#include "platform/forms/messages.h"

using namespace corvenzia;
using corvenzia::testing::BrowseDataTest;

namespace {

struct TestBrowse final : BrowseModule {
    TestBrowse() : BrowseModule("Prova") {}
    std::function<void(const std::string&)> form;  // what the edit form does
    std::function<bool()> remove;                  // the delete procedure
    std::vector<std::string> opened;
    int builds = 0;

    std::vector<std::string> tables() const override { return {"PIANO"}; }
    std::string boundTable() const override { return "PIANO"; }
    WindowPtr create() override { return TBBRWNEW(475, 5, 600, 800, 1, Value(), 1, "PIANO"); }
    void build(WindowObject& w) override {
        ++builds;
        setBrowseMembers(w, "Prova", "");
        // A totalled column: one per row, so the total counts the rows.
        ValueBlock one = [] { return Value(1); };
        TBADDCOLUMN(oWin, [] { return FIELD("PIANO", "CONTO"); }, 10, "CONTO", "CONTO", {}, "", "",
                    Value(), {}, Value(), "", {});
        TBADDCOLUMN(oWin, one, 3, "exp00000001", "N", one, "999", "999", Value(), {}, Value(), "",
                    {});
        addStandardMenu(w, {"File", {}, {}});
    }
    bool editForm(const std::string& cMode, const Array&) override {
        opened.push_back(cMode);
        if (form) form(cMode);
        return true;
    }
    bool deleteRow() override { return remove ? remove() : false; }
};

class BrowseVariant : public BrowseDataTest {
  protected:
    void run() {
        try {
            browse_.Exe();
        } catch (const ScriptExhausted&) {
        }
    }
    std::string total() { return RTRIM(LTRIM(browseTotals(*browse_.oWin).at(1).toString())); }
    TestBrowse browse_;
};

TEST_F(BrowseVariant, NewStartsTheNextInsertionAndEveryEditLeavesRep) {
    int n = 0;
    browse_.form = [&](const std::string&) {
        ++n;
        addAccounts({{"A" + std::to_string(n), "x", "", "", "", ""}});
        DBSELECTAREA("PIANO");
        DBGOBOTTOM();
        ctx().Act = n < 3 ? "new" : "wri";
    };
    screen_.choose("11").then([&] {
        EXPECT_EQ(ctx().Act, "rep");
        EXPECT_EQ(browse_.opened, (std::vector<std::string>{"a", "a", "a"}));
        EXPECT_EQ(gridRows().size(), 3u);
        EXPECT_EQ(total(), "3");
    });
    screen_.action("esc");
    run();
}

TEST_F(BrowseVariant, TotalsStayTrueAroundAnAbandonedEditAndARefusedDelete) {
    addAccounts({{"A1", "x", "", "", "", ""}, {"A2", "y", "", "", "", ""}});
    browse_.form = [](const std::string&) { ctx().Act = "esc"; };
    browse_.remove = [] { return false; };
    screen_.choose("12")
        .then([&] {
            EXPECT_EQ(ctx().Act, "rep");
            EXPECT_EQ(total(), "2");
        })
        .choose("13")
        .answerYes()
        .then([&] {
            EXPECT_EQ(total(), "2");
            EXPECT_EQ(gridRows().size(), 2u);
            EXPECT_EQ(screen_.lastMessage(),
                      "Il record è in uso da un'altra postazione//La cancellazione non è stata "
                      "eseguita");
        })
        .action("esc");
    run();
    // Opened again: the same window object, built once.
    screen_.action("esc");
    run();
    EXPECT_EQ(browse_.builds, 1);
    EXPECT_EQ(browseColumns(*browse_.oWin).size(), 2u);
}

}  // namespace
