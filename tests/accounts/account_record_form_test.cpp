// The account record form: views the current account, pages through the
// chart, inserts, modifies and deletes from its own menu for users of every
// level, and opens the chart-of-accounts browse as a list.
#include <gtest/gtest.h>

#include "accounts/accounts.h"
#include "forms/browse_data_fixture.h"
#include "platform/forms/messages.h"

using namespace corvenzia;
using corvenzia::testing::BrowseDataTest;
using corvenzia::testing::onStation;

namespace {

// Each test queues its script on screen_ first; the steps and their `then` checks run inside
// form(), so locals they capture must live until it returns.
class RecordForm : public BrowseDataTest {
  protected:
    void SetUp() override {
        BrowseDataTest::SetUp();
        // Added after the base set-up, in this order, which makes A2 record 2: the tests that lock
        // or delete it from another workstation go there with DBGOTO(2).
        addAccounts({{"A1", "Primo", "SI", "NO", "S", "G1"},
                     {"A2", "Secondo", "NO", "NO", "R", "G2"},
                     {"A3", "Terzo", "SI", "SI", "S", "G1"}});
    }
    void form() {
        // Running out of script steps counts as a normal end, so the checks that follow form()
        // still run.
        try {
            PIAFrmExe();
        } catch (const ScriptExhausted&) {
        }
    }
};

TEST_F(RecordForm, ViewsAndPagesThroughTheAccounts) {
    screen_
        .then([&] {
            EXPECT_EQ(shown("CONTO"), "A1");
            EXPECT_EQ(shown("GRU_DESCR"), "Spese generali");
        })
        .type("CONTO", "ZZ")  // nothing can be typed while viewing
        .action("skn")
        .then([&] {
            EXPECT_EQ(shown("CONTO"), "A2");
            EXPECT_EQ(shown("GRU_DESCR"), "Ricavi di vendita");
        })
        .action("skn")
        .action("skn")  // at the end the last account stays
        .then([&] { EXPECT_EQ(shown("CONTO"), "A3"); })
        .action("skp")
        .then([&] { EXPECT_EQ(shown("CONTO"), "A2"); })
        .press("but0016");  // "A^bbandona" closes the form
    form();
    // The "ZZ" typed over A1's code did not reach the table, although the form moved on to other
    // accounts afterwards.
    EXPECT_EQ(storedAccounts().front(), "A1|Primo|SI|NO|S|G1");
    EXPECT_TRUE(screen_.windows().empty());
}

TEST_F(RecordForm, InsertsForUsersOfEveryLevelAndShowsTheNewAccount) {
    // A level at which the browse disables its insert entry (its own test uses level 2) must not
    // stop the insertion here.
    level_ = 3;
    screen_.choose("11")
        .then([&] { EXPECT_EQ(shown("PIA_CENCOS"), "SI"); })
        .type("CONTO", "b1")
        .type("PIA_DESCR", "Nuovo")
        .type("PIA_COMM", "no")
        .type("PIA_TIPO", "s")
        .type("PIA_GRUPPO", "g2")
        .action("wri")
        .then([&] { EXPECT_EQ(shown("CONTO"), "B1"); })
        .choose("11")
        .type("CONTO", "b2")
        .action("esc")  // abandoned: the form shows the account it showed before
        .then([&] {
            EXPECT_EQ(shown("CONTO"), "B1");
            EXPECT_EQ(screen_.top()->title, "Piano dei Conti");
        })
        .press("but0016");
    form();
    // Typed in lower case, the code, the options and the grouping are stored in capitals, and the
    // untyped PIA_CENCOS keeps the "SI" the form proposed.
    EXPECT_EQ(storedAccounts().back(), "B1|Nuovo|SI|NO|S|G2");
    // Three accounts from the set-up plus B1; the abandoned b2 adds none.
    EXPECT_EQ(storedAccounts().size(), 4u);
}

// Tries the delete three times on A2: declined at the question, accepted while another workstation
// holds the record, and accepted once that lock is gone.
TEST_F(RecordForm, DeletesAfterAskingAndTellsWhenTheAccountIsLockedElsewhere) {
    auto other = data_.station();
    // Declared outside the steps because one step opens and locks the table and a later one closes
    // it.
    OpenTableList theirs;
    screen_.action("skn")
        .choose("13")
        .answerYes(false)
        .then([&] { EXPECT_EQ(storedAccounts().size(), 3u); })
        .then([&] {
            onStation(*other, data_.ws(), [&] {
                ASSERT_TRUE(DFUSE("PIANO", Value(), theirs));
                DBGOTO(2);
                // Locks record 2 alone, the account the form is showing, so the refusal comes from
                // the record and not from the table.
                ASSERT_TRUE(DFNET("rec"));
            });
        })
        .choose("13")
        .answerYes()
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "Il record è in uso da un'altra postazione//La cancellazione non è stata "
                      "eseguita");
            EXPECT_EQ(shown("CONTO"), "A2");
            // Closing the other workstation's tables frees the record, so the next attempt goes
            // through and the form moves on to A3.
            onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
        })
        .choose("13")
        .answerYes()
        .then([&] { EXPECT_EQ(shown("CONTO"), "A3"); })
        .press("but0016");
    form();
    EXPECT_EQ(storedAccounts(),
              (std::vector<std::string>{"A1|Primo|SI|NO|S|G1", "A3|Terzo|SI|SI|S|G1"}));
}

TEST_F(RecordForm, ADeleteWithNoCurrentAccountOrOfOneDeletedElsewhereSaysSo) {
    auto other = data_.station();
    screen_.action("skn")
        .choose("13")
        .then([&] {  // while the question waits, another workstation deletes A2
            // This step stands between the menu choice and the answer, so A2 disappears after the
            // form has asked but before it deletes. The form has to look at the record again once
            // the answer is in.
            onStation(*other, data_.ws(), [&] {
                OpenTableList l;
                ASSERT_TRUE(DFUSE("PIANO", Value(), l));
                DBGOTO(2);
                ASSERT_TRUE(DFNET("rec"));
                DBDELETE();
                DFNET("unl");
                DFCLOSE(l);
            });
        })
        .answerYes()
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "Il record è già stato cancellato da un'altra postazione//La cancellazione "
                      "non è stata eseguita");
            // One past the last record leaves PIANO with no current account. Here the form still
            // asks, and gives message 1002 after the yes.
            WITH_AREA("PIANO", [] { DBGOTO(LASTREC() + 1); });
        })
        .choose("13")
        .answerYes()
        .then([&] { EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1002)); })
        .press("but0016");
    form();
    // Of three accounts, just the one deleted by the other workstation is missing: neither attempt
    // from the form took a neighbour in its place.
    EXPECT_EQ(storedAccounts().size(), 2u);
}

TEST_F(RecordForm, FindsAnAccountByKeyAndThroughTheSearchWindow) {
    // The key is found although typed in lower case. pick counts from 0, so 1 takes the second
    // account, A2, and the failed search for "Z" must leave the form there.
    screen_.action("win")
        .answerText("a3")
        .then([&] { EXPECT_EQ(shown("CONTO"), "A3"); })
        .action("A07")
        .pick(1)
        .then([&] { EXPECT_EQ(shown("CONTO"), "A2"); })
        .action("win")
        .answerText("Z")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), "Nessun record con la chiave cercata//Z");
            EXPECT_EQ(shown("CONTO"), "A2");
        })
        .press("but0016");
    form();
}

TEST_F(RecordForm, TheListOpensTheBrowseAndTheFormShowsWhereItLeftTheChart) {
    // The form opens on A1 and moveTo counts from 0, so row 2 is A3. Showing A3 after the Esc
    // proves that the form reads its account again from where the browse left PIANO.
    screen_.press("but0017")
        .then([&] {
            EXPECT_TRUE(screen_.top()->browse);
            EXPECT_EQ(gridRows().size(), 3u);
        })
        .moveTo(2)
        .action("esc")
        .then([&] {
            EXPECT_FALSE(screen_.top()->browse);
            EXPECT_EQ(shown("CONTO"), "A3");
        })
        .press("but0016");
    form();
}

}  // namespace
