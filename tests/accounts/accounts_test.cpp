// The chart of accounts end to end: the browse, the edit form it opens, the
// account rules and messages, the stored rows and the grid after each edit,
// and what users above level 1 and other workstations may do.
#include "accounts/accounts.h"

#include <gtest/gtest.h>

#include "forms/browse_data_fixture.h"
#include "platform/forms/messages.h"

using namespace corvenzia;
using corvenzia::testing::Account;
using corvenzia::testing::BrowseDataTest;
using corvenzia::testing::onStation;

namespace {

class Accounts : public BrowseDataTest {
  protected:
    // Runs the browse until the script is over.
    void browse() {
        // A script that runs out of steps ends the browse by exception; it is swallowed so that
        // the checks after browse() still run.
        try {
            PIABrwExe();
        } catch (const ScriptExhausted&) {
        }
    }
};

// A grid row starts with the type in words (S shows as COSTO) and ends with the grouping's
// description, whereas storedAccounts gives the raw fields, code first.
const char* kGrid1 = "COSTO|A100|Cancelleria|SI|NO|G1|Spese generali";

TEST_F(Accounts, AnAccountIsInsertedModifiedAndDeletedWithGridAndTableAgreeing) {
    std::vector<std::string> grid;
    screen_.choose("11")
        .type("CONTO", "a100")
        .type("PIA_DESCR", "Cancelleria")
        .type("PIA_COMM", "no")
        .type("PIA_TIPO", "s")
        .type("PIA_GRUPPO", "G1")
        .then([&] { EXPECT_EQ(shown("GRU_DESCR"), "Spese generali"); })
        .press("but0001")
        .then([&] {
            // Copied while the browse is open, because the later steps modify and delete the row;
            // it is compared with kGrid1 after the browse has closed.
            grid = gridRows();
            EXPECT_EQ(ctx().Act, "rep");
            EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A100|Cancelleria|SI|NO|S|G1"}));
        })
        .choose("12")
        .type("PIA_DESCR", "Carta e toner")
        .type("PIA_TIPO", "r")
        .press("but0001")
        .then([&] {
            // Code, flags and grouping were not typed again, so they must come through the
            // modification unchanged; the type goes from S to R, which turns COSTO into RICAVO in
            // the grid.
            EXPECT_EQ(storedAccounts(),
                      (std::vector<std::string>{"A100|Carta e toner|SI|NO|R|G1"}));
            EXPECT_EQ(
                gridRows(),
                (std::vector<std::string>{"RICAVO|A100|Carta e toner|SI|NO|G1|Spese generali"}));
        })
        .choose("13")
        .answerYes()
        .then([&] {
            EXPECT_TRUE(storedAccounts().empty());
            EXPECT_TRUE(gridRows().empty());
        })
        .action("esc");
    browse();
    EXPECT_EQ(grid, (std::vector<std::string>{kGrid1}));
    // None of the three edits may bring up a message; the delete question is answered by answerYes
    // and does not count as one.
    EXPECT_TRUE(screen_.messages().empty()) << screen_.lastMessage();
}

// Each field rule, tried on an insertion whose earlier fields are valid.
struct RuleCase {
    // Also decides where the preparation stops: the fields listed before this one in `valid` are
    // typed first.
    const char* field;
    const char* typed;
    const char* message;  // "" for none
};

TEST_F(Accounts, EveryFieldRuleRefusesWithItsMessage) {
    // The existing code that the "b200" case collides with; it also makes one the row count
    // expected after each refusal.
    addAccounts({{"B200", "Affitti", "SI", "SI", "S", "G1"}});
    // The order matters: the loop below types these from the top and stops at the field under
    // test. For PIA_COMM it types CONTO, PIA_DESCR and PIA_CENCOS, then the bad value.
    const std::vector<std::pair<const char*, const char*>> valid = {
        {"CONTO", "A100"}, {"PIA_DESCR", "Cancelleria"}, {"PIA_CENCOS", "SI"}, {"PIA_COMM", "NO"},
        {"PIA_TIPO", "S"}, {"PIA_GRUPPO", "G1"}};
    const RuleCase cases[] = {
        {"CONTO", "", "CONTO//Il campo è obbligatorio"},
        {"CONTO", "b200", "Chiave già presente in archivio//B200"},
        {"PIA_DESCR", "", "DESCRIZIONE//Il campo è obbligatorio"},
        {"PIA_CENCOS", "", "CENTRO DI COSTO//Il campo è obbligatorio"},
        {"PIA_CENCOS", "S", "Opzioni ammesse: SI / NO"},
        {"PIA_COMM", "XY", "Opzioni ammesse: SI / NO"},
        {"PIA_COMM", "", "COMMESSA//Il campo è obbligatorio"},
        {"PIA_TIPO", "X", "Opzioni ammesse: R=Ricavi / S=Spese"},
        {"PIA_TIPO", "", "COSTO / RICAVO//Il campo è obbligatorio"},
        {"PIA_GRUPPO", "", "RAGGRUPPAMENTO//Il campo è obbligatorio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
        // A fresh screen for each case, so lastMessage cannot return the message of the case
        // before.
        ScriptedScreen s;
        setScreen(&s);
        for (const auto& [f, v] : valid) {
            if (std::string(f) == c.field) break;
            s.type(f, v);
        }
        s.type(c.field, c.typed);
        std::string shownAfterTyping;
        // Noted right after the typing, since pressing Ok runs the check again and may replace the
        // last message.
        s.then([&] { shownAfterTyping = s.lastMessage(); })
            .press("but0001")  // the check pass refuses too
            .action("esc");
        OpenTableList list;
        // The form is run here without the browse, so the test itself opens PIANO for it and
        // closes it afterwards.
        ASSERT_TRUE(DFUSE("PIANO", Value(), list));
        ExeArgs a;
        a.cMode = "a";
        PIAEdbExe(a);
        DFCLOSE(list);
        EXPECT_EQ(shownAfterTyping, c.message);
        // Ok did not save: the form stayed open until the Esc, and the table still holds just
        // B200.
        EXPECT_EQ(ctx().Act, "esc");
        EXPECT_EQ(storedAccounts().size(), 1u);
    }
    // Each `s` ends with its pass of the loop, so the fixture's own screen has to be put back.
    setScreen(&screen_);
}

TEST_F(Accounts, AGroupingNotInTheCodeTableIsRefusedAndAValidOneShowsItsDescription) {
    OpenTableList list;
    ASSERT_TRUE(DFUSE("PIANO", Value(), list));
    screen_.type("CONTO", "A1")
        .type("PIA_DESCR", "X")
        .type("PIA_COMM", "NO")
        .type("PIA_TIPO", "S")
        .type("PIA_GRUPPO", "zz")
        .pick(std::nullopt)  // the choice list of the groupings, left with Esc
        .then([&] {
            // The code is looked for in capitals, as the field turned "zz" into "ZZ". Leaving the
            // choice list without a choice keeps the focus on the grouping, so the next step can
            // type it again.
            EXPECT_NE(screen_.lastMessage().find("ZZ"), std::string::npos);
            EXPECT_EQ(screen_.top()->focus, "PIA_GRUPPO");
        })
        .type("PIA_GRUPPO", "g2")
        .then([&] { EXPECT_EQ(shown("GRU_DESCR"), "Ricavi di vendita"); })
        .press("but0001");
    ExeArgs a;
    a.cMode = "a";
    PIAEdbExe(a);
    DFCLOSE(list);
    // The refused grouping left no trace: one row, with the second value typed.
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A1|X|SI|NO|S|G2"}));
}

// Covers both ways to an edit: the menu entries, which must be disabled, and the actions "anr" and
// "ecr" sent directly, which must have no effect either.
TEST_F(Accounts, ALevelTwoUserBrowsesAndModifiesNothingButCannotInsertOrDelete) {
    addAccounts({{"A100", "Cancelleria", "SI", "NO", "S", "G1"}});
    level_ = 2;
    screen_
        .then([&] {
            const WindowView* w = screen_.top();
            for (const auto& m : w->menu) {
                if (m.id == "11" || m.id == "13") {
                    EXPECT_EQ(m.state, MenuState::Disabled);
                }
            }
        })
        .action("anr")
        .action("ecr")
        .choose("12")
        .type("CONTO", "B999")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), "Il campo CONTO non è modificabile");
            EXPECT_EQ(shown("CONTO"), "A100");
        })
        .type("PIA_DESCR", "Altro")
        .press("but0001")
        .action("esc");
    browse();
    // Neither the code B999 nor the confirmed description "Altro" has reached the table.
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A100|Cancelleria|SI|NO|S|G1"}));
    // A distance of 0 means that find_if ran to the end: no question was put to the user, so no
    // delete got as far as asking.
    EXPECT_EQ(screen_.events().end() -
                  std::find_if(
                      screen_.events().begin(), screen_.events().end(),
                      [](const ScreenEvent& e) { return e.kind == ScreenEvent::Kind::Question; }),
              0);
}

TEST_F(Accounts, AnAccountLockedElsewhereIsNeitherModifiedNorDeletedAndTheUserIsTold) {
    addAccounts({{"A100", "Cancelleria", "SI", "NO", "S", "G1"}});
    auto other = data_.station();
    OpenTableList theirs;
    // Taken before the browse starts and held until it has closed, so both attempts below meet the
    // same locked record.
    onStation(*other, data_.ws(), [&] {
        ASSERT_TRUE(DFUSE("PIANO", Value(), theirs));
        DBGOTOP();
        ASSERT_TRUE(DFNET("rec"));
    });
    screen_.choose("12")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "Il record è in uso da un'altra postazione//La modifica non è possibile ora");
            // The browse is still the top window: a locked record is refused before the edit form
            // opens, not when it is confirmed.
            EXPECT_EQ(screen_.top()->title, "Piano dei Conti");
            EXPECT_TRUE(screen_.top()->browse);
        })
        .choose("13")
        .answerYes()
        .then([&] {
            // The delete meets the lock later than the modification does, after the user has
            // answered the question.
            EXPECT_EQ(screen_.lastMessage(),
                      "Il record è in uso da un'altra postazione//La cancellazione non è stata "
                      "eseguita");
            EXPECT_EQ(gridRows().size(), 1u);
        })
        .action("esc");
    browse();
    EXPECT_EQ(storedAccounts().size(), 1u);
    onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
}

// Interleaves two workstations so that the duplicate appears after this one has typed its code.
// The first Ok meets the table lock, the second finds the code already stored; the key therefore
// has to be checked again at each confirmation.
TEST_F(Accounts, TwoWorkstationsInsertingTheSameCodeStoreOneRow) {
    auto other = data_.station();
    // Kept outside the steps: the other workstation opens PIANO in one step, writes to it in
    // another and closes it after the browse has ended.
    OpenTableList theirs;
    screen_.choose("11")
        .type("CONTO", "A100")
        .type("PIA_DESCR", "Prima")
        .type("PIA_COMM", "NO")
        .type("PIA_TIPO", "S")
        .type("PIA_GRUPPO", "G1")
        .then([&] {
            // The other workstation confirms first: it holds the table lock
            // while this one confirms...
            onStation(*other, data_.ws(), [&] {
                ASSERT_TRUE(DFUSE("PIANO", Value(), theirs));
                // Locks the whole table and not a record, because an insertion has no existing
                // record that could be locked.
                ASSERT_TRUE(DDFILELOCK("lok", "PIANO"));
            });
        })
        .press("but0001")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "La tabella PIANO è in uso da un'altra postazione//Il record non è stato "
                      "registrato: riprovare a confermare");
            // The refused confirmation must store nothing, not even a blank row.
            EXPECT_EQ(storedAccounts().size(), 0u);
            // ...and stores the same code before letting it go.
            onStation(*other, data_.ws(), [&] {
                ASSERT_TRUE(DFNET("app"));
                FIELDPUT("CONTO", "A100");
                FIELDPUT("PIA_DESCR", "Seconda");
                // The row is committed before the record and then the table are released, so
                // whoever takes the table next already sees the code.
                DBCOMMIT();
                DFNET("unl");
                DDFILELOCK("unl", "PIANO");
            });
        })
        .press("but0001")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), "Chiave già presente in archivio//A100");
            EXPECT_EQ(screen_.top()->title, "Piano dei Conti");
            EXPECT_FALSE(screen_.top()->browse);  // still in the form, values kept
        })
        .action("esc")
        .then([&] { EXPECT_EQ(gridRows().size(), 1u); })
        .action("esc");
    browse();
    // The one row is the other workstation's: it filled in just code and description, hence the
    // four empty fields.
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A100|Seconda||||"}));
    onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
}

TEST_F(Accounts, TheTypeColumnNamesEveryType) {
    // One account for each outcome: R, S, and a letter that is neither, which shows as INDIR. The
    // last two have a grouping without a description, ZZ and a blank one; their rows must still
    // appear, with that column empty.
    addAccounts({{"A1", "a", "SI", "NO", "R", "G1"},
                 {"A2", "b", "SI", "NO", "S", "ZZ"},
                 {"A3", "c", "SI", "NO", "X", ""}});
    screen_.then([&] {
        EXPECT_EQ(gridRows(),
                  (std::vector<std::string>{"RICAVO|A1|a|SI|NO|G1|Spese generali",
                                            "COSTO|A2|b|SI|NO|ZZ|", "INDIR.|A3|c|SI|NO||"}));
    });
    screen_.action("esc");
    browse();
}

TEST_F(Accounts, ModifyAndDeleteOnAnEmptyChartShowTheirStandardMessages) {
    // No answer is queued for the delete: on an empty chart message 1002 comes at once, without
    // the question, unlike in the record form, which asks first.
    screen_.choose("12")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1001)); })
        .choose("13")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1002)); })
        .choose("1")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), DFSTDMSG(1005)); })
        .action("esc");
    browse();
}

}  // namespace
