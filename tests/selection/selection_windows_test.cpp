// The selection windows: one data-entry pass, the query options they hand to
// a report, the values they keep and give back by control id, and their field
// procedures.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/forms/query.h"
#include "selection/report_data.h"
#include "selection/selection.h"

using namespace corvenzia;
using corvenzia::testing::ReportDataTest;
using corvenzia::testing::Row;

namespace {

Row det(const char* numero, const char* mese, const char* conto = "100") {
    return {{"REG_ANNO", Value("2024")},
            {"REG_NUMERO", Value(numero)},
            {"REG_DATA", Value(Date(2024, 1, 15))},
            {"DET_MESE", Value(mese)},
            {"DET_ANNO", Value("2024")},
            {"DET_CONTO", Value(conto)}};
}

Row bud(const char* anno, const char* tipo, const char* gruppo, const char* cencos) {
    return {{"BUD_ANNO", Value(anno)},
            {"BUD_TIPO", Value(tipo)},
            {"BUD_GRUPPO", Value(gruppo)},
            {"BUD_CENCOS", Value(cencos)}};
}

std::vector<std::string> ids(const WindowObject& w) {
    std::vector<std::string> out;
    for (const auto& c : w.W_CONTROL) out.push_back(controlId(c));
    return out;
}

struct SelectionTest : ReportDataTest {
    // The titles of the windows opened so far.
    std::vector<std::string> opened() const {
        std::vector<std::string> out;
        for (const auto& e : screen.events())
            if (e.kind == ScreenEvent::Kind::WindowOpened) out.push_back(e.title);
        return out;
    }
    // What control `id` of the window on top shows, read while it waits.
    void expectShows(const std::string& id, const std::string& text) {
        screen.then([this, id, text] {
            ASSERT_TRUE(screen.top());
            for (const auto& c : screen.top()->controls)
                if (c.id == id) {
                    EXPECT_EQ(c.text, text) << id;
                    return;
                }
            ADD_FAILURE() << "no control " << id;
        });
    }
};

}  // namespace

TEST_F(SelectionTest, RegistrationWindowKeepsItsValuesAcrossReportsAndHandsOverItsScope) {
    addRows("DETTAGLI",
            {det("00001", "01"), det("00002", "03"), det("00003", "10"), det("00004", "12")});
    // Read back before any opening: the window is built with its initial values.
    EXPECT_TRUE(TBGETVAR(*DETQryAct(), "CGET5").date().empty());
    EXPECT_EQ(TBGETVAR(*DETQryAct(), "cget7").text(), "  ");

    OpenTableList report;  // the report holds its table open in its own order
    ASSERT_TRUE(DFUSE("DETTAGLI", Value(4), report));

    // A first opening confirmed at once admits every row, in the report's order.
    ctx().PROG.set("PRIMA-NOTA");
    screen.action("wri");
    QueryOptions q;
    ASSERT_TRUE(DETQryExe(q));
    EXPECT_EQ(ctx().Act, "wri");
    ASSERT_TRUE(q.filled);
    EXPECT_EQ(q.scope.order, 4);
    EXPECT_EQ(walk("DETTAGLI", 4, q.scope, "DET_MESE"),
              (std::vector<std::string>{"01", "03", "10", "12"}));

    // A month range typed "1" to "3" takes January to March, not October to
    // December: the months are zero-padded before they bound the range.
    ctx().PROG.set("BILANCINO CONTI");
    screen.type("cGet7", "1").type("cGet8", "3 ").action("wri");
    ASSERT_TRUE(DETQryExe(q));
    EXPECT_EQ(walk("DETTAGLI", 4, q.scope, "DET_MESE"), (std::vector<std::string>{"01", "03"}));
    EXPECT_EQ(opened(), (std::vector<std::string>{"Selezione di stampa PRIMA-NOTA",
                                                  "Selezione di stampa BILANCINO CONTI"}));

    // Abandoning: false, "esc", the array empty; the values stay and show again.
    expectShows("cGet7", "01");
    expectShows("cGet8", "03");
    screen.action("esc");
    EXPECT_FALSE(DETQryExe(q));
    EXPECT_EQ(ctx().Act, "esc");
    EXPECT_FALSE(q.filled);
    EXPECT_EQ(TBGETVAR(*DETQryAct(), "CGET7").text(), "01");
    EXPECT_EQ(TBGETVAR(*DETQryAct(), "cGet8").text(), "03");
    // The report's table is still open, in its order.
    ASSERT_NE(workspace().table("DETTAGLI"), nullptr);
    EXPECT_EQ(workspace().table("DETTAGLI")->order(), 4);
    DFCLOSE(report);
}

TEST_F(SelectionTest, RegistrationFieldProceduresPadRefuseAndLookUp) {
    addRows("PIANO", {{{"CONTO", Value("100")}, {"PIA_DESCR", Value("Cassa")}}});
    putCodeEntry("TAB_CENC", "PROD", {{"CEN_DESCR", Value("Produzione")}});
    addRows("DETTAGLI", {det("00012", "02"), det("00120", "02")});

    // A month outside 01..12 is refused with a message and holds the
    // confirmation back; the number is zero-padded; codes are checked.
    screen.type("cGet7", "13");
    screen.then([this] {
        EXPECT_EQ(screen.lastMessage(),
                  "Mese di competenza non valido//Valori ammessi: da 01 a 12");
    });
    screen.type("cGet7", "2").type("cGet3", "12").type("cGet4", "12");
    screen.type("cGet11", "100").type("cGet13", "PROD");
    screen.type("cGet14", "NOPE").pick(std::nullopt);  // refused from the list
    screen.action("wri").pick(std::nullopt);           // held back by cGet14
    screen.type("cGet14", "PROD").action("wri");
    QueryOptions q;
    ASSERT_TRUE(DETQryExe(q));
    const WindowObject& w = *DETQryAct();
    EXPECT_EQ(TBGETVAR(w, "CGET7").text(), "02");
    EXPECT_EQ(TBGETVAR(w, "CGET3").text(), "00012");
    EXPECT_EQ(TBGETVAR(w, "CGET11").text(), "100       ");
    EXPECT_EQ(TBGETVAR(w, "CGET14").text(), "PROD           ");
    // No row has the cost centre PROD: the scope admits none.
    EXPECT_TRUE(walk("DETTAGLI", 4, q.scope, "REG_NUMERO").empty());
}

TEST_F(SelectionTest, TypedValuesAreComparedAsTextNeverEvaluated) {
    const std::string hostile = "A\") .OR. (.T.";
    addRows("BUDGET", {bud("2024", "R", "G1", "A"), bud("2024", "R", "G1", hostile.c_str()),
                       bud("2024", "S", "G1", "B'+(1)")});
    OpenTableList list;
    ASSERT_TRUE(DFUSE("BUDGET", Value(1), list));
    auto entry = [](const char* field, const std::string& v) {
        return QueryField{"X", field, Value(v), "BUDGET", "C", 15, 0, Value()};
    };
    std::vector<QueryField> aQuery = {entry("BUD_CENCOS", hostile), entry("BUD_CENCOS", hostile),
                                      entry("'X '", "X"), entry("BUD_CENCOS .OR. .T.", "Z")};
    std::vector<QueryItem> aSeq = {
        QueryItem::entry(1), QueryItem::op(">="), QueryItem::connector(".AND."),
        QueryItem::entry(2), QueryItem::op("<="), QueryItem::entry(3),
        QueryItem::op(">="), QueryItem::entry(4), QueryItem::op("<=")};
    QueryOptions q;
    ASSERT_TRUE(DFQRYOPT(aQuery, aSeq, q));
    // Exactly the row whose field equals the text; the field slots that name
    // no field of the table restrict nothing.
    EXPECT_EQ(walk("BUDGET", 1, q.scope, "BUD_CENCOS"), (std::vector<std::string>{hostile}));

    aQuery[0].value = Value("B'+(1)");
    aQuery[1].value = Value("B'+(1)");
    ASSERT_TRUE(DFQRYOPT(aQuery, aSeq, q));
    EXPECT_EQ(walk("BUDGET", 1, q.scope, "BUD_CENCOS"), (std::vector<std::string>{"B'+(1)"}));

    // Anything but the operators and the one connector is refused.
    aSeq[2] = QueryItem::connector(".OR.");
    EXPECT_FALSE(DFQRYOPT(aQuery, aSeq, q));
    EXPECT_FALSE(q.filled);
    DFCLOSE(list);
}

TEST_F(SelectionTest, BudgetScopeIsTheFourRangesAndTheMonthFlagsChooseNoRows) {
    putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Personale")}});
    putCodeEntry("TAB_CENC", "c1", {{"CEN_DESCR", Value("Sede")}});
    putCodeEntry("TAB_CENC", "C2", {{"CEN_DESCR", Value("Filiale")}});
    addRows("BUDGET", {bud("2023", "R", "G1", "c1"), bud("2024", "R", "G1", "c1"),
                       bud("2024", "S", "G1", "c1"), bud("2024", "R", "G1", "C2"),
                       bud("2025", "R", "G1", "c1")});
    OpenTableList report;
    ASSERT_TRUE(DFUSE("BUDGET", Value(2), report));
    ctx().PROG.set("CONTO ECONOMICO");

    // Before any opening: one blank per month flag.
    EXPECT_EQ(TBGETVAR(*BUDQryAct(), "CGET9").text(), " ");
    screen.type("cGet1", "2024").type("cGet2", "2024").type("cGet3", "r").type("cGet4", "R");
    screen.type("cGet5", "G1").type("cGet6", "G1").type("cGet7", "c1").type("cGet8", "c1");
    screen.type("cGet9", "x").type("cGet20", "7").action("wri");
    QueryOptions q;
    ASSERT_TRUE(BUDQryExe(q));
    EXPECT_EQ(q.scope.order, 2);
    const std::vector<std::string> one = {"2024"};
    EXPECT_EQ(walk("BUDGET", 2, q.scope, "BUD_ANNO"), one);
    const WindowObject& w = *BUDQryAct();
    EXPECT_EQ(TBGETVAR(w, "CGET1").text(), "2024");
    EXPECT_EQ(TBGETVAR(w, "CGET3").text(), "R");                // "!" makes capitals
    EXPECT_EQ(TBGETVAR(w, "CGET7").text(), "c1             ");  // cost centres keep their case
    EXPECT_EQ(TBGETVAR(w, "CGET9").text(), "X");
    EXPECT_EQ(TBGETVAR(w, "CGET20").text(), "7");
    EXPECT_EQ(opened().back(), "Selezione di stampa CONTO ECONOMICO");

    // The second window has its own values; given the same ranges in its own
    // order it admits the same rows.
    expectShows("cGet1", "    ");
    screen.type("cGet1", "2024").type("cGet2", "2024").type("cGet3", "c1").type("cGet4", "c1");
    screen.type("cGet5", "R").type("cGet6", "R").type("cGet7", "G1").type("cGet8", "G1");
    screen.action("wri");
    QueryOptions q2;
    ASSERT_TRUE(BUDQry2Exe(q2));
    EXPECT_EQ(walk("BUDGET", 2, q2.scope, "BUD_CENCOS"), (std::vector<std::string>{"c1"}));
    EXPECT_EQ(TBGETVAR(*BUDQry2Act(), "CGET3").text(), "c1             ");
    EXPECT_EQ(TBGETVAR(*BUDQryAct(), "CGET3").text(), "R");
    DFCLOSE(report);
}

TEST_F(SelectionTest, WindowThatCannotOpenOrIsActiveReturnsFalseLeavingActAndArray) {
    std::filesystem::remove(folder.path() / "BUDGET.DBF");
    ctx().Act = "prima";
    QueryOptions q;
    EXPECT_FALSE(BUDQryExe(q));
    EXPECT_FALSE(q.filled);
    EXPECT_EQ(ctx().Act, "prima");
    EXPECT_NE(screen.lastMessage().find("BUDGET"), std::string::npos) << screen.lastMessage();

    // A call while the window is active returns false at once.
    bool nested = true;
    screen.then([&] {
        QueryOptions inner;
        nested = DETQryExe(inner);
        EXPECT_FALSE(inner.filled);
    });
    screen.action("esc");
    EXPECT_FALSE(DETQryExe(q));
    EXPECT_FALSE(nested);
    EXPECT_EQ(ctx().Act, "esc");
}

TEST_F(SelectionTest, ControlsStandInTheirTabOrder) {
    const std::vector<std::string> budget = {
        "box0018", "say0035", "say0041", "say0036", "say0043", "say0037", "say0045", "say0038",
        "say0047", "say0039", "say0049", "say0040", "say0051", "but0001", "but0059", "but0002",
        "cGet1",   "cGet2",   "cGet3",   "cGet4",   "cGet5",   "cGet6",   "cGet7",   "cGet8",
        "cGet9",   "cGet11",  "cGet13",  "cGet15",  "cGet17",  "cGet19",  "cGet10",  "cGet12",
        "cGet14",  "cGet16",  "cGet18",  "cGet20"};
    EXPECT_EQ(ids(*BUDQryAct()), budget);
    EXPECT_EQ(ids(*BUDQry2Act()), budget);
    std::vector<std::string> reg = {"box0030"};
    for (int n = 1; n <= 20; ++n) reg.push_back("cGet" + std::to_string(n));
    for (const char* s : {"but0031", "but0048", "cGet21", "cGet22"}) reg.push_back(s);
    EXPECT_EQ(ids(*DETQryAct()), reg);

    // What moves with a field in the second budget window: the cost centre
    // stands on the second row there, the type on the second row of the first.
    auto get = [](const WindowPtr& w, const char* id) {
        return std::get<GetControl>(*findControl(*w, id));
    };
    EXPECT_EQ(get(BUDQry2Act(), "cGet3").editPicture, "XXXXXXXXXXXXXXX");
    EXPECT_EQ(get(BUDQry2Act(), "cGet3").row, 330);
    EXPECT_TRUE(get(BUDQry2Act(), "cGet3").lookup);
    EXPECT_EQ(get(BUDQryAct(), "cGet3").editPicture, "!");
    EXPECT_EQ(get(BUDQryAct(), "cGet7").row, 286);
}
