// The data-entry engine and the form variant: the order of the field
// procedures, pictures as input masks, the edit cycle's locks and key checks
// against another workstation, inherited values, and the key functions that
// leave the shared table where it was.
#include <gtest/gtest.h>

#include <functional>

#include "core/deletes.h"
#include "forms/browse_data_fixture.h"
#include "platform/forms/data_entry.h"
#include "platform/forms/messages.h"

using namespace corvenzia;
using corvenzia::testing::Account;
using corvenzia::testing::BrowseDataTest;
using corvenzia::testing::onStation;

namespace {

// A form over three fields of PIANO whose field procedures write what they
// are called with into a log and answer through `rule`.
struct LogForm final : FormModule {
    LogForm() : FormModule("Prova") {}
    Value conto, descr, tipo;
    std::vector<std::string> log;
    // The number passed is the moment of the call: 1 before the field is entered, 2 when it is
    // left, 3 in the check pass after a confirmation. False refuses that step; the default accepts
    // everything, and a test replaces it to refuse chosen steps.
    std::function<bool(const std::string&, int)> rule = [](const std::string&, int) {
        return true;
    };

    std::string formTable() const override { return "PIANO"; }
    // The third member of an entry is the value an insert starts with, so a description nobody
    // types is stored as "nuovo".
    std::vector<BufferField> bufferFields() override {
        return {{"CONTO", &conto}, {"PIA_DESCR", &descr, Value("nuovo")}, {"PIA_TIPO", &tipo}};
    }
    // Logged without a field name or number, so a test can tell a refused key from a field
    // procedure.
    void keyClash() override { log.push_back("clash"); }
    bool deleteProcedure() override { return PIANODid(); }
    WindowPtr create() override { return TBBRWNEW(100, 100, 300, 400, 2, Value(), 1, "PIANO"); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Prova", true);
        addStandardMenu(w, {});
        KeySegment k;
        k.field = "CONTO";
        k.kind = 2;
        k.getSet = bufferBlock(conto);
        k.type = "C";
        k.width = 10;
        k.name = "CONTO";
        // Registering CONTO as the key is what makes an insert compare it with the stored accounts
        // and call keyClash when it is taken.
        addPrimaryKey(w, {k});
        // Each picture sets both length and content: ten "!" turn letters into capitals ("a1"
        // becomes "A1"), ten "X" take any text up to 10 characters, and a single "9" takes one
        // digit.
        const std::pair<const char*, const char*> fields[] = {
            {"CONTO", "!!!!!!!!!!"}, {"PIA_DESCR", "XXXXXXXXXX"}, {"PIA_TIPO", "9"}};
        for (const auto& [id, picture] : fields) {
            GetControl g;
            g.id = id;
            g.table = "PIANO";
            g.field = id;
            g.editPicture = picture;
            // A std::string is needed here: == on the char pointers would compare addresses, and
            // the valid closure below keeps its own copy after the loop has moved on.
            const std::string name = id;
            g.getSet = name == "CONTO"       ? bufferBlock(conto)
                       : name == "PIA_DESCR" ? bufferBlock(descr)
                                             : bufferBlock(tipo);
            // The call is logged before the rule answers, so refused calls appear in the log too.
            g.valid = [this, name](int n) {
                log.push_back(name + ":" + std::to_string(n));
                return rule(name, n);
            };
            // Reads cState at each call, so the same control is live while adding or modifying and
            // inert in a view, without rebuilding the window.
            g.active = [this] { return textIn(cState, "am"); };
            w.W_CONTROL.push_back(g);
        }
        ButtonControl ok;
        ok.id = "but0001";
        ok.active = [this] { return textIn(cState, "am"); };
        // The button saves nothing itself. It queues the code "wri", which the form then handles
        // as a confirmation and leaves in Act.
        ok.action = [] { DBACT2KBD("wri"); };
        w.W_CONTROL.push_back(ok);
    }
};

class DataEntry : public BrowseDataTest {
  protected:
    void SetUp() override {
        BrowseDataTest::SetUp();
        // form_ is static and carries its log and rule from one test to the next, so both are
        // reset here. The rule matters most, since tests install closures that refer to their own
        // local variables.
        form_.log.clear();
        form_.rule = [](const std::string&, int) { return true; };
        ASSERT_TRUE(DFUSE("PIANO", Value(), list_));
    }
    void TearDown() override {
        // PIANO is closed before the base class takes down the data the table lives in.
        DFCLOSE(list_);
        BrowseDataTest::TearDown();
    }
    // Runs one cycle in the given mode, "a" to add or "m" to modify. A script that ends while the
    // form still waits throws ScriptExhausted, which is swallowed here as a normal end; the
    // outcome is read from lastGet, so callers also check Act, the log and the stored rows.
    bool run(const std::string& mode) {
        ExeArgs a;
        a.cMode = mode;
        try {
            form_.Exe(a);
        } catch (const ScriptExhausted&) {
        }
        return form_.lastGet;
    }
    static LogForm form_;
    OpenTableList list_;
};
LogForm DataEntry::form_;

TEST_F(DataEntry, FieldProceduresRunBeforeAfterAndInTheCheckPassInTheirOrder) {
    // The description refuses to be entered: the cursor passes over it.
    form_.rule = [](const std::string& f, int n) { return !(f == "PIA_DESCR" && n == 1); };
    screen_.type("CONTO", "a1").type("PIA_TIPO", "5").press("but0001");
    EXPECT_TRUE(run("a"));
    // PIA_DESCR refuses 1, so it gets no 2, yet the check pass still calls it with 3. A field that
    // was skipped is therefore still checked before the row is written.
    EXPECT_EQ(form_.log,
              (std::vector<std::string>{"CONTO:1", "CONTO:2", "PIA_DESCR:1", "PIA_TIPO:1",
                                        "PIA_TIPO:2", "CONTO:3", "PIA_DESCR:3", "PIA_TIPO:3"}));
    EXPECT_EQ(ctx().Act, "wri");
    // The description was passed over, so its initial value is what gets stored, while "a1" was
    // capitalised by its picture.
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A1|nuovo|||5|"}));
}

TEST_F(DataEntry, ARefusalKeepsTheCursorAndTheCheckPassSendsItBackToTheField) {
    bool tipoOk = false;
    // PIA_TIPO can be entered (1) but refuses both leaving (2) and the check pass (3) until tipoOk
    // turns true. The flag is captured by reference so that a later script step can change the
    // answer while the form is running.
    form_.rule = [&](const std::string& f, int n) { return f != "PIA_TIPO" || n == 1 || tipoOk; };
    screen_.type("CONTO", "A1")
        .type("PIA_DESCR", "x")
        .type("PIA_TIPO", "1")
        .then([&] { EXPECT_EQ(screen_.top()->focus, "PIA_TIPO"); })
        .type("CONTO", "A2")  // leaving PIA_TIPO is refused: CONTO is not entered
        .then([&] {
            // "A2" was dropped along with the refused move, so the buffer still has the first
            // code.
            EXPECT_EQ(form_.conto.text(), "A1");
            tipoOk = true;
        })
        .press("but0001");
    EXPECT_TRUE(run("a"));
    // The "1" stayed in PIA_TIPO although leaving was refused, so it is saved without being typed
    // again once the rule accepts it.
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A1|x|||1|"}));
}

// What a screen that follows the cursor reports: the field left with its
// text, and where the cursor goes; a button or key with the text being edited.
ScriptedInput userAction(UserAction a) {
    ScriptedInput in;
    in.kind = ScriptedInput::Kind::Action;
    in.action = std::move(a);
    return in;
}
UserAction withText(UserAction a, const std::string& field, const std::string& text) {
    // The pending edit carries text the form has not read yet, as when a button is pressed with
    // the cursor still in a field.
    a.pending = FieldEdit{field, text};
    return a;
}

TEST_F(DataEntry, MovesBackAndToAFieldRunTheProceduresOfTheFieldsLeftAndEnteredOnce) {
    using Move = UserAction::Move;
    // The flag after the text says whether it was changed. The moves go from CONTO forward to
    // PIA_DESCR, back to CONTO, then straight to PIA_TIPO.
    screen_.queue(userAction(UserAction::leaveField("CONTO", "a1", true, Move::Next)))
        .queue(userAction(UserAction::leaveField("PIA_DESCR", "x", true, Move::Previous)))
        .then([&] { EXPECT_EQ(screen_.top()->focus, "CONTO"); })
        // Left unchanged: the text shown is not read again, the field is checked.
        .queue(userAction(UserAction::leaveField("CONTO", "zz", false, Move::To, "PIA_TIPO")))
        .then([&] {
            EXPECT_EQ(screen_.top()->focus, "PIA_TIPO");
            EXPECT_EQ(form_.conto.text(), "A1");
        })
        // Confirmed with the text still in the field: it is read, and the
        // field left, before the confirmation is checked.
        .queue(userAction(withText(UserAction::button("but0001"), "PIA_TIPO", "7")));
    EXPECT_TRUE(run("a"));
    // Going back gives CONTO a second 1 and 2. The jump to PIA_TIPO passes PIA_DESCR without
    // calling it, and the check pass then calls each field once with 3, in form order.
    EXPECT_EQ(form_.log,
              (std::vector<std::string>{"CONTO:1", "CONTO:2", "PIA_DESCR:1", "PIA_DESCR:2",
                                        "CONTO:1", "CONTO:2", "PIA_TIPO:1", "PIA_TIPO:2", "CONTO:3",
                                        "PIA_DESCR:3", "PIA_TIPO:3"}));
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A1|x|||7|"}));
}

TEST_F(DataEntry, ATextRefusedWithAnActionStopsItAndStaysAsTypedAndEscTakesNothing) {
    auto shownInEditor = [&](const std::string& id) {
        for (const auto& c : screen_.top()->controls)
            if (c.id == id) return c.editText;
        return std::string("<none>");
    };
    // "Troppo lungo" has 12 characters against the 10 of the picture. The pending text is read
    // before the button acts, so its refusal stops the confirmation as well.
    screen_.type("CONTO", "A1")
        .queue(userAction(withText(UserAction::button("but0001"), "PIA_DESCR", "Troppo lungo")))
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), "Testo troppo lungo: al massimo 10 caratteri");
            EXPECT_EQ(screen_.top()->focus, "PIA_DESCR");
            EXPECT_EQ(shownInEditor("PIA_DESCR"), "Troppo lungo");
            EXPECT_TRUE(storedAccounts().empty());
        })
        .queue(userAction(withText(UserAction::action("esc"), "PIA_DESCR", "breve")));
    EXPECT_FALSE(run("a"));
    // "breve" would have fitted, but leaving with "esc" does not read the pending text, so the
    // buffer keeps its initial value.
    EXPECT_EQ(form_.descr.text(), "nuovo");
    EXPECT_TRUE(storedAccounts().empty());
}

TEST_F(DataEntry, PicturesWorkAsInputMasks) {
    // The 18 characters of the description are refused whole, not cut to 10: the buffer keeps
    // "nuovo" until a text that fits is typed.
    screen_.type("CONTO", "abc")
        .type("PIA_DESCR", "Testo troppo lungo")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), "Testo troppo lungo: al massimo 10 caratteri");
            EXPECT_EQ(form_.descr.text(), "nuovo");
        })
        .type("PIA_DESCR", "breve")
        .type("PIA_TIPO", "x")
        .then([&] {
            EXPECT_NE(screen_.lastMessage().find("solo cifre"), std::string::npos);
            EXPECT_TRUE(EMPTY(form_.tipo));
        })
        .action("esc");
    EXPECT_FALSE(run("a"));
    // Abandoning writes no row but leaves the buffers as they were, so the capitalised code can
    // still be read after the cycle.
    EXPECT_EQ(form_.conto.text(), "ABC");
    EXPECT_EQ(ctx().Act, "esc");
    EXPECT_TRUE(storedAccounts().empty());
}

TEST_F(DataEntry, AKeyTakenElsewhereBeforeTheSaveSendsThePersonBackWithTheValues) {
    auto other = data_.station();
    screen_.type("CONTO", "A1")
        .type("PIA_DESCR", "mio")
        .then([&] {
            // The other workstation stores A1 after this form accepted the same code and before it
            // is confirmed, so only a check made at the save can find the clash.
            onStation(*other, data_.ws(), [&] { addAccounts({{"A1", "suo", "", "", "", ""}}); });
        })
        .press("but0001")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(), "Chiave già presente in archivio//A1");
            EXPECT_EQ(form_.log.back(), "clash");
            EXPECT_EQ(form_.descr.text(), "mio");
        })
        .type("CONTO", "A2")
        .press("but0001");
    EXPECT_TRUE(run("a"));
    // The other row is untouched, and "mio" is saved under A2 without being typed again, because
    // the clash kept the buffers.
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A1|suo||||", "A2|mio||||"}));
}

TEST_F(DataEntry, AnInsertWhoseTableLockIsRefusedWritesNothingAndTellsThePerson) {
    auto other = data_.station();
    OpenTableList theirs;
    onStation(*other, data_.ws(), [&] {
        // A failed ASSERT leaves only this lambda, not the test, which would then go on without
        // the lock it depends on.
        ASSERT_TRUE(DFUSE("PIANO", Value(), theirs));
        // The table lock lasts until the other workstation closes its list at the end, so the
        // confirmation in between meets it.
        ASSERT_TRUE(DDFILELOCK("lok", "PIANO"));
    });
    screen_.type("CONTO", "A1")
        .press("but0001")
        .then([&] {
            EXPECT_EQ(screen_.lastMessage(),
                      "La tabella PIANO è in uso da un'altra postazione//Il record non è stato "
                      "registrato: riprovare a confermare");
            EXPECT_TRUE(storedAccounts().empty());
            // The refusal keeps the form open with its values, so the person could confirm again
            // once the table is free; here the script leaves with "esc".
            EXPECT_EQ(form_.conto.text(), "A1");
        })
        .action("esc");
    EXPECT_FALSE(run("a"));
    EXPECT_TRUE(storedAccounts().empty());
    onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
}

TEST_F(DataEntry, AModificationWhoseRowIsLockedElsewhereSaysSoAndEditsNothing) {
    addAccounts({{"A1", "uno", "", "", "", ""}});
    // Puts this workstation on the row the other one is about to lock, since a modification works
    // on the current row.
    DBGOTOP();
    auto other = data_.station();
    OpenTableList theirs;
    onStation(*other, data_.ws(), [&] {
        ASSERT_TRUE(DFUSE("PIANO", Value(), theirs));
        DBGOTOP();
        ASSERT_TRUE(DFNET("rec"));
    });
    // A value set beforehand shows that the cycle turned into a view does not overwrite Act.
    ctx().Act = "mcr";
    EXPECT_TRUE(run("m"));  // the cycle became a view
    EXPECT_EQ(screen_.lastMessage(),
              "Il record è in uso da un'altra postazione//La modifica non è possibile ora");
    EXPECT_EQ(ctx().Act, "mcr");
    // No field procedure ran, so the lock was asked for before the first field was entered.
    EXPECT_TRUE(form_.log.empty());
    onStation(*other, data_.ws(), [&] { DFCLOSE(theirs); });
}

TEST_F(DataEntry, AWriteTheTableRefusesIsReportedAndNotTakenForASave) {
    // This form checks no key while modifying: the unique order refuses the
    // code of another account when the row is written.
    addAccounts({{"A1", "uno", "", "", "", ""}, {"A2", "due", "", "", "", ""}});
    // Row 1 is A1; typing A2 then collides with row 2 only in the table's unique order.
    DBGOTO(1);
    screen_.type("CONTO", "A2").press("but0001");
    EXPECT_FALSE(run("m"));
    // The last input was the confirming button, yet Act ends as "esc" and the result is false, so
    // a caller cannot take the failed write for a save.
    EXPECT_EQ(ctx().Act, "esc");
    // Only the start of the message is compared, because the text after the double slash gives the
    // reason for this particular failure.
    EXPECT_EQ(screen_.lastMessage().rfind("Il record non è stato registrato//", 0), 0u)
        << screen_.lastMessage();
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"A1|uno||||", "A2|due||||"}));
}

TEST_F(DataEntry, AbandoningAnInsertLeavesTheTableOnTheRowItWasOn) {
    addAccounts({{"A1", "uno", "", "", "", ""}, {"A2", "due", "", "", "", ""}});
    DBGOTO(2);
    screen_.type("CONTO", "A3").action("esc");
    EXPECT_FALSE(run("a"));
    // The row is compared by record number: an insert given up must not leave the caller's table
    // on another record.
    EXPECT_EQ(RECNO(), 2);
    EXPECT_EQ(storedAccounts().size(), 2u);
}

TEST_F(DataEntry, InheritedValuesFillTheBuffersAndTheNewRow) {
    WindowPtr w = form_.Act();
    Array inh = std::make_shared<std::vector<Value>>();
    // Each inherited value is a pair of field name and value.
    inh->push_back(Value::makeArray({Value("PIA_DESCR"), Value("ereditato")}));
    TBINH(w, inh, 1);
    EXPECT_EQ(form_.descr.text(), "ereditato");
    // Mode 1 above filled only the form's buffers. Mode 2 below writes to the current row, so an
    // empty one is appended first.
    ASSERT_TRUE(DFNET("app"));
    // PIA_GRUPPO has no buffer in this form, so it is added only for the call that writes to the
    // table.
    inh->push_back(Value::makeArray({Value("PIA_GRUPPO"), Value("G2")}));
    TBINH(w, inh, 2);
    DBCOMMIT();
    DFNET("unl");
    EXPECT_EQ(storedAccounts(), (std::vector<std::string>{"|ereditato||||G2"}));
}

// Key functions on DETTAGLI, whose order-1 key has a generated segment.
class Keys : public BrowseDataTest {};

TEST_F(Keys, TheKeyCheckAndTheNumberingLeaveTheTableWhereItWas) {
    OpenTableList list;
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(), list));
    // These become records 1 to 3. The lines of 00001 are stored as 002 then 001, so neither the
    // last record nor the last one of that number holds the highest line.
    const std::pair<const char*, const char*> rows[] = {
        {"00001", "002"}, {"00001", "001"}, {"00002", "001"}};
    for (const auto& [numero, riga] : rows) {
        ASSERT_TRUE(DFNET("app"));
        FIELDPUT("REG_ANNO", "2026");
        FIELDPUT("REG_NUMERO", numero);
        FIELDPUT("DET_RIGA", riga);
        DBCOMMIT();
        DFNET("unl");
    }
    // No active order and record 2 are the position the calls below must give back, whatever they
    // select or seek in between.
    ORDSETFOCUS(0);
    DBGOTO(2);
    Value anno("2026"), numero("00001"), riga;
    std::vector<KeySegment> pk(4);
    pk[0].field = "globalexp";
    // The segments that make up the key start at index 1. The members are filled by position:
    // field, kind, buffer, type, width, name. Only DET_RIGA has kind 1, being the segment to
    // number.
    pk[1] = {"REG_ANNO", 2, bufferBlock(anno), "C", 4, "REG_ANNO"};
    pk[2] = {"REG_NUMERO", 2, bufferBlock(numero), "C", 5, "REG_NUMERO"};
    pk[3] = {"DET_RIGA", 1, bufferBlock(riga), "C", 3, "DET_RIGA"};

    // The highest line stored for 2026/00001 is 002, so the next one is 003, written to riga
    // through its block.
    ASSERT_TRUE(DFPKNEW(bufferBlock(riga), 1, "DET_RIGA", pk, 1));
    EXPECT_EQ(riga.text(), "003");
    // The block refers to the variable, so the new number is seen without rebuilding pk. No line
    // exists for 00003, and numbering starts again at 001 in place of the 003 left in riga.
    numero = "00003";
    ASSERT_TRUE(DFPKNEW(bufferBlock(riga), 1, "DET_RIGA", pk, 1));
    EXPECT_EQ(riga.text(), "001");

    // The key is the segments joined at full width, 4 + 5 + 3 characters: 2026, 00003, 001. True
    // means the key is free.
    EXPECT_TRUE(DDPKCHK(1, Value("202600003001"), Value(), "a"));
    EXPECT_FALSE(DDPKCHK(1, Value("202600001001"), Value(), "a"));
    // Modifying row 2 (00001/001): its own key does not count, another's does.
    EXPECT_TRUE(DDPKCHK(1, Value("202600001001"), Value(), "m"));
    EXPECT_FALSE(DDPKCHK(1, Value("202600001002"), Value(), "m"));
    EXPECT_EQ(ORDSETFOCUS(), 0);
    EXPECT_EQ(RECNO(), 2);
    DFCLOSE(list);
}

}  // namespace
