// Messages through the scripted screen, and the redisplay of controls.
#include "forms/forms_fixture.h"

namespace corvenzia::testing_forms {
namespace {

TEST_F(FormsTest, ErrorBoxSplitsLinesAtDoubleSlash) {
    DBMSGERR("CONTO//" + DFSTDMSG(1003));
    DBMSGW("Salvataggio effettuato con successo!");
    ASSERT_EQ(screen_.events().size(), 2u);
    EXPECT_EQ(screen_.events()[0].lines, (std::vector<std::string>{"CONTO", DFSTDMSG(1003)}));
    EXPECT_EQ(screen_.events()[0].messageKind, MessageKind::Error);
    EXPECT_EQ(screen_.events()[1].messageKind, MessageKind::Information);
    EXPECT_EQ(screen_.lastMessage(), "Salvataggio effettuato con successo!");
    // Four slashes are two separators with nothing between them, which gives an empty line in the
    // middle.
    EXPECT_EQ(messageLines("a////b"), (std::vector<std::string>{"a", "", "b"}));
}

TEST_F(FormsTest, StandardMessagesHaveTextsForTheNumbersInUse) {
    for (int n : {1000, 1001, 1002, 1003, 1005, 1007, 1008}) EXPECT_FALSE(DFSTDMSG(n).empty()) << n;
    EXPECT_NE(DFSTDMSG(1001), DFSTDMSG(1002));
    // An unknown number gives an empty text, not an error.
    EXPECT_EQ(DFSTDMSG(42), "");
}

TEST_F(FormsTest, QuestionsAndChoicesTakeTheQueuedAnswers) {
    // The answers are taken in this order, one for each question below. A choice counts buttons
    // from 1, and 0 stands for Esc.
    screen_.answerYes(true).answerYes(false).answerChoice(1).answerChoice(0).answerChoice(7);
    EXPECT_TRUE(DFYESNO(DFSTDMSG(1000), false));
    EXPECT_FALSE(DFYESNO(DFSTDMSG(1000), false));
    EXPECT_EQ(DFALERT("CONFERMI AGGIORNAMENTO CONSUNTIVO?", {".SI.", ".NO."}), 1);
    EXPECT_EQ(DFALERT("Confermi importazione?", {"Si...", "No..."}), 0);
    EXPECT_EQ(DFALERT("Confermi importazione?", {"Si...", "No..."}), 0);  // no 7th button: as Esc
}

TEST_F(FormsTest, ScriptThatDisagreesWithTheProgramNamesBoth) {
    // Queues an action where the program is going to ask a question, so the script and the program
    // disagree.
    screen_.action("esc");
    try {
        DFYESNO("Cancello?", false);
        FAIL() << "no mismatch";
    } catch (const ScriptMismatch& e) {
        std::string what = e.what();
        EXPECT_NE(what.find("Cancello?"), std::string::npos) << what;
        EXPECT_NE(what.find("action esc"), std::string::npos) << what;
    }
    // The mismatch did not consume the queued action, so a second question fails on it as well.
    EXPECT_THROW(DFALERT("x", {"a"}), ScriptMismatch);  // the action is still next
}

TEST_F(FormsTest, WaitBoxAndBusyCursor) {
    DFWAITON("Aggiornamento in corso...");
    EXPECT_TRUE(screen_.waiting());
    DFWAITOFF();
    EXPECT_FALSE(screen_.waiting());
    M_CLESS();
    // The busy cursor is a depth, raised by M_CLESS and lowered by M_NORMAL, so the calls have to
    // be paired.
    EXPECT_EQ(screen_.busyDepth(), 1);
    M_NORMAL();
    EXPECT_EQ(screen_.busyDepth(), 0);
}

TEST_F(FormsTest, RedisplayByGroupAndByField) {
    Value conto = "1001", gruppo = "A1";
    // Each counter grows when its expression is evaluated, so the three numbers tell exactly which
    // controls were redrawn.
    int clock = 0, descr = 0, other = 0;
    auto w = TBBRWNEW(0, 0, 200, 300, 2);
    GetControl f;
    f.id = "PIA_GRUPPO";
    f.table = "PIANO";
    f.field = "PIA_GRUPPO";
    f.getSet = bufferBlock(gruppo);
    w->W_CONTROL.push_back(f);
    ExpControl d;
    d.id = "GRU_DESCR";
    // The group name is the table and field of the control it depends on, joined by a hyphen. It
    // matches the table and field given to the first control.
    d.refreshGroup = "PIANO-PIA_GRUPPO";
    d.value = [&] { return Value("descr " + std::to_string(++descr)); };
    w->W_CONTROL.push_back(d);
    ExpControl c;
    c.id = "exp0006";
    c.isVolatile = true;
    c.value = [&] { return Value("ore " + std::to_string(++clock)); };
    w->W_CONTROL.push_back(c);
    ExpControl o;
    o.id = "exp0007";
    o.refreshGroup = "PIANO-CONTO";
    o.value = [&] { return Value("altro " + std::to_string(++other)); };
    w->W_CONTROL.push_back(o);

    TBCONFIG(w);  // draws all
    EXPECT_EQ(std::vector<int>({clock, descr, other}), std::vector<int>({1, 1, 1}));
    TBDISITM(w);  // volatile only
    EXPECT_EQ(std::vector<int>({clock, descr, other}), std::vector<int>({2, 1, 1}));
    // Naming a group redraws its members only: descr goes to 2, while even the volatile clock
    // stays at 2.
    TBDISITM(w, "PIANO-PIA_GRUPPO");
    EXPECT_EQ(std::vector<int>({clock, descr, other}), std::vector<int>({2, 2, 1}));
    gruppo = "B2";
    // Redisplays the field itself and the group that depends on it, matching the name without
    // regard to case. The control tied to PIANO-CONTO stays at 1.
    TBDISREF(w, "pia_gruppo");
    EXPECT_EQ(std::vector<int>({clock, descr, other}), std::vector<int>({2, 3, 1}));
    const WindowView& v = *screen_.top();
    EXPECT_EQ(v.controls[0].text, "B2");
    EXPECT_EQ(v.controls[1].text, "descr 3");
    EXPECT_EQ(v.controls[2].text, "ore 2");

    EXPECT_EQ(TBGETVAR(*w, "pia_gruppo"), Value("B2"));
    // An unknown name gives a value that is none, which a caller can tell from an empty field.
    EXPECT_TRUE(TBGETVAR(*w, "NESSUNO").isNone());
    TBEND(w, "r");
    // The value is read through the control's block and not from the drawn text, so a change made
    // after TBEND is still seen.
    gruppo = "C3";
    EXPECT_EQ(TBGETVAR(*w, "PIA_GRUPPO"), Value("C3"));  // also after the window closed
}

TEST_F(FormsTest, LoginAnswersComeFromTheQueueThenTheStandingUserAndNoPasswordIsKept) {
    screen_.setStandingLogin(Credentials{"anna", "segreta-1"});
    // The queued login is used before the standing one although it was set later; with neither
    // left, the third request gets no answer.
    screen_.login(Credentials{"mario", "segreta-2"});
    auto first = screen_.askLogin("");
    auto second = screen_.askLogin("Password errata");
    screen_.setStandingLogin(std::nullopt);
    auto third = screen_.askLogin("");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->user, "mario");
    EXPECT_EQ(second->user, "anna");
    EXPECT_FALSE(third);
    // Both passwords begin with "segreta", so one search through the recorded lines and answers
    // covers them both.
    for (const auto& e : screen_.events()) {
        for (const auto& l : e.lines) EXPECT_EQ(l.find("segreta"), std::string::npos);
        EXPECT_EQ(e.answer.find("segreta"), std::string::npos);
    }
}

TEST_F(FormsTest, ContextVariablesAreRestoredWhenTheirDeclarationEnds) {
    {
        // The returned object holds the declaration and ends it on leaving the block, so it must
        // be kept in a variable.
        auto prog = ctx().PROG.declare("");
        ctx().PROG.set("CONTO ECONOMICO");
        {
            auto inner = ctx().PROG.declare("PRIMA-NOTA");
            EXPECT_EQ(ctx().PROG.get(), "PRIMA-NOTA");
        }
        // The outer variable comes back with the value set in it, not with the empty one it was
        // declared with.
        EXPECT_EQ(ctx().PROG.get(), "CONTO ECONOMICO");
    }
    EXPECT_FALSE(ctx().PROG.declared());
}

}  // namespace
}  // namespace corvenzia::testing_forms

namespace corvenzia::testing_forms {
namespace {

TEST_F(FormsTest, RecordScopeAndBoundTableGoToTheDataLayerSeams) {
    // A window created without a table name takes the current table from this source; one created
    // with a name, as PIANO below, ignores it.
    setCurrentTableSource([] { return std::string("BUDGET"); });
    std::optional<int> order;
    bool filterSeen = false;
    setRecordScopeHook([&](WindowObject& w, const RecordScope& scope) {
        EXPECT_EQ(w.rt.table, "BUDGET");
        order = scope.order;
        // A scope may come without a filter, as in the bare TBSETKEY call below, and calling an
        // empty function would throw.
        filterSeen = scope.filter && scope.filter();
    });
    auto w = TBBRWNEW(475, 5, 600, 800, 1);
    TBSETKEY(
        w, Value(1), [] { return Value(); }, alwaysTrue(), alwaysFalse());
    EXPECT_EQ(order, 1);
    EXPECT_TRUE(filterSeen);
    TBSETKEY(w);  // none: the table as it stands
    // A scope without an order must clear the earlier 1, not leave it in force.
    EXPECT_EQ(order, std::nullopt);
    EXPECT_EQ(TBBRWNEW(0, 0, 1, 1, 2, Value(), 1, "PIANO")->rt.table, "PIANO");
    // The fixture's TearDown does not reset these two, and the hook refers to local variables of
    // this test, so both are removed before it ends.
    setCurrentTableSource(nullptr);
    setRecordScopeHook(nullptr);
}

}  // namespace
}  // namespace corvenzia::testing_forms
