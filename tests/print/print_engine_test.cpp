// The print run driven by a small recording report over an in-memory table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/print/print.h"
#include "platform/runtime/settings.h"
#include "support/temp_folder.h"
#include "tests/support/file_size_limit.h"

using namespace corvenzia;

namespace {

// An in-memory table: rows of named fields, walked in the order given.
struct MemoryTable {
    std::vector<std::map<std::string, Value>> rows;
    long current = 0;  // 1-based; rows.size() + 1 is the end position

    Value field(const std::string& name) const {
        if (current < 1 || current > static_cast<long>(rows.size())) return Value();
        auto it = rows[current - 1].find(name);
        return it == rows[current - 1].end() ? Value() : it->second;
    }
};

class MemoryCursor : public PrintCursor {
  public:
    MemoryCursor(MemoryTable& t, PrintCondition filter) : t_(t), filter_(std::move(filter)) {}
    void top() override {
        t_.current = 1;
        settle();
    }
    void skip() override {
        ++t_.current;
        settle();
    }
    bool eof() const override { return t_.current > static_cast<long>(t_.rows.size()); }
    long recno() const override { return t_.current; }
    void goTo(long recno) override { t_.current = recno; }

  private:
    void settle() {
        while (!eof() && filter_ && !filter_()) ++t_.current;
    }
    MemoryTable& t_;
    PrintCondition filter_;
};

// A report with two group levels that logs every callback with what it sees,
// keeps totals per level and prints a line per band.
struct RecordingReport {
    MemoryTable table;
    BandTree tree;
    PrintConfig job = DFPRNCFG();
    std::vector<std::string> log;
    Decimal sum[3];
    bool fine = false;
    bool withGroups = true;

    Value f(const char* name) const { return table.field(name); }
    std::string cur() const { return f("AMT").isNone() ? "-" : f("AMT").number().toString(); }
    void note(const std::string& what) { log.push_back(what); }

    void build() {
        TableBand rec = DFVRCREATE();
        rec.table = "MOVES";
        rec.order = 1;
        rec.header = {[this] {
                          note("TH");
                          DFPRINT(0, 0, "TABLE HEADER");
                      },
                      1, true, 0};
        rec.body.callback = [this] {
            note("body " + cur());
            DFPRINT(0, 2, f("AMT"), "@) 9,999");
            DFPRINT(0, 10, sum[0], "@) 9,999");
        };
        rec.body.height = 1;
        rec.footer = {[this] {
                          note("TF " + sum[0].toString());
                          DFPRINT(0, 0, "TOTAL");
                          DFPRINT(0, 10, sum[0], "@) 9,999");
                      },
                      1, true, 0};
        rec.clear = [this] { clear(0); };
        rec.add = [this] {
            note("add " + cur());
            for (Decimal& s : sum) s += f("AMT").number();
        };
        if (withGroups) {
            for (int k = 1; k <= 2; ++k) {
                GroupLevel g = DFGRPCREATE();
                const char* key = k == 1 ? "G1" : "G2";
                g.key = [this, key] { return f(key); };
                g.header = [this, k, key] {
                    note("H" + std::to_string(k) + " " + f(key).text());
                    DFPRINT(0, k, f(key));
                };
                g.headerHeight = 1;
                g.footer = [this, k, key] {
                    note("F" + std::to_string(k) + " " + f(key).text() + " cur " + cur() + " sum " +
                         sum[k].toString());
                    DFPRINT(0, k, "end " + f(key).text());
                    DFPRINT(0, 10, sum[k], "@) 9,999");
                };
                g.footerHeight = 1;
                g.clear = [this, k] { clear(k); };
                rec.groups.push_back(std::move(g));
            }
        }
        DFVRADDFLE(tree, {}, std::move(rec));
        DFUPDVR(tree);

        job.banner = [this] {
            note("banner");
            fine = false;
        };
        job.pageHeader = [this] {
            note("PH " + std::to_string(DFPRNPAGE()) + " " + sum[0].toString());
            DFPRINT(0, 0, "PAGE");
            DFPRINT(0, 5, DFPRNPAGE(), "99");
            if (DFPRNPAGE() > 1) DFPRINT(1, 0, "carried " + sum[0].toString());
        };
        job.pageHeaderHeight = 2;
        job.reportFooter = [this] {
            note("RF");
            fine = true;
        };
        job.pageFooter = [this] {
            note("PF " + std::to_string(DFPRNPAGE()) + " " + sum[0].toString());
            DFPRINT(0, 0, "to carry " + sum[0].toString());
        };
        job.pageFooterHeight = 1;
        job.pageLength = 60;
        job.bandTree = &tree;
    }

    void clear(int level) {
        note("clear" + std::to_string(level));
        sum[level] = 0;
    }

    // Print dialog and run, as a report's driver does.
    bool print() {
        log.clear();
        PrintConfig pass = job;
        if (!DFPRNMENU(pass)) return false;
        return DFPRNSTART(tree, 1);
    }
};

std::map<std::string, Value> row(const char* g1, const char* g2, int amt) {
    return {{"G1", g1}, {"G2", g2}, {"AMT", amt}};
}

class PrintEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        port.answers.clear();
        setPrintDialogPort(&port);
        setPrintCursorFactory([this](const TableBand&, const RecordScope& scope) {
            return std::make_unique<MemoryCursor>(report.table, scope.filter);
        });
    }
    void TearDown() override {
        setPrintDialogPort(nullptr);
        setPrintCursorFactory({});
    }
    // Prints the report to the file at `path` and reads the file back.
    std::string printToFile(const std::string& path) {
        port.outputPath = path;
        EXPECT_TRUE(report.print()) << lastPrintError();
        return corvenzia::testing::fileBytes(path);
    }
    TextPrintPort port;
    RecordingReport report;
};

}  // namespace

TEST_F(PrintEngine, CallsBandsAndTotalsInOrderOnGroupChanges) {
    report.table.rows = {row("A", "x", 1), row("A", "x", 2), row("A", "y", 3), row("B", "y", 4)};
    report.build();
    ASSERT_TRUE(report.print()) << lastPrintError();
    const std::vector<std::string> expected = {
        "clear0", "banner", "PH 1 0", "TH",
        // first row: every level opens
        "clear1", "clear2", "H1 A", "H2 x", "add 1", "body 1", "add 2", "body 2",
        // level 2 changes: its footer sees the last row of its group
        "F2 x cur 2 sum 3", "clear2", "H2 y", "add 3", "body 3",
        // level 1 changes (level 2's key is equal, yet it closes too), innermost first
        "F2 y cur 3 sum 3", "F1 A cur 3 sum 6", "clear1", "clear2", "H1 B", "H2 y", "add 4",
        "body 4",
        // end: every level closes with the last row current
        "F2 y cur 4 sum 4", "F1 B cur 4 sum 4", "TF 10", "RF", "PF 1 10"};
    EXPECT_EQ(report.log, expected);
    ASSERT_EQ(lastPrintedPages().pages.size(), 1u);
}

TEST_F(PrintEngine, BreaksPagesBeforeTheAddOfTheRowThatOpensThem) {
    report.withGroups = false;
    for (int i = 1; i <= 7; ++i) report.table.rows.push_back(row("A", "x", i));
    report.build();
    // 8 rows: header 2, body rows 2..6, footer row 7.
    report.job.pageLength = 8;
    report.job.pageFooterCondition = [this] { return !report.fine; };
    ASSERT_TRUE(report.print()) << lastPrintError();
    const std::vector<std::string> expected = {
        "clear0", "banner", "PH 1 0", "TH", "add 1", "body 1", "add 2", "body 2", "add 3", "body 3",
        "add 4", "body 4",
        // row 5 does not fit: the page closes with the totals of rows 1 to 4
        "PF 1 10", "PH 2 10", "add 5", "body 5", "add 6", "body 6", "add 7", "body 7", "TF 28",
        // the report footer ends the report, so the last page has no page footer
        "RF"};
    EXPECT_EQ(report.log, expected);

    const std::string text = port.printed.back();
    const std::string expectedText =
        "PAGE  1        \n"
        "               \n"
        "TABLE HEADER   \n"
        "      1       1\n"
        "      2       3\n"
        "      3       6\n"
        "      4      10\n"
        "to carry 10    \n"
        "\f\n"
        "PAGE  2        \n"
        "carried 10     \n"
        "      5      15\n"
        "      6      21\n"
        "      7      28\n"
        "TOTAL        28\n"
        "               \n"
        "               \n";
    EXPECT_EQ(text, expectedText);
}

// A file takes each page as soon as it is complete: page 1 is out before the
// header of page 2 runs, and the run never holds more than the page it prints.
TEST_F(PrintEngine, FileOutputTakesEachPageAsItIsCompleted) {
    report.withGroups = false;
    for (int i = 1; i <= 7; ++i) report.table.rows.push_back(row("A", "x", i));
    report.build();
    report.job.pageLength = 8;
    report.job.pageFooterCondition = [this] { return !report.fine; };

    struct Sink : PageSink {
        RecordingReport* report;
        bool page(const PageModel& frame, const Page& page, std::string&) override {
            report->note("out " + std::to_string(page.number) + " width " +
                         std::to_string(frame.width));
            return true;
        }
        bool finish(const PageModel&, std::string&) override {
            report->note("finish");
            return true;
        }
    } sink;
    sink.report = &report;
    PrintRun run(report.job, {});
    run.setSink(&sink);
    ASSERT_TRUE(run.run(report.tree, [this](const TableBand&, const RecordScope& scope) {
        return std::make_unique<MemoryCursor>(report.table, scope.filter);
    }));
    const std::vector<std::string> pageEvents = [&] {
        std::vector<std::string> v;
        for (const auto& l : report.log)
            if (l.rfind("PF", 0) == 0 || l.rfind("PH", 0) == 0 || l.rfind("out", 0) == 0)
                v.push_back(l);
        return v;
    }();
    const std::vector<std::string> expected = {"PH 1 0", "PF 1 10", "out 1 width 15", "PH 2 10",
                                               "out 2 width 15"};
    EXPECT_EQ(pageEvents, expected);
    EXPECT_TRUE(run.pages().pages.empty());

    // Through the text port: the file equals the whole job's text; a file that
    // cannot be written leaves nothing behind and says so.
    const std::string path = ::testing::TempDir() + "/print_engine_stream.txt";
    const std::string written = printToFile(path);
    EXPECT_EQ(written, renderText(port.models.back()));
    EXPECT_EQ(port.models.back().pages.size(), 2u);
    EXPECT_TRUE(lastPrintedPages().pages.empty());
    EXPECT_FALSE(std::ifstream(path + ".part").good());
}

// A file takes each page as it is completed, and the run writes the next page
// over the one handed out: pages of fewer texts than the one before, and a
// report footer moved to a page of its own, print as the whole job does.
TEST_F(PrintEngine, FileOutputEqualsTheWholeJobPageForPage) {
    report.withGroups = false;
    for (int i = 1; i <= 13; ++i) report.table.rows.push_back(row("A", "x", i));
    report.build();
    TableBand& rec = report.tree.records.front();
    rec.body.callback = [this] {
        const long amt = report.f("AMT").number().toInteger();
        DFPRINT(0, 2, report.f("AMT"), "@) 9,999");
        if (amt <= 5) DFPRINT(0, 12, "a text longer than fifteen characters");
    };
    report.job.pageLength = 9;
    report.job.reportFooter = [] {
        DFPRINT(0, 0, "END 1");
        DFPRINT(3, 0, "END 4");
    };

    ASSERT_TRUE(report.print()) << lastPrintError();
    const std::string whole = port.printed.back();
    ASSERT_GE(lastPrintedPages().pages.size(), 3u);

    EXPECT_EQ(printToFile(::testing::TempDir() + "/print_engine_over.txt"), whole);
}

TEST_F(PrintEngine, EmptyScopePrintsHeadersAndFootersWithClearedTotals) {
    report.build();
    for (Decimal& s : report.sum) s = 99;  // left over from an earlier run
    ASSERT_TRUE(report.print()) << lastPrintError();
    const std::vector<std::string> expected = {"clear0", "banner", "PH 1 0", "TH",
                                               "TF 0",   "RF",     "PF 1 0"};
    EXPECT_EQ(report.log, expected);
    ASSERT_EQ(lastPrintedPages().pages.size(), 1u);
}

TEST_F(PrintEngine, SecondRunInOneSessionPrintsTheSamePages) {
    report.withGroups = true;
    for (int i = 1; i <= 9; ++i) report.table.rows.push_back(row(i < 5 ? "A" : "B", "x", i));
    report.build();
    report.job.pageLength = 9;
    report.job.pageFooterCondition = [this] { return !report.fine; };
    ASSERT_TRUE(report.print());
    const auto firstLog = report.log;
    ASSERT_TRUE(report.print());
    EXPECT_EQ(report.log, firstLog);
    ASSERT_EQ(port.printed.size(), 2u);
    EXPECT_EQ(port.printed[0], port.printed[1]);
    EXPECT_GT(port.models[0].pages.size(), 1u);
}

TEST_F(PrintEngine, ConditionsSkipBandsButNeverTheAdd) {
    report.table.rows = {row("A", "x", 1), row("A", "y", 2), row("B", "y", 3)};
    report.build();
    TableBand& rec = report.tree.records[0];
    rec.body.condition = [this] { return report.f("AMT").number() != Decimal(2); };
    rec.groups[1].headerCondition = [this] { return report.f("G2").text() != "y"; };
    rec.groups[0].footerCondition = [this] { return report.f("G1").text() == "B"; };
    ASSERT_TRUE(report.print());
    const std::vector<std::string> expected = {
        "clear0", "banner", "PH 1 0", "TH", "clear1", "clear2", "H1 A", "H2 x", "add 1", "body 1",
        // the header of y is not printed, but its level is still cleared; row 2 adds without body
        "F2 x cur 1 sum 1", "clear2", "add 2", "F2 y cur 2 sum 2", "clear1", "clear2", "H1 B",
        "add 3", "body 3", "F2 y cur 3 sum 3", "F1 B cur 3 sum 3", "TF 6", "RF", "PF 1 6"};
    EXPECT_EQ(report.log, expected);
}

TEST_F(PrintEngine, NewPageLevelStartsEachGroupOnAPageOfItsOwn) {
    report.table.rows = {row("A", "x", 1), row("B", "x", 2)};
    report.build();
    report.tree.records[0].groups[0].newPage = true;
    ASSERT_TRUE(report.print());
    const auto& pages = lastPrintedPages().pages;
    ASSERT_EQ(pages.size(), 2u);
    // The first group follows the table header on page 1; B begins under page 2's header,
    // after page 1's footer.
    auto firstTextAt = [](const Page& p, int r) {
        for (const auto& t : p.texts)
            if (t.row == r) return t.text;
        return std::string();
    };
    EXPECT_EQ(firstTextAt(pages[0], 3), "A");
    EXPECT_EQ(firstTextAt(pages[1], 2), "B");
}

TEST_F(PrintEngine, ReportFooterIsMeasuredAndMovesWhenItDoesNotFit) {
    report.withGroups = false;
    for (int i = 1; i <= 4; ++i) report.table.rows.push_back(row("A", "x", i));
    report.build();
    report.job.pageLength = 9;  // body rows 2..7
    report.job.reportFooter = [this] {
        report.note("RF");
        DFPRINT(0, 0, "END 1");
        DFPRINT(2, 0, "END 3");
    };
    ASSERT_TRUE(report.print());
    const auto& pages = lastPrintedPages().pages;
    ASSERT_EQ(pages.size(), 2u);
    // Table header row 2, bodies 3..6, table footer 7: the three-row footer goes to page 2.
    std::vector<int> rows;
    for (const auto& t : pages[1].texts)
        if (t.text.rfind("END", 0) == 0) rows.push_back(t.row);
    EXPECT_EQ(rows, (std::vector<int>{2, 4}));
    EXPECT_EQ(report.log.back(), "PF 2 10");
}

TEST_F(PrintEngine, CancelledDialogOrMissingTablePrintsNothing) {
    report.table.rows = {row("A", "x", 1)};
    report.build();
    port.answers = {false};
    EXPECT_FALSE(report.print());
    EXPECT_FALSE(DFPRNSTART(report.tree)) << "no confirmed job";
    EXPECT_TRUE(report.log.empty());

    setPrintCursorFactory([](const TableBand&, const RecordScope&) { return nullptr; });
    EXPECT_FALSE(report.print());
    EXPECT_EQ(lastPrintError(), "Stampa non eseguita: la tabella MOVES non è aperta.");
    EXPECT_TRUE(report.log.empty());
    EXPECT_TRUE(port.printed.empty());
    EXPECT_EQ(port.dialogs, 2);
}

TEST_F(PrintEngine, TextFileDestinationIsWrittenOrTheFailureReported) {
    report.table.rows = {row("A", "x", 1)};
    report.build();
    const std::string path = ::testing::TempDir() + "/print_engine_test.txt";
    port.outputPath = path;
    ASSERT_TRUE(report.print()) << lastPrintError();
    EXPECT_EQ(corvenzia::testing::fileBytes(path), port.printed.back());

    port.outputPath = ::testing::TempDir() + "/no-such-folder/out.txt";
    EXPECT_FALSE(report.print());
    EXPECT_EQ(lastPrintError(), "Impossibile scrivere il file di stampa " + port.outputPath +
                                    ": file o cartella inesistente (No such file or directory).");
}

// A print to a file that outgrows the process's file-size limit: the failure
// is said in Italian words first, nothing is left in the folder but the file
// of that name that was there before, as it was.
TEST_F(PrintEngine, AFileSizeLimitDuringAPrintToFileLeavesNothingHalfWritten) {
    for (int i = 1; i <= 200; ++i) report.table.rows.push_back(row("A", "x", i));
    report.build();
    corvenzia::testing::TempFolder folder;
    const std::filesystem::path out = folder.path() / "STAMPA.TXT";
    std::ofstream(out) << "stampa di ieri\n";
    port.outputPath = out.string();

    bool printed = false;
    {
        corvenzia::testing::FileSizeLimit limit(2000);
        printed = report.print();
    }

    EXPECT_FALSE(printed);
    EXPECT_NE(lastPrintError().find("Impossibile scrivere il file di stampa " + out.string() +
                                    ": file troppo grande"),
              std::string::npos)
        << lastPrintError();
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"STAMPA.TXT"});
    EXPECT_EQ(corvenzia::testing::fileBytes(out), "stampa di ieri\n");
}

TEST_F(PrintEngine, ScopeFromUpdvrRestrictsTheWalk) {
    report.table.rows = {row("A", "x", 1), row("A", "x", 2), row("B", "x", 3)};
    report.build();
    DFUPDVR(report.tree, 1, {}, [this] { return report.f("G1").text() == "B"; });
    ASSERT_TRUE(report.print());
    EXPECT_EQ(report.sum[0], Decimal(3));
}

TEST(PrintPage, TextRenderingOfBoxesPicturesAndMargin) {
    TextPrintPort port;
    setPrintDialogPort(&port);
    MemoryTable table;
    table.rows = {{{"NAME", "rossi"}, {"AMT", -12}, {"DAY", Date(2024, 3, 5)}}};
    setPrintCursorFactory([&](const TableBand&, const RecordScope&) {
        return std::make_unique<MemoryCursor>(table, nullptr);
    });
    BandTree tree;
    TableBand rec = DFVRCREATE();
    rec.table = "T";
    rec.body.height = 3;
    rec.body.callback = [&] {
        DFPRINT(0, 0, DFPRINTBOXSTRING(1, 0 + 2, 12, 3), "@X");  // a box carries the margin itself
        DFPRINT(1, 1, table.field("NAME"), "@!");
        DFPRINT(1, 6, table.field("AMT"), "@) 999", 1);
        DFPRINT(0, 12, table.field("DAY"), "99/99/9999", 0, "12.ARIAL BOLD");
        DFPRINT(1, 12, DFNUM2MONTH(3), "!!!");
        DFPRINT(2, 12, "──────────");
        DFPRINTIMAGE(0, 0, "logo.bmp");
    };
    DFVRADDFLE(tree, {}, std::move(rec));
    PrintConfig job = DFPRNCFG();
    job.leftMargin = 2;
    job.pageLength = 4;
    job.pageFooterHeight = 0;
    ASSERT_TRUE(DFPRNMENU(job));
    ASSERT_TRUE(DFPRNSTART(tree)) << lastPrintError();
    const PageModel& model = lastPrintedPages();
    EXPECT_EQ(model.columns(), 24);
    const std::vector<std::string> expected = {
        "  ┌──────────┐05/03/2024",
        "  │ROSSI(12) │MAR       ",
        "  └──────────┘──────────",
        "                        ",
    };
    std::vector<std::string> lines =
        renderPageText(model.pages[0], model.rowsPerPage, model.columns());
    EXPECT_EQ(lines, expected);
    const auto& cell = model.pages[0].texts[1];
    EXPECT_TRUE(cell.emphasis);
    EXPECT_EQ(model.pages[0].texts[2].font, (PrintFont{12, "ARIAL BOLD"}));
    ASSERT_EQ(model.pages[0].images.size(), 1u);
    EXPECT_EQ(model.pages[0].images[0].column, 2);
    setPrintDialogPort(nullptr);
    setPrintCursorFactory({});
}

// Pages go out one after the other through one grid: a line that a long text
// lengthened on one page is back to the page's width on the next, and a
// letter of several bytes takes one column whichever page it is on.
TEST(PrintPage, ConsecutivePagesRenderEachFromBlank) {
    Page first;
    first.texts = {{0, 2, "lungo testo", false, {}}, {1, 0, "più", false, {}}};
    Page second;
    second.texts = {{1, 1, "─é─", false, {}}};
    std::string out;
    appendPageText(out, first, 2, 6);
    appendPageText(out, second, 2, 6);
    EXPECT_EQ(out,
              "  lungo testo\n"
              "più   \n"
              "      \n"
              " ─é─  \n");
}

TEST(PrintPrimitives, MonthNamesAndOutsideARun) {
    const std::pair<Value, std::string> cases[] = {
        {1, "Gennaio"}, {12, "Dicembre"}, {Value("03"), "Marzo"},       {0, ""},
        {13, ""},       {Value(""), ""},  {Value("99999999999999"), ""}};
    for (const auto& [in, out] : cases) EXPECT_EQ(DFNUM2MONTH(in), out) << in.describe();
    EXPECT_EQ(DFPRNPAGE(), 0);
    DFPRINT(0, 0, "nowhere");  // no run: nothing happens
}

// A picture read once lays on the page what its text lays, by the runtime's
// formatter and by the stand-in alike, a value as a text field's bytes too:
// numbers with zero, negatives, rounding, overflow and blank when zero, texts
// cut, padded and in capitals, dates empty and valid, a box.
TEST(PrintPrimitives, APictureReadOnceLaysWhatItsText) {
    Settings::instance().reset();
    auto n = [](const char* s) { return Value(*Decimal::parse(s)); };
    const std::vector<std::pair<Value, std::string>> cases = {
        {n("0"), "@) 999,999,999.99"},
        {n("-1234.565"), "@) 999,999,999.99"},
        {n("0.004"), "@ZE 99,999,999.99"},
        {n("-0.005"), "@ZE 99,999,999.99"},
        {n("1234567890"), "@) 999,999,999.99"},
        {n("-99999999"), "@ZE 99,999,999"},
        {n("42"), "9999"},
        {n("12.5"), ""},
        {Value("Pagina n."), ""},
        {Value("TOTALE DA RIPORTARE, più lungo"), ""},
        {Value("rossi"), "!!!!!!!!"},
        {Value("più lungo del campo"), "XXXXXXXX"},
        {Value("g01"), "@!"},
        {Value("ab"), "XX!.!"},
        {Value("15"), "@0 99999"},
        {Value(""), "!"},
        {Value(Date(2026, 1, 15)), "99/99/9999"},
        {Value(Date()), "99/99/9999"},
        {Value(true), "!"},
        {Value(DFPRINTBOXSTRING(1, 3, 4, 2)), "@X"},
    };
    std::vector<PrintPicture> pictures;
    for (const auto& c : cases) pictures.emplace_back(c.second);

    MemoryTable table;
    table.rows = {{}};
    setPrintCursorFactory([&](const TableBand&, const RecordScope&) {
        return std::make_unique<MemoryCursor>(table, nullptr);
    });
    TextPrintPort port;
    setPrintDialogPort(&port);
    BandTree tree;
    TableBand rec = DFVRCREATE();
    rec.table = "T";
    rec.body.height = static_cast<int>(cases.size());
    rec.body.callback = [&] {
        for (size_t i = 0; i < cases.size(); ++i) {
            const int row = static_cast<int>(i);
            DFPRINT(row, 0, cases[i].first, cases[i].second);
            DFPRINT(row, 40, cases[i].first, pictures[i]);
            if (cases[i].first.isText())
                PrintRun::current()->printText(row, 80, cases[i].first.text(), pictures[i], 0);
        }
    };
    DFVRADDFLE(tree, {}, std::move(rec));
    for (const PictureFormatter& formatter :
         {PictureFormatter(runtimePictureFormat), PictureFormatter()}) {
        setPictureFormatter(formatter);
        PrintConfig job = DFPRNCFG();
        job.pageLength = static_cast<int>(cases.size()) + 1;
        job.pageFooterHeight = 0;
        ASSERT_TRUE(DFPRNMENU(job));
        ASSERT_TRUE(DFPRNSTART(tree)) << lastPrintError();
        const Page& page = lastPrintedPages().pages.at(0);
        std::map<std::pair<int, int>, std::string> laid;
        for (const PrintedText& t : page.texts) laid[{t.row, t.column}] = t.text;
        auto at = [&](int row, int column) {
            auto it = laid.find({row, column});
            return it == laid.end() ? std::string("(none)") : it->second;
        };
        for (size_t i = 0; i < cases.size(); ++i) {
            const int row = static_cast<int>(i);
            const std::string what = cases[i].first.describe() + " in \"" + cases[i].second + "\"";
            EXPECT_EQ(at(row, 0), at(row, 40)) << what;
            if (cases[i].first.isText()) EXPECT_EQ(at(row, 0), at(row, 80)) << what;
            if (cases[i].second.empty())  // a label is laid as the formatter gives it
                EXPECT_EQ(at(row, 0), plainPictureFormat(cases[i].first, "")) << what;
        }
        EXPECT_EQ(page.boxes.size(), 3u);  // the box text, by each way of printing it
    }
    setPictureFormatter({});
    setPrintDialogPort(nullptr);
    setPrintCursorFactory({});
}
