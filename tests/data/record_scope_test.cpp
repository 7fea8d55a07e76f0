// Record scopes: order, key, filter and break restrict a walk; the print
// engine's cursor walks the same rows.
#include "platform/data/record_scope.h"

#include <gtest/gtest.h>

#include "data/data_folder.h"
#include "platform/data/db.h"
#include "platform/forms/window.h"
#include "platform/print/print.h"
#include "platform/runtime/functions.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

// Appends one row, with the blank row taken by "app" and the record released by "unl" once the
// fields are in. The assertion sits in a helper, so a failed append leaves only this function and
// the test goes on with a row missing.
void addLine(const char* cencos, const char* tipo, const char* gruppo, const char* anno) {
    ASSERT_TRUE(DFNET("app"));
    FIELDPUT("BUD_CENCOS", cencos);
    FIELDPUT("BUD_TIPO", tipo);
    FIELDPUT("BUD_GRUPPO", gruppo);
    FIELDPUT("BUD_ANNO", anno);
    DFNET("unl");
}

// Cost centre and group come back padded with blanks to their field widths, so they are trimmed;
// type and year fill their fields. A row reads like "PROD/S/MATER/2026".
std::string line() {
    return RTRIM(FIELDGET("BUD_CENCOS").text()) + "/" + FIELDGET("BUD_TIPO").text() + "/" +
           RTRIM(FIELDGET("BUD_GRUPPO").text()) + "/" + FIELDGET("BUD_ANNO").text();
}

// The cursor moves the table's own current record, which is why line() can read fields through
// FIELDGET after each step. The walk therefore leaves the table on another row.
std::vector<std::string> walk(const RecordScope& s) {
    ScopeCursor c(*workspace().table("BUDGET"), s);
    std::vector<std::string> out;
    for (c.first(); !c.eof(); c.skip()) out.push_back(line());
    return out;
}

}  // namespace

TEST(RecordScope, KeyFilterAndBreakRestrictTheWalk) {
    DataFolder f;
    OpenTableList l;
    ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
    // Rows go in out of key order, so a walk by record number could not pass for an ordered one.
    // PRODX is there to begin like PROD.
    addLine("PROD", "S", "MATER", "2026");
    addLine("AMM", "S", "PERS", "2026");
    addLine("PROD", "R", "VEND", "2026");
    addLine("PROD", "S", "PERS", "2025");
    addLine("PRODX", "S", "PERS", "2026");
    addLine("PROD", "S", "SERV", "2026");
    DBGOTO(2);
    ASSERT_TRUE(DFNET("rec"));
    DBDELETE();
    DFNET("unl");  // AMM: deleted rows are never in a scope

    // A scope's initialisers are order, key, filter and break. In order 2 the type leads the key,
    // so the single R row comes first and the break stops at the first S row.
    struct Case {
        const char* name;
        RecordScope scope;
        std::vector<std::string> rows;
    } cases[] = {
        {"whole order 1",
         {1, {}, {}, {}},
         {"PROD/R/VEND/2026", "PROD/S/MATER/2026", "PROD/S/PERS/2025", "PROD/S/SERV/2026",
          "PRODX/S/PERS/2026"}},
        {"key: one cost centre, blanks count",
         {1, [] { return Value("PROD           "); }, {}, {}},
         {"PROD/R/VEND/2026", "PROD/S/MATER/2026", "PROD/S/PERS/2025", "PROD/S/SERV/2026"}},
        {"key and filter",
         {1,
          [] { return Value("PROD           S"); },
          [] { return FIELDGET("BUD_ANNO").text() == "2026"; },
          {}},
         {"PROD/S/MATER/2026", "PROD/S/SERV/2026"}},
        {"break ends the scope",
         {2, {}, {}, [] { return FIELDGET("BUD_TIPO").text() != "R"; }},
         {"PROD/R/VEND/2026"}},
        {"no row", {1, [] { return Value("ZZZ"); }, {}, {}}, {}},
        {"key block giving none",
         {2, [] { return Value(); }, {}, {}},
         {"PROD/R/VEND/2026", "PROD/S/MATER/2026", "PROD/S/PERS/2025", "PRODX/S/PERS/2026",
          "PROD/S/SERV/2026"}},
    };
    for (const auto& c : cases) EXPECT_EQ(walk(c.scope), c.rows) << c.name;

    // The print engine's cursor over the same table and scope.
    TableBand band;
    band.table = "BUDGET";
    band.order = 1;
    // Order comes from the band, key and filter from the scope: of the three PROD/S rows, the
    // filter drops PERS of 2025.
    auto cursor = makePrintCursor(band, cases[2].scope);
    ASSERT_TRUE(cursor);
    std::vector<std::string> printed;
    for (cursor->top(); !cursor->eof(); cursor->skip()) printed.push_back(line());
    EXPECT_EQ(printed, cases[2].rows);
    band.table = "PIANO";  // not open
    EXPECT_FALSE(makePrintCursor(band, {}));

    // A scope handed to the table stays with it for the next opener.
    WindowObject w;
    w.rt.table = "BUDGET";
    // The scope must be handed over before the nested DFUSE, since the check is that opening the
    // table again keeps it.
    scopeToWindowTable(w, cases[1].scope);
    OpenTableList inner;
    ASSERT_TRUE(DFUSE("BUDGET", Value(), inner));
    EXPECT_EQ(walk(tableScope("BUDGET")), cases[1].rows);
    DFCLOSE(inner);

    // The cascade's test of the current row.
    DFS(1, "PROD           S");
    // The seek stops on PROD/S/MATER/2026. In the last check the key does begin the row's key, so
    // the false comes from the block.
    EXPECT_TRUE(DFCHKDIDEXP(1, Value("PROD           S")));
    EXPECT_FALSE(DFCHKDIDEXP(1, Value("PROD           R")));
    EXPECT_FALSE(DFCHKDIDEXP(1, Value("PROD"), [] { return false; }));
    DFCLOSE(l);
}
