// The report template's driver: selection, print dialog and print run until
// the selection is left; the band tree built once; what a failed selection or
// a failed output does.
#include "platform/forms/report_template.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "platform/print/print.h"
#include "selection/report_data.h"

using namespace corvenzia;
using corvenzia::testing::ReportDataTest;

namespace {

// A one-line-per-row listing of BUDGET whose selection answers from a queue:
// a filter on the year, or nothing (the window left).
struct Listing final : ReportModule {
    Listing() : ReportModule("LISTA", "ELENCO BUDGET") {}
    std::deque<std::optional<std::string>> answers;
    int trees = 0, selections = 0;

    std::vector<ReportTable> tables() const override { return {{"BUDGET", 1}}; }
    void dfCreateGVr(BandTree& aVirRec) override {
        ++trees;
        TableBand rec = DFVRCREATE();
        rec.table = "BUDGET";
        rec.order = 1;
        rec.body.callback = [] { DFPRINT(0, 0, FIELD("BUDGET", "BUD_ANNO")); };
        rec.body.height = 1;
        DFVRADDFLE(aVirRec, {}, std::move(rec));
    }
    void prepareJob(PrintConfig& job) override {
        job.jobName = "Elenco";
        job.pageFooterHeight = 0;
    }
    bool selection(QueryOptions& q) override {
        ++selections;
        std::optional<std::string> year = answers.front();
        answers.pop_front();
        if (!year) {
            ctx().Act = "esc";
            return false;
        }
        q = QueryOptions();
        q.first = Value("anno " + *year);
        q.scope.filter = [y = *year] { return RTRIM(FIELD("BUDGET", "BUD_ANNO").text()) == y; };
        q.filled = true;
        return true;
    }
};

struct ReportTemplateTest : ReportDataTest {
    TextPrintPort port;
    void SetUp() override {
        ReportDataTest::SetUp();
        setPrintDialogPort(&port);
        addRows("BUDGET", {{{"BUD_ANNO", Value("2023")}}, {{"BUD_ANNO", Value("2024")}}});
    }
    void TearDown() override {
        setPrintDialogPort(nullptr);
        ReportDataTest::TearDown();
    }
    std::string printed(size_t job) const {
        std::string s;
        for (char c : port.printed.at(job))
            if (c != ' ' && c != '\n') s += c;
        return s;
    }
};

}  // namespace

TEST_F(ReportTemplateTest, LoopsUntilTheSelectionIsLeftAndBuildsItsTreeOnce) {
    Listing r;
    // Print 2023, cancel the dialog once (back to the selection), print 2024, leave.
    r.answers = {"2023", "2024", "2024", std::nullopt};
    port.answers = {true, false, true};
    EXPECT_TRUE(r.Exe());
    EXPECT_EQ(r.selections, 4);
    EXPECT_EQ(port.dialogs, 3);
    ASSERT_EQ(port.printed.size(), 2u);
    EXPECT_EQ(printed(0), "2023");  // each print shows only its own selection
    EXPECT_EQ(printed(1), "2024");
    EXPECT_EQ(ctx().PROG.get(), "ELENCO BUDGET");
    EXPECT_EQ(workspace().table("BUDGET"), nullptr) << "the report closes its table";

    // A second call reuses the band tree; Esc at once prints nothing.
    r.answers = {std::nullopt};
    EXPECT_TRUE(r.Exe());
    EXPECT_EQ(r.trees, 1);
    EXPECT_EQ(port.printed.size(), 2u);

    // Without the selection it prints once with the caller's scope.
    EXPECT_TRUE(r.Exe(ReportArgs{
        .lQry = false, .bFilter = [] { return FIELD("BUDGET", "BUD_ANNO").text() == "2023"; }}));
    ASSERT_EQ(port.printed.size(), 3u);
    EXPECT_EQ(printed(2), "2023");
}

TEST_F(ReportTemplateTest, FailuresEndTheReportWithAMessage) {
    Listing r;
    // An output that cannot be written is reported, never shown as done.
    port.outputPath = (folder.path() / "no-such-folder" / "out.txt").string();
    r.answers = {"2023", std::nullopt};
    EXPECT_TRUE(r.Exe());
    EXPECT_NE(screen.lastMessage().find("Stampa non riuscita"), std::string::npos)
        << screen.lastMessage();

    // A table that does not open: said by name, nothing selected or printed.
    std::filesystem::remove(folder.path() / "BUDGET.DBF");
    r.answers = {"2023"};
    EXPECT_TRUE(r.Exe());
    EXPECT_EQ(r.selections, 2);
    EXPECT_NE(screen.lastMessage().find("BUDGET"), std::string::npos) << screen.lastMessage();
}
