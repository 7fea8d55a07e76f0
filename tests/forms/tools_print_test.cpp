// The code-table printout: every entry of the five code tables, each table
// named with its column headings, through the print dialog and the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "data/data_folder.h"
#include "platform/data/code_tables.h"
#include "platform/data/demo.h"
#include "platform/data/record_scope.h"
#include "platform/forms/dftab_layout.h"
#include "platform/forms/dftabprint.h"
#include "platform/print/print.h"
#include "platform/runtime/functions.h"
#include "platform/scripted/scripted_screen.h"

using namespace corvenzia;
using corvenzia::testing::DataFolder;

namespace {

// Prints the code tables through DFTABPRINT and checks the page model it leaves behind, rendered
// back to text. The fixture installs a scripted screen, which answers the print dialog, and the
// factory that gives the engine its table cursors; both are taken out again in TearDown. Most
// tests store entries with putCodeEntry, print, and compare page() or all() with the expected
// lines. The demo test sets up its own folder and workspace and compares the printout with what
// DBTAB2ARR reads from the same tables.
struct TabPrintFixture : ::testing::Test {
    DataFolder f;
    ScriptedScreen screen;
    void SetUp() override {
        setScreen(&screen);
        setPrintCursorFactory(&makePrintCursor);
    }
    void TearDown() override {
        setPrintCursorFactory({});
        setScreen(nullptr);
    }
    // The printed lines of a page, without the blanks at their ends.
    std::vector<std::string> page(size_t n) {
        std::vector<std::string> out;
        const PageModel& m = lastPrintedPages();
        // A page number past the last gives an empty list, so a missing page shows up as a failed
        // comparison and not as an access outside the vector.
        if (n >= m.pages.size()) return out;
        for (const auto& l : renderPageText(m.pages[n], m.rowsPerPage, m.columns()))
            out.push_back(RTRIM(l));
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }
    // Joins the pages with a newline after every line, so a search can include the line end and
    // match an entry exactly.
    std::string all() {
        std::string s;
        for (size_t p = 0; p < lastPrintedPages().pages.size(); ++p)
            for (const auto& l : page(p)) s += l + "\n";
        return s;
    }
};

}  // namespace

TEST_F(TabPrintFixture, PrintsEveryTableWithItsEntriesHeadingsAndCount) {
    // PERS is stored before AMMOR, so the order of storing cannot produce the expected order.
    // TAB_COMM gets no entry at all, to bring out the line for an empty table.
    putCodeEntry("TAB_GRUP", "PERS", {{"GRU_DESCR", Value("Costi del personale")}});
    putCodeEntry("TAB_GRUP", "AMMOR", {{"GRU_DESCR", Value("Ammortamenti")}});
    putCodeEntry("TAB_CENC", "PROD", {{"CEN_DESCR", Value("Produzione")}});
    putCodeEntry("TAB_SERV", "MANUT", {{"SERV_DES", Value("Manutenzione")}});
    putCodeEntry("TAB_GEN", "0001",
                 {{"GEN_DRIVE", Value("A")},
                  {"GEN_FILENA", Value("COPIA.ZIP")},
                  {"GEN_RAGION", Value("Corvenzia S.r.l.")}});
    ASSERT_TRUE(DFTABPRINT()) << screen.lastMessage();
    ASSERT_EQ(lastPrintedPages().pages.size(), 1u);
    // The widths follow from the columns. In TAB_GRUP the code column takes 8 and the description
    // 40, which gives the rule of 48. In TAB_GEN the last column starts at 57 and takes 60, which
    // gives 117, the same width as the title line: 111 plus the 6 characters of "Pag. 1".
    const std::vector<std::string> expected = {
        PADR("STAMPA TABELLE", 111) + "Pag. 1",
        "",
        "",
        "",
        "",
        "Tabella: Raggruppamenti (TAB_GRUP)",
        "Codice  Descrizione",
        REPLICATE("─", 48),
        "AMMOR   Ammortamenti",  // in code order
        "PERS    Costi del personale",
        "2 voci.",
        "",
        "Tabella: Centri di costo (TAB_CENC)",
        "Codice           Descrizione",
        REPLICATE("─", 57),
        "PROD             Produzione",
        "1 voce.",
        "",
        "Tabella: Commesse (TAB_COMM)",
        "Codice      Descrizione",
        REPLICATE("─", 52),
        "Nessuna voce.",
        "",
        "Tabella: Servizi (TAB_SERV)",
        "Codice  Descrizione",
        REPLICATE("─", 58),
        "MANUT   Manutenzione",
        "1 voce.",
        "",
        "Tabella: Dati generali (TAB_GEN)",
        PADR("Codice  Unità  File di salvataggio", 57) + "Ragione sociale",
        REPLICATE("─", 117),
        PADR("0001    A      COPIA.ZIP", 57) + "Corvenzia S.r.l.",
        "1 voce.",
    };
    EXPECT_EQ(page(0), expected);
    EXPECT_EQ(lastPrintedPages().jobName, "Stampa tabelle");
    // The tables it opened are closed again.
    EXPECT_EQ(f.ws().area("TAB_COMM"), nullptr);
}

TEST_F(TabPrintFixture, ATableGoingOnToTheNextPageIsNamedAgainInThePageHeader) {
    // Seventy entries do not fit on one page but do fit on two, so the single page break falls
    // inside this table. The codes run from G001 to G070, with leading zeros that keep code order
    // equal to number order.
    for (int i = 1; i <= 70; ++i)
        putCodeEntry("TAB_GRUP", "G" + STRZERO(Decimal(i), 3),
                     {{"GRU_DESCR", Value("Gruppo " + std::to_string(i))}});
    ASSERT_TRUE(DFTABPRINT());
    ASSERT_EQ(lastPrintedPages().pages.size(), 2u);
    const std::vector<std::string> second = page(1);
    ASSERT_GE(second.size(), 6u);
    // Index 2 is the third line of the second page: the repeated table name belongs to the page
    // header, ahead of the column headings and the remaining entries.
    EXPECT_EQ(second[2], "Tabella: Raggruppamenti (TAB_GRUP) - segue");
    EXPECT_EQ(second[3], "Codice  Descrizione");
    const std::string text = all();
    // Looks for each entry as it is printed: G001 has 4 characters and 4 blanks fill the code
    // column of 8, then "Gruppo 1" must be followed directly by the line end. Searching both pages
    // together also shows that no entry is lost at the page break.
    for (int i = 1; i <= 70; ++i)
        EXPECT_NE(
            text.find("G" + STRZERO(Decimal(i), 3) + "    Gruppo " + std::to_string(i) + "\n"),
            std::string::npos)
            << i;
    // The count stands after the last entry and covers the whole table, not just the part on the
    // second page.
    EXPECT_NE(text.find("70 voci."), std::string::npos);
    // The next table, starting on the same page, is not called a continuation.
    EXPECT_EQ(text.find("(TAB_CENC) - segue"), std::string::npos);
}

TEST_F(TabPrintFixture, CancelledDialogPrintsNothingAndAMissingTableStopsBeforeIt) {
    putCodeEntry("TAB_GRUP", "PERS", {{"GRU_DESCR", Value("Personale")}});
    // Refuses one dialog only. The later prints have no answer queued and go ahead.
    screen.answerPrint(false);
    const size_t jobs = screen.printedJobs().size();
    EXPECT_FALSE(DFTABPRINT());
    EXPECT_EQ(screen.printedJobs().size(), jobs);
    EXPECT_EQ(f.ws().area("TAB_CENC"), nullptr);  // TAB_GRUP stays open for DBTABGET

    // A second print in the same run prints the same pages as the first.
    ASSERT_TRUE(DFTABPRINT());
    const std::string first = all();
    ASSERT_TRUE(DFTABPRINT());
    EXPECT_EQ(all(), first);

    // TAB_SERV is the fourth of the five tables in print order, so the run has to fail on a table
    // in the middle of the list and still leave TAB_CENC, which comes before it, closed.
    std::filesystem::remove(f.path() / "TAB_SERV.DBF");
    // Counted before the call and again after it: an equal number means the missing table was
    // noticed before the print dialog was shown.
    const size_t dialogs = std::count_if(
        screen.events().begin(), screen.events().end(),
        [](const ScreenEvent& e) { return e.kind == ScreenEvent::Kind::PrintDialog; });
    EXPECT_FALSE(DFTABPRINT());
    EXPECT_FALSE(screen.lastMessage().empty());
    EXPECT_EQ(std::count_if(
                  screen.events().begin(), screen.events().end(),
                  [](const ScreenEvent& e) { return e.kind == ScreenEvent::Kind::PrintDialog; }),
              static_cast<long>(dialogs));
    EXPECT_EQ(f.ws().area("TAB_CENC"), nullptr);  // TAB_GRUP stays open for DBTABGET
}

// The demo working folder: every entry of every code table is on the printout,
// with its description, under its table's heading.
TEST(TabPrintDemo, EveryEntryOfTheDemoFolderIsPrinted) {
    corvenzia::testing::TempFolder dir;
    setIndexFiles(cdxIndexFiles());
    std::string error;
    ASSERT_TRUE(makeDemoFolder(dir.path(), DemoOptions{2026, 10, 7}, error)) << error;
    Workspace ws(dir.path());
    setWorkspace(&ws);
    ScriptedScreen screen;
    setScreen(&screen);
    setPrintCursorFactory(&makePrintCursor);
    // The destructor undoes the three installations on every way out, including the early return
    // of a failed ASSERT. It is declared after ws and screen, so it runs before they are destroyed
    // and no global pointer is left to a dead object.
    struct Restore {
        ~Restore() {
            setPrintCursorFactory({});
            setScreen(nullptr);
            setWorkspace(nullptr);
        }
    } restore;

    ASSERT_TRUE(DFTABPRINT()) << screen.lastMessage();
    const std::string text = renderText(lastPrintedPages());
    size_t entries = 0;
    for (const auto& layout : codeTableLayouts()) {
        // The position of the heading is where the searches below start, so an equal code printed
        // under an earlier table is not taken for this one.
        const size_t heading = text.find("Tabella: " + layout.title + " (" + layout.table + ")");
        ASSERT_NE(heading, std::string::npos) << layout.table;
        const Value all = DBTAB2ARR(layout.table);
        ASSERT_FALSE(all.array()->empty()) << layout.table;
        for (const Value& entry : *all.array()) {
            // An entry is itself an array, with the code at 0 and the description at 1. The
            // trailing blanks are cut because the search adds its own single blank after the code.
            const std::string code = RTRIM((*entry.array())[0].text());
            const std::string descr = RTRIM((*entry.array())[1].text());
            // The code at the start of a line after the heading, its description on the same line.
            const size_t at = text.find("\n" + code + " ", heading);
            ASSERT_NE(at, std::string::npos) << layout.table << " " << code;
            // The match begins at the newline before the entry, so the line starts at at + 1. With
            // at = 100 and the next newline at 140 the length is 140 - 100 - 1 = 39, which leaves
            // both newlines out.
            const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
            EXPECT_NE(line.find(descr), std::string::npos) << line;
            ++entries;
        }
        EXPECT_NE(text.find(std::to_string(all.array()->size()) +
                                (all.array()->size() == 1 ? " voce." : " voci."),
                            heading),
                  std::string::npos);
    }
    EXPECT_GE(entries, 13u);
}
