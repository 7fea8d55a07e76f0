// The registration form end to end: what a save stores and posts (a single
// row, a split into monthly quotas, a modification), the field rules and
// their messages, and what users above level 1, rows locked or deleted
// elsewhere and refused appends do to it.
#include <gtest/gtest.h>

#include "core/deletes.h"
#include "core/rebuild.h"
#include "registration_fixture.h"

using namespace corvenzia;
using corvenzia::testing::cents;
using corvenzia::testing::onStation;
using corvenzia::testing::RegistrationTest;

namespace {

using Rows = std::vector<std::string>;

// The March actual goes from 50.00 to 150.00 and the total from 120.00 to 220.00. Starting from
// amounts that are not zero shows that the save adds to what the line holds instead of overwriting
// it.
TEST_F(RegistrationTest, ASingleRowIsStoredAndPostedIntoItsMonthAndTotal) {
    addLine("S", "G1", "C1", "2005", {"0", "0", "50.00"}, "120.00");
    type(screen_, row());
    screen_
        .then([&] {
            EXPECT_EQ(screen_.top()->title, "Registrazione");
            EXPECT_EQ(shown("DET_RIGA"), "001");
            EXPECT_EQ(shown("exp0029"), "IMPORTO €");
            EXPECT_EQ(shown("PIA_DESCR"), "Cancelleria");
            EXPECT_EQ(shown("CEN_DESCR"), "Amministrazione");
            EXPECT_EQ(shown("SERV_DES"), "Pulizie");
            EXPECT_EQ(shown("exp0030"), "Costo");
        })
        .press("but0018");
    // The current row is the one saved.
    std::string current;
    // The callback runs when the form has closed but the tables are still open, the one moment at
    // which the current record left to the caller can be read.
    EXPECT_TRUE(openForm("a", 0, [&] { current = FIELD("DETTAGLI", "DET_RIGA").text(); }));
    EXPECT_EQ(current, "001");
    // Button but0018 leaves "new", which makes a browse open the form for another insertion; the
    // "wri" action saves and leaves "wri".
    EXPECT_EQ(ctx().Act, "new");
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 100.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:150.00 tot:220.00");
    EXPECT_TRUE(screen_.messages().empty()) << screen_.lastMessage();
    // Nothing stays locked.
    auto other = data_.station();
    // A file lock taken from a second workstation fails if this one still holds the file or any
    // record in it, so one call per table covers all the locks a save may take.
    onStation(*other, data_.ws(), [&] {
        OpenTableList theirs;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
        ASSERT_TRUE(DFUSE("BUDGET", Value(), theirs));
        EXPECT_TRUE(workspace().lockFile("DETTAGLI"));
        EXPECT_TRUE(workspace().lockFile("BUDGET"));
        DFCLOSE(theirs);
    });
}

// 100.00 does not divide by three, so the first quota takes the odd cent: 33.34, 33.33 and 33.33.
// November and December post 66.67 to the 2005 line. The January quota is stored too, but there is
// no 2006 line for it and the save does not create one.
TEST_F(RegistrationTest, ASplitIntoThreeQuotasCrossesTheYearAndTheRebuildPostsTheNewYear) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row({{"REG_DATA", "15-11-2005"},
                       {"DET_MESE", "11"},
                       {"DET_QUOTE", "3"},
                       {"DET_DAT_Q", "15-11-2005"}}));
    screen_.press("but0018");
    std::string current;
    EXPECT_TRUE(openForm("a", 0, [&] { current = FIELD("DETTAGLI", "DET_RIGA").text(); }));
    EXPECT_EQ(current, "001");  // the first row of the split
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 11/2005 C1 33.34", "2005/00001/002 12/2005 C1 33.33",
                              "2005/00001/003 01/2006 C1 33.33"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "11:33.34 12:33.33 tot:66.67");
    EXPECT_EQ(actuals("S", "G1", "C1", "2006"), "none");
    // The rebuild works from the stored rows: it gives the same figures for 2005 and creates the
    // 2006 line that the save had nowhere to post to.
    EXPECT_EQ(rebuildActuals().outcome, RebuildReport::Outcome::Done);
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "11:33.34 12:33.33 tot:66.67");
    EXPECT_EQ(actuals("S", "G1", "C1", "2006"), "01:33.33 tot:33.33");
}

// With no first quota date, the quotas are counted from 10-12-2005: December, then January of the
// next year. The 2005 line receives the December half alone.
TEST_F(RegistrationTest, TheSplitFollowsTheRegistrationDateWhenTheFirstQuotaDateIsCleared) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row({{"REG_DATA", "10-12-2005"},
                       {"DET_MESE", "12"},
                       {"DET_QUOTE", "2"},
                       {"DET_DAT_Q", ""}}));
    screen_.press("but0018");
    EXPECT_TRUE(openForm("a"));
    EXPECT_EQ(stored(),
              (Rows{"2005/00001/001 12/2005 C1 50.00", "2005/00001/002 01/2006 C1 50.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "12:50.00 tot:50.00");
}

TEST_F(RegistrationTest, AModificationMovesTheAmountToAnotherMonthAndCostCentre) {
    addLine("S", "G1", "C1", "2005");
    addLine("S", "G1", "C2", "2005");
    type(screen_, row());
    screen_.press("but0018");
    openForm("a");
    ASSERT_EQ(actuals("S", "G1", "C1", "2005"), "03:100.00 tot:100.00");

    ScriptedScreen s;
    // The steps of screen_ were used by the insertion, so the second opening gets a script of its
    // own. The shared screen is put back afterwards, before s goes out of scope.
    setScreen(&s);
    s.then([&] {
         EXPECT_EQ(s.top()->focus, "REG_DATA");  // the key fields cannot be entered
     })
        .type("DET_MESE", "4")
        .type("DET_CENCOS", "C2")
        .type("DET_IMPORT", "80,50")
        .action("wri");
    // The key is year, number and row written together, 2005 + 00001 + 001, and recordOf turns it
    // into the record on which the form is opened.
    EXPECT_TRUE(openForm("m", recordOf("200500001001")));
    setScreen(&screen_);
    EXPECT_EQ(ctx().Act, "wri");
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 04/2005 C2 80.50"}));
    // Months at zero are left out of this string, so a lone total also shows that March went back
    // to zero.
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "tot:0.00");
    EXPECT_EQ(actuals("S", "G1", "C2", "2005"), "04:80.50 tot:80.50");
    EXPECT_TRUE(s.messages().empty()) << s.lastMessage();
}

// The same heading is entered twice. The row number is proposed by the form, which must find 001
// taken and go on to 002.
TEST_F(RegistrationTest, TheNextRowOfARegistrationTakesTheNextNumber) {
    for (int i = 0; i < 2; ++i) {
        ScriptedScreen s;
        setScreen(&s);
        type(s, row());
        s.then([&] { EXPECT_EQ(shown("DET_RIGA", &s), i == 0 ? "001" : "002"); }).press("but0018");
        openForm("a");
    }
    // The last s no longer exists after the loop, so the current screen must not be left pointing
    // at it.
    setScreen(&screen_);
    EXPECT_EQ(stored().size(), 2u);
    // The first 14 characters are year, number and row with their slashes; the rest of the string
    // is not of interest here.
    EXPECT_EQ(stored()[1].substr(0, 14), "2005/00001/002");
}

}  // namespace

namespace {

// Each case types valid values up to the field under test, then the wrong one and nothing more, so
// the message read at that point belongs to that field's own rule.
TEST_F(RegistrationTest, EveryFieldRuleRefusesWithItsMessage) {
    struct Case {
        const char* field;
        const char* typed;
        const char* message;
    };
    const Case cases[] = {
        {"REG_ANNO", "", "ANNO//Il campo è obbligatorio"},
        {"REG_NUMERO", "", "PROGRESSIVO//Il campo è obbligatorio"},
        {"REG_DATA", "", "DATA REG.NE//Il campo è obbligatorio"},
        {"DET_MESE", "13", "Mese di competenza non valido//Valori ammessi: da 01 a 12"},
        {"DET_MESE", "X", "Mese di competenza non valido//Valori ammessi: da 01 a 12"},
        {"DET_TIPO", "X", "Opzioni ammesse: R=Ricavi / S=Spese"},
        {"DET_TIPO", "", "TIPO CONTO//Il campo è obbligatorio"},
        {"DET_GRUPPO", "", "RAGGRUPPAMENTO//Il campo è obbligatorio"},
        {"DET_CENCOS", "", "Campo obbligatorio!!!"},  // the account asks for one
        {"DET_SERV", "", "SERVIZIO//Il campo è obbligatorio"},
        {"DET_IMPORT", "0", "IMPORTO//Il campo è obbligatorio"},
        {"DET_DESCR", "", "DESCRIZIONE//Il campo è obbligatorio"},
        {"DET_QUOTE", "0", "Valore minimo ammesso è pari a 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " \"" + c.typed + "\"");
        ScriptedScreen s;
        setScreen(&s);
        // Declared outside the inner loop because the step that fills it runs later, inside
        // openForm.
        std::string shownAfterTyping;
        for (const auto& [f, v] : row()) {
            if (f == c.field) {
                s.type(f, c.typed);
                // The message is kept right after the typing, since the press of but0018 that
                // follows may put another in its place.
                s.then([&] { shownAfterTyping = s.lastMessage(); });
                break;
            }
            s.type(f, v);
        }
        s.press("but0018").action("esc");  // the check pass refuses too
        openForm("a");
        EXPECT_EQ(shownAfterTyping, c.message);
        EXPECT_EQ(ctx().Act, "esc");
        // Nothing stored after each case, so the table is still empty when the next one starts.
        EXPECT_TRUE(stored().empty());
    }
    setScreen(&screen_);
}

// An unknown code brings up the list of accounts. Leaving the list without a choice gives the
// message and keeps the focus on the field, so the code can be typed again.
TEST_F(RegistrationTest, AnAccountOrCodeNotInItsTableIsOfferedFromItsListAndRefusedOnEsc) {
    type(screen_, upTo(row({{"DET_CONTO", "ZZZ"}}), "DET_CONTO"));
    // An empty choice stands for leaving the list with Esc.
    screen_.pick(std::nullopt)
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), "Codice \"ZZZ\" non presente nella tabella PIANO.");
            EXPECT_EQ(screen_.top()->focus, "DET_CONTO");
        })
        .type("DET_CONTO", "r200")
        .then([&] {
            // Type and grouping come from the account; its job order is required.
            EXPECT_EQ(shown("PIA_DESCR"), "Vendite");
            // Typing "r200" in lower case found account R200, and its type R replaced nothing
            // typed by hand: the script had stopped at the account field.
            EXPECT_EQ(shown("DET_TIPO"), "R");
            EXPECT_EQ(shown("exp0030"), "Ricavo");
        })
        .action("esc");
    openForm("a");
    EXPECT_TRUE(stored().empty());
}

// The script follows the tab order and looks at each default before typing over it. The month
// comes from the date, the type and grouping from the account and the first quota date from the
// registration date.
TEST_F(RegistrationTest, DefaultsComeFromTheDateTheYearAndTheAccountAndAOneDigitMonthGetsItsZero) {
    // This line belongs to cost centre C1, while the row below is saved with none. It cannot
    // receive the amount, and the save must not create a line with a blank cost centre.
    addLine("R", "G2", "C1", "2005");
    screen_.type("REG_ANNO", "2005")
        .type("REG_NUMERO", "00007")
        .type("REG_DATA", "20-06-2005")
        .then([&] { EXPECT_EQ(shown("DET_MESE"), "06"); })
        .type("DET_MESE", "2")
        .then([&] { EXPECT_EQ(shown("DET_MESE"), "02"); })
        .type("DET_ANNO", "")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), ""); })
        .type("DET_CONTO", "R200")
        .then([&] { EXPECT_EQ(shown("DET_TIPO"), "R"); })
        .type("DET_TIPO", "R")
        .then([&] { EXPECT_EQ(shown("DET_GRUPPO"), "G2"); })
        .type("DET_GRUPPO", "G2")
        // The account wants no cost centre: the field is passed over.
        .then([&] { EXPECT_EQ(screen_.top()->focus, "DET_COMM"); })
        .type("DET_COMM", "")
        .then([&] { EXPECT_EQ(screen_.lastMessage(), "Campo obbligatorio!!!"); })
        .type("DET_COMM", "J1")
        .type("DET_SERV", "SV1")
        .type("DET_IMPORT", "1.234,56")
        .then([&] { EXPECT_EQ(shown("DET_IMPORT"), "      1.234,56"); })
        .type("DET_DESCR", "Fattura 12")
        .type("DET_QUOTE", "1")
        .then([&] { EXPECT_EQ(shown("DET_DAT_Q"), "20-06-2005"); })
        .action("wri");
    openForm("a");
    EXPECT_EQ(ctx().Act, "wri");
    // The year cleared came back from the registration year.
    EXPECT_EQ(stored(), (Rows{"2005/00007/001 02/2005  1234.56"}));
    EXPECT_EQ(actuals("R", "G2", "", "2005"), "none");  // the line of no cost centre
}

// Level 2 is set after the row has been inserted at the usual level. From then on the typed
// amount, the default for the month and the save itself must all leave the stored row alone.
TEST_F(RegistrationTest, ALevelTwoUserSeesTheRowAndWritesNothing) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row());
    screen_.press("but0018");
    openForm("a");
    // An old row without competence month: the default would fill it.
    {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        DBGOTO(recordOf("200500001001"));
        ASSERT_TRUE(DFNET("rec"));
        // The month is blanked directly in the table, without the form, so the budget line keeps
        // the 100.00 posted in March.
        FIELDPUT("DET_MESE", Value("  "));
        DBCOMMIT();
        DFNET("unl");
        DFCLOSE(l);
    }
    level_ = 2;
    ScriptedScreen s;
    setScreen(&s);
    s.type("DET_IMPORT", "999")
        .then([&] {
            EXPECT_EQ(s.lastMessage(), "Il campo DET_IMPORT non è modificabile");
            // The refused 999 is not left on the screen: the field shows the stored amount again.
            EXPECT_EQ(shown("DET_IMPORT", &s), "        100,00");
        })
        .press("but0018");
    openForm("m", recordOf("200500001001"));
    setScreen(&screen_);
    EXPECT_EQ(s.lastMessage(),
              "Il livello di accesso consente solo la consultazione//La registrazione non è stata "
              "salvata");
    EXPECT_EQ(ctx().Act, "esc");
    // The two blanks of the month are still there, so the default the form may show was not
    // written to the table.
    EXPECT_EQ(stored(), (Rows{"2005/00001/001   /2005 C1 100.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:100.00 tot:100.00");
}

// Two ways in which another workstation can stop a modification, on the same row: first it holds
// the record lock, then it deletes the row while this side still has it on show.
TEST_F(RegistrationTest, ARowLockedOrDeletedElsewhereIsNotModified) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row());
    screen_.press("but0018");
    openForm("a");
    const long rec = recordOf("200500001001");
    auto other = data_.station();
    // Declared outside the lambda so that the other workstation keeps the table open, and the
    // record locked, until it is unlocked further down.
    OpenTableList theirs;
    onStation(*other, data_.ws(), [&] {
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
        DBGOTO(rec);
        ASSERT_TRUE(DFNET("rec"));
    });
    ScriptedScreen s;
    setScreen(&s);
    // The script s has no steps. openForm returns true when DETEdbExe came back by itself, so the
    // refusal arrived without the form waiting for any input.
    EXPECT_TRUE(openForm("m", rec));
    EXPECT_EQ(s.lastMessage(),
              "La registrazione è in uso da un'altra postazione//La modifica non è possibile ora");

    // The browse still shows the row when the other workstation deletes it.
    OpenTableList mine;
    // Keeps DETTAGLI open on the row while it is deleted elsewhere, as a browse would.
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), mine));
    DBGOTO(rec);
    onStation(*other, data_.ws(), [&] {
        DBSELECTAREA("DETTAGLI");
        // The lock taken in the first part is released before the row is deleted through
        // DETTAGLIDid, which also takes its amount out of the budget line.
        DFNET("unl");
        DBGOTO(rec);
        ASSERT_TRUE(DETTAGLIDid());
    });
    ASSERT_EQ(actuals("S", "G1", "C1", "2005"), "tot:0.00");
    ScriptedScreen t;
    setScreen(&t);
    // These steps are there to catch a form that opens all the same: a saved 50 would show up in
    // the budget line or in the stored rows.
    t.type("DET_IMPORT", "50").press("but0018");
    EXPECT_TRUE(openForm("m", rec));
    setScreen(&screen_);
    EXPECT_EQ(t.lastMessage(),
              "La registrazione è stata cancellata da un'altra postazione//La modifica non è "
              "possibile");
    // The amount was taken out once by the deletion; the refused modification must not subtract it
    // again.
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "tot:0.00");
    EXPECT_TRUE(stored().empty());
    DFCLOSE(mine);
    onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
}

// The refused save must leave row and budget line agreeing with each other: still 100.00 in both.
// The typed 70 stays in the form, so the second press saves it without any retyping.
TEST_F(RegistrationTest, ABudgetLineHeldElsewhereKeepsTheModificationInTheFormUntilItIsFree) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row());
    screen_.press("but0018");
    openForm("a");
    auto other = data_.station();
    OpenTableList theirs;
    onStation(*other, data_.ws(), [&] {
        ASSERT_TRUE(DFUSE("BUDGET", Value(), theirs));
        // There is a single budget line, so the first record is the one the modification needs.
        DBGOTOP();
        ASSERT_TRUE(DFNET("rec"));
    });
    ScriptedScreen s;
    setScreen(&s);
    s.type("DET_IMPORT", "70")
        .press("but0018")
        .then([&] {
            EXPECT_EQ(s.lastMessage(),
                      "La riga di budget della registrazione è in uso da un'altra postazione//La "
                      "modifica non è stata salvata: riprovare a confermare");
            EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 100.00"}));
            EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:100.00 tot:100.00");
            // Closing the table on the other workstation lets go of its record lock, between the
            // first press and the second.
            onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
        })
        .press("but0018");
    openForm("m", recordOf("200500001001"));
    setScreen(&screen_);
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 70.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:70.00 tot:70.00");
}

// A lock on the whole file is enough to stop an append, even though no single record is in
// dispute. As with the budget line, the form stays open with its values and the second press
// succeeds once the file is free.
TEST_F(RegistrationTest, TheRegistrationsHeldElsewhereKeepTheNewRowInTheFormUntilTheyAreFree) {
    addLine("S", "G1", "C1", "2005");
    auto other = data_.station();
    OpenTableList theirs;
    onStation(*other, data_.ws(), [&] {
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
        ASSERT_TRUE(workspace().lockFile("DETTAGLI"));
    });
    type(screen_, row());
    screen_.press("but0018")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "La tabella DETTAGLI è in uso da un'altra postazione//La registrazione non "
                      "è stata salvata: riprovare a confermare");
            // Checked inside the step, between the two presses: after the second one a row written
            // too early could no longer be told apart.
            EXPECT_TRUE(stored().empty());
            onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
        })
        .press("but0018");
    openForm("a");
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 100.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:100.00 tot:100.00");
}

// Two of the four quotas have already been appended when the third is refused. They must disappear
// again and nothing may be posted, or the retry would leave them in the table next to the four new
// rows.
TEST_F(RegistrationTest, ASplitWhoseAppendIsRefusedHalfWayWritesAndPostsNothing) {
    addLine("S", "G1", "C1", "2005");
    int appends = 0;
    // Appends one and two go through to DFNET. From the third on, the comparison is false and
    // DFNET is not called at all, which is why the message names quota 3 of 4.
    setRowAppender([&] { return ++appends <= 2 && DFNET("app"); });
    type(screen_, row({{"DET_QUOTE", "4"}}));
    screen_.press("but0018")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "Impossibile aggiungere la quota 3 di 4 alla tabella DETTAGLI//La "
                      "registrazione non è stata salvata: riprovare a confermare");
            EXPECT_TRUE(stored().empty());
            EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "tot:0.00");
            // An empty appender brings back the normal one, so the second press can append all
            // four rows.
            setRowAppender({});
        })
        .press("but0018");
    openForm("a");
    EXPECT_EQ(stored(),
              (Rows{"2005/00001/001 03/2005 C1 25.00", "2005/00001/002 04/2005 C1 25.00",
                    "2005/00001/003 05/2005 C1 25.00", "2005/00001/004 06/2005 C1 25.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:25.00 04:25.00 05:25.00 06:25.00 tot:100.00");
}

// The row numbers have three digits. After 998, two quotas would need 999 and 1000, so the whole
// save is refused; a single quota takes 999, the last number there is, and is accepted.
TEST_F(RegistrationTest, ASaveWhoseRowNumbersWouldPass999IsRefused) {
    {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("REG_ANNO", Value("2005"));
        FIELDPUT("REG_NUMERO", Value("00001"));
        // Written straight into the table, because reaching 998 through the form would take
        // hundreds of saves.
        FIELDPUT("DET_RIGA", Value("998"));
        DBCOMMIT();
        DFNET("unl");
        DFCLOSE(l);
    }
    type(screen_, row({{"DET_QUOTE", "2"}}));
    screen_.press("but0018")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "La registrazione 2005/00001 non può avere più di 999 righe//La "
                      "registrazione non è stata salvata");
        })
        .type("DET_QUOTE", "1")
        .press("but0018");
    openForm("a");
    const Rows rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    // Rows come in record order, so the second one is the row saved by the form.
    EXPECT_EQ(rows[1].substr(0, 14), "2005/00001/999");
}

}  // namespace

namespace {

// The window is opened twice and must look the same both times: controls added again at the second
// opening would make the list of ids longer. The order of the list matters too, since it is also
// the tab order.
TEST_F(RegistrationTest, TheWindowIsBuiltOnceWithItsControlsInTabOrderAndItsHiddenMenu) {
    const std::vector<std::string> ids = {
        "box0014",    "box0047",    "box0045",  "box0048",  "PIA_DESCR",  "CEN_DESCR", "COM_DESCR",
        "GRU_DESCR",  "exp0029",    "exp0030",  "exp0031",  "exp0032",    "exp0033",   "exp0034",
        "exp0035",    "exp0036",    "exp0037",  "exp0038",  "exp0039",    "exp0040",   "exp0041",
        "exp0042",    "exp0043",    "exp0044",  "exp0046",  "exp0049",    "SERV_DES",  "REG_ANNO",
        "REG_NUMERO", "DET_RIGA",   "REG_DATA", "DET_MESE", "DET_ANNO",   "DET_CONTO", "DET_TIPO",
        "DET_GRUPPO", "DET_CENCOS", "DET_COMM", "DET_SERV", "DET_IMPORT", "DET_DESCR", "DET_QUOTE",
        "DET_DAT_Q",  "but0018",    "but0019"};
    // Each opening ends with but0019, which leaves the form with "esc" and stores nothing.
    for (int opening = 0; opening < 2; ++opening) {
        ScriptedScreen s;
        setScreen(&s);
        s.then([&] {
             const WindowView* w = s.top();
             ASSERT_TRUE(w);
             std::vector<std::string> got;
             for (const auto& c : w->controls) got.push_back(c.id);
             EXPECT_EQ(got, ids);
             // The string marks an entry as usable or not, without telling disabled from hidden.
             // That is why the last two, Z1 and Z2 at positions 6 and 7, have their state checked
             // separately.
             std::string menu;
             for (const auto& m : w->menu)
                 menu += m.id + (m.state == MenuState::Usable ? "+ " : "- ");
             // While adding only the heading, Esc and the write entry are reachable.
             EXPECT_EQ(menu, "1+ 11- 12- 13- 14- 15- Z1- Z2- ");
             EXPECT_EQ(w->menu[6].state, MenuState::Hidden);
             EXPECT_EQ(w->menu[7].state, MenuState::Hidden);
             EXPECT_EQ(w->menu[7].actionCode, "wri");
         }).press("but0019");
        EXPECT_TRUE(openForm("a"));
        EXPECT_EQ(ctx().Act, "esc");
    }
    setScreen(&screen_);
    EXPECT_TRUE(stored().empty());
}

}  // namespace

namespace {

TEST_F(RegistrationTest, AnOldRowWithAOneDigitMonthIsTakenOutOfTheTotalAndPostedIntoItsMonth) {
    addLine("S", "G1", "C1", "2005", {}, "100.00");  // posted when the month was "1 "
    {
        OpenTableList l;
        ASSERT_TRUE(DFUSE("DETTAGLI", Value(), l));
        ASSERT_TRUE(DFNET("app"));
        // The fields are written directly because the form would turn the month into "01" before
        // storing it.
        for (const auto& [f, v] :
             std::vector<std::pair<const char*, Value>>{{"REG_ANNO", "2005"},
                                                        {"REG_NUMERO", "00001"},
                                                        {"DET_RIGA", "001"},
                                                        {"REG_DATA", Value(Date(2005, 1, 10))},
                                                        {"DET_MESE", "1 "},
                                                        {"DET_ANNO", "2005"},
                                                        {"DET_CONTO", "A100"},
                                                        {"DET_TIPO", "S"},
                                                        {"DET_GRUPPO", "G1"},
                                                        {"DET_CENCOS", "C1"},
                                                        {"DET_SERV", "SV1"},
                                                        {"DET_IMPORT", Value(cents("100"))},
                                                        {"DET_DESCR", "Vecchia riga"},
                                                        {"DET_QUOTE", Value(1)}})
            FIELDPUT(f, v);
        DBCOMMIT();
        DFNET("unl");
        DFCLOSE(l);
    }
    // Nothing is typed: confirming the form as it stands is enough to correct the month.
    screen_.press("but0018");
    EXPECT_TRUE(openForm("m", recordOf("200500001001")));
    EXPECT_TRUE(screen_.messages().empty()) << screen_.lastMessage();
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 01/2005 C1 100.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "01:100.00 tot:100.00");
}

// The amount is typed with a point between thousands and a comma before decimals, and comes back
// padded with blanks on the left. That padded text must be read as the same 1234.50, otherwise
// passing through the field would alter the row.
TEST_F(RegistrationTest, TheAmountShownIsReadBackUnchangedAndANestedOpeningIsRefused) {
    addLine("S", "G1", "C1", "2005");
    type(screen_, row({{"DET_IMPORT", "1.234,5"}}));
    screen_
        .then([&] {
            EXPECT_EQ(shown("DET_IMPORT"), "      1.234,50");
            ExeArgs a;
            a.cMode = "a";
            // Called while the form is already open, it must return false and leave the first
            // window on top.
            EXPECT_FALSE(DETEdbExe(a));
            EXPECT_EQ(screen_.top()->title, "Registrazione");
        })
        // What the screen shows comes back when the field is left as it is.
        .type("DET_IMPORT", "      1.234,50")
        .press("but0018");
    openForm("a");
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 1234.50"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:1234.50 tot:1234.50");
}

}  // namespace

namespace {

// Locks the first budget line as another workstation; `release` lets it go.
struct LineHeldElsewhere {
    // The other workstation's workspace, owned here so that it lives as long as the lock it holds.
    std::unique_ptr<Workspace> ws;
    OpenTableList list;
    // The test's own workspace, handed to onStation together with the other one.
    Workspace& back;
    // The lock falls on the record given by recno, in the order in which the lines were added: 1
    // for the first, 2 for the second. It outlasts the constructor because list keeps the table
    // open.
    LineHeldElsewhere(corvenzia::testing::DataFolder& data, long recno)
        : ws(data.station()), back(data.ws()) {
        onStation(*ws, back, [&] {
            EXPECT_TRUE(DFUSE("BUDGET", Value(), list));
            DBGOTO(recno);
            EXPECT_TRUE(DFNET("rec"));
        });
    }
    // Closing the table is what drops the lock. It has to be done in the workspace that opened it,
    // hence the switch.
    void release() {
        onStation(*ws, back, [&] { DFCLOSE(list); });
    }
};

// Both quotas post to the same 2005 line, so that one lock stops the whole save: no row may be
// stored while its amount cannot be posted. After the release the second press stores 50.00 for
// March and 50.00 for April.
TEST_F(RegistrationTest, ANewRowWhoseBudgetLineIsHeldElsewhereIsNotSavedUntilTheLineIsFree) {
    addLine("S", "G1", "C1", "2005");
    LineHeldElsewhere held(data_, 1);
    type(screen_, row({{"DET_QUOTE", "2"}}));
    screen_.press("but0018")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "La riga di budget della registrazione è in uso da un'altra postazione//La "
                      "registrazione non è stata salvata: riprovare a confermare");
            EXPECT_TRUE(stored().empty());
            held.release();
        })
        .press("but0018");
    openForm("a");
    EXPECT_EQ(stored(),
              (Rows{"2005/00001/001 03/2005 C1 50.00", "2005/00001/002 04/2005 C1 50.00"}));
    EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:50.00 04:50.00 tot:100.00");
}

// Moving the row from C1 to C2 needs both budget lines, and the second is held elsewhere. The save
// must then give up the line of C1 as well, or it would stay locked for everyone while the form
// waits for an answer.
TEST_F(RegistrationTest, AModificationIntoALineHeldElsewhereChangesNothingAndHoldsNoLine) {
    addLine("S", "G1", "C1", "2005");
    addLine("S", "G1", "C2", "2005");
    type(screen_, row());
    screen_.press("but0018");
    openForm("a");
    LineHeldElsewhere held(data_, 2);  // the line of C2
    ScriptedScreen s;
    setScreen(&s);
    s.type("DET_CENCOS", "C2")
        .press("but0018")
        .then([&] {
            EXPECT_EQ(s.lastMessage(),
                      "La riga di budget della registrazione è in uso da un'altra postazione//La "
                      "modifica non è stata salvata: riprovare a confermare");
            EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 100.00"}));
            EXPECT_EQ(actuals("S", "G1", "C1", "2005"), "03:100.00 tot:100.00");
            // The line of C1 was let go again.
            auto third = data_.station();
            // The check needs a third workstation: the test's own could lock a record it already
            // holds, and the second one is busy with the line of C2.
            onStation(*third, data_.ws(), [&] {
                OpenTableList l;
                ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
                DBGOTO(1);
                EXPECT_TRUE(DFNET("rec"));
                DFCLOSE(l);
            });
        })
        .action("esc");
    openForm("m", recordOf("200500001001"));
    setScreen(&screen_);
    held.release();
    EXPECT_EQ(stored(), (Rows{"2005/00001/001 03/2005 C1 100.00"}));
    // The line of C2 is still at zero after the form was left with Esc: the refused attempt did
    // not post to it.
    EXPECT_EQ(actuals("S", "G1", "C2", "2005"), "tot:0.00");
}

}  // namespace
