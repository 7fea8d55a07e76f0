// Code-table maintenance: the list of tables, the browse of one table with
// insert, modify and delete through its edit form, the code's rules, and no
// way in for users below level 1.
#include <gtest/gtest.h>

#include "forms/browse_data_fixture.h"
#include "platform/data/users.h"
#include "platform/forms/dflogin.h"
#include "platform/forms/dftabde.h"
#include "platform/forms/messages.h"

using namespace corvenzia;
using corvenzia::testing::BrowseDataTest;

namespace {

class CodeTables : public BrowseDataTest {
  protected:
    void logIn(int level) {
        std::string e, p = "Password-" + std::to_string(level);
        const std::string name = "utente" + std::to_string(level);
        ASSERT_TRUE(addUser(name, p, level, e)) << e;
        screen_.login(Credentials{name, "Password-" + std::to_string(level)});
        ASSERT_TRUE(DFLOGIN());
        level_ = level;
    }
    void TearDown() override {
        DFLOGOUT();
        BrowseDataTest::TearDown();
    }
    void run(const std::string& table = {}) {
        try {
            DFTABDE(table);
        } catch (const ScriptExhausted&) {
        }
    }
    std::vector<std::string> stored(const std::string& table) {
        std::vector<std::string> out;
        const Value all = DBTAB2ARR(table);
        for (const Value& e : *all.array())
            out.push_back(RTRIM((*e.array())[0].text()) + "|" + RTRIM((*e.array())[1].text()));
        return out;
    }
};

}  // namespace

TEST_F(CodeTables, AnEntryIsInsertedModifiedAndDeletedFromTheListOfTables) {
    logIn(1);
    std::vector<std::string> afterInsert, afterModify;
    std::string title;
    screen_
        .pick(0)  // TAB_GRUP
        .then([&] { title = screen_.top()->title; })
        .choose("11")
        .type("GRU_CODICE", "amm")  // codes in capitals
        .type("GRU_DESCR", "Ammortamenti")
        .press("but0001")
        .then([&] { afterInsert = gridRows(); })
        .moveTo(0)
        .choose("12")
        .type("GRU_DESCR", "Ammortamenti e svalutazioni")
        .press("but0001")
        .then([&] { afterModify = gridRows(); })
        .moveTo(1)  // G1
        .choose("13")
        .answerYes()
        .action("esc")
        .pick(std::nullopt);
    run();
    EXPECT_EQ(screen_.pending(), 0u);
    EXPECT_EQ(title, "Gestione tabelle - Raggruppamenti");
    EXPECT_EQ(afterInsert, (std::vector<std::string>{"AMM|Ammortamenti", "G1|Spese generali",
                                                     "G2|Ricavi di vendita"}));
    EXPECT_EQ(afterModify[0], "AMM|Ammortamenti e svalutazioni");
    EXPECT_EQ(stored("TAB_GRUP"), (std::vector<std::string>{"AMM|Ammortamenti e svalutazioni",
                                                            "G2|Ricavi di vendita"}));
    EXPECT_TRUE(screen_.messages().empty()) << screen_.lastMessage();
}

TEST_F(CodeTables, TheCodeIsRequiredUniqueAndFixedOnceStored) {
    logIn(1);
    std::vector<std::string> messages;
    screen_.choose("11")
        .type("GRU_CODICE", "")
        .then([&] { messages.push_back(screen_.lastMessage()); })
        .type("GRU_CODICE", "G1")
        .then([&] { messages.push_back(screen_.lastMessage()); })
        .action("esc")
        .moveTo(0)
        .choose("12")
        .type("GRU_CODICE", "G9")
        .then([&] { messages.push_back(screen_.lastMessage()); })
        .action("esc")
        .action("esc");
    run("tab_grup");
    EXPECT_EQ(screen_.pending(), 0u);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Codice//" + DFSTDMSG(1003));
    EXPECT_NE(messages[1].find("G1"), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("GRU_CODICE"), std::string::npos) << messages[2];
    EXPECT_EQ(stored("TAB_GRUP"),
              (std::vector<std::string>{"G1|Spese generali", "G2|Ricavi di vendita"}));
}

// Below level 1 nothing opens and nothing is written, by the entry point,
// by the action codes of the browse or by the operations called directly.
TEST_F(CodeTables, ALevelTwoUserReachesNothingByAnyPath) {
    logIn(2);
    const std::string refused = "Gestione tabelle riservata agli utenti di livello 1.";
    EXPECT_FALSE(DFTABDE());
    EXPECT_FALSE(DFTABDE("TAB_GRUP"));
    EXPECT_EQ(screen_.lastMessage(), refused);
    for (const auto& e : screen_.events()) {
        EXPECT_NE(e.kind, ScreenEvent::Kind::PickList);
        EXPECT_NE(e.kind, ScreenEvent::Kind::WindowOpened);
    }
    OpenTableList list;
    ASSERT_TRUE(DFUSE("TAB_GRUP", Value(1), list));
    DBGOTOP();
    EXPECT_FALSE(deleteCodeEntry("TAB_GRUP"));
    DFCLOSE(list);
    EXPECT_EQ(stored("TAB_GRUP"),
              (std::vector<std::string>{"G1|Spese generali", "G2|Ricavi di vendita"}));
}

// A level-1 session whose menus were built for level 1 keeps nothing once
// the user behind it is level 2: the browse's own action codes refuse too.
TEST_F(CodeTables, ActionCodesInsideTheBrowseCheckTheLevelAgain) {
    std::string error, p = "Password-2";
    ASSERT_TRUE(addUser("utente2", p, 2, error)) << error;
    logIn(1);
    screen_
        .then([&] {
            DFLOGOUT();
            screen_.setStandingLogin(Credentials{"utente2", "Password-2"});
            ASSERT_TRUE(DFLOGIN());
            EXPECT_EQ(DFUSERLEV(), 2);
            // level_ stays 1: the menus still offer everything, only the
            // operations stand in the way.
        })
        .action("anr")
        .moveTo(0)
        .action("ecr")
        .answerYes()
        .action("esc");
    run("TAB_GRUP");
    EXPECT_EQ(stored("TAB_GRUP"),
              (std::vector<std::string>{"G1|Spese generali", "G2|Ricavi di vendita"}));
    std::vector<std::string> refusals;
    for (const auto& e : screen_.events()) {
        if (e.kind == ScreenEvent::Kind::WindowOpened) {
            EXPECT_NE(e.title, "Raggruppamenti");  // no edit form
        }
        if (e.kind == ScreenEvent::Kind::Message &&
            e.lines.front().rfind("Gestione tabelle riservata", 0) == 0)
            refusals.push_back(e.lines.front());
    }
    EXPECT_GE(refusals.size(), 2u);  // the insert and the delete
}
