// Once the program has started, printed values take the runtime's pictures as
// displayed ones do: European separators, blank zeros, capitals.
#include "core/startup_fixture.h"
#include "platform/print/print.h"

using namespace corvenzia;
using corvenzia::testing::StartupTest;

namespace {

// Prints one line from inside the started program and checks how pictures format its three values.
// OneRow is a cursor over a single record: it starts at 1 and one skip takes it to the end, so the
// band's body is printed once. The test installs it as the print cursor, runs the job, puts the
// usual factory back and keeps the first line for comparison after run() has returned.
struct OneRow : PrintCursor {
    long at = 1;
    void top() override { at = 1; }
    void skip() override { ++at; }
    bool eof() const override { return at > 1; }
    long recno() const override { return at; }
    void goTo(long r) override { at = r; }
};

}  // namespace

TEST_F(StartupTest, PrintedValuesTakeTheRuntimesPictures) {
    addUser("anna", 1);
    screen_.login(Credentials{"anna", "segreta-1"});
    std::string line;
    screen_.then([&] {
        BandTree tree;
        TableBand rec = DFVRCREATE();
        rec.table = "PROVA";
        rec.body.height = 1;
        rec.body.callback = [] {
            DFPRINT(0, 0, Value(Decimal::parse("1234.5").value()), "@ZE 99,999.99");
            DFPRINT(0, 10, Value(0), "@ZE 99,999.99");
            DFPRINT(0, 20, Value("rossi"), "@!");
        };
        DFVRADDFLE(tree, {}, std::move(rec));
        PrintConfig job = DFPRNCFG();
        job.pageLength = 3;
        job.pageFooterHeight = 0;
        setPrintCursorFactory(
            [](const TableBand&, const RecordScope&) { return std::make_unique<OneRow>(); });
        ASSERT_TRUE(DFPRNMENU(job));
        ASSERT_TRUE(DFPRNSTART(tree));
        setPrintCursorFactory(&makePrintCursor);
        const PageModel& m = lastPrintedPages();
        line = renderPageText(m.pages.at(0), m.rowsPerPage, m.columns()).at(0);
    });
    EXPECT_EQ(run(), -1);
    // The picture is 9 characters wide, so 1234.5 becomes a blank and "1.234,50". The zero at
    // column 10 prints as blanks, which leaves 11 of them before column 20.
    EXPECT_EQ(line, " 1.234,50" + std::string(11, ' ') + "ROSSI");
}
