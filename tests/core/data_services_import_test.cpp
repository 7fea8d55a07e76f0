// The import of RECOVER into DETTAGLI: rows replaced by registration key or
// appended, the question, the registrations file lock held throughout, and
// the outcome told only as it was.
#include <gtest/gtest.h>

#include "core/import.h"
#include "data_services_fixture.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"

namespace corvenzia::testing {
namespace {

const FullRow kStored1{"2026", "00001",   "001", "20260105", "01",  "2026",   "6001",
                       "S",    "G1",      "C1",  "K1",       "SV1", "100.00", "Affitto gennaio",
                       "1",    "20260105"};
const FullRow kStored2{"2026", "00001", "002", "20260105", "01",    "2026",    "6002", "S",
                       "G1",   "C1",    "K1",  "SV1",      "50.00", "Pulizie", "1",    "20260105"};
// Replaces kStored1: every field but the key differs.
const FullRow kReplacing{"2026", "00001",   "001", "20260210", "02",  "2025",    "7001",
                         "R",    "G2",      "C2",  "K2",       "SV2", "1234.56", "Vendita corretta",
                         "3",    "20260301"};
// A new key, given twice: the second gives the row its final values.
const FullRow kNewFirst{"2026", "00007",   "001", "20260315", "03",  "2026",  "6003",
                        "S",    "G3",      "C3",  "K3",       "SV3", "10.00", "Prima versione",
                        "1",    "20260315"};
const FullRow kNewSecond{"2026", "00007",   "001", "20260316", "04",  "2026",  "6004",
                         "X",    "G4",      "C4",  "K4",       "SV4", "20.50", "Seconda versione",
                         "2",    "20260401"};

class ImportTest : public ServicesTest {
  protected:
    void fill() {
        putFull("DETTAGLI", kStored1);
        putFull("DETTAGLI", kStored2);
        putFull("RECOVER", kReplacing);
        putFull("RECOVER", kNewFirst);
        putFull("RECOVER", kNewSecond);
    }
    static bool setting61() { return Settings::instance().flag(Settings::formKey(61), true); }
};

TEST_F(ImportTest, ReplacesRowsByKeyAndAppendsTheOthers) {
    fill();
    bool offWhileAsked = false;
    screen_.then([&] { offWhileAsked = !setting61(); });  // runs when the question is asked
    screen_.answerChoice(1);
    EXPECT_TRUE(Importa().isNone());
    EXPECT_TRUE(offWhileAsked);

    EXPECT_EQ(rowsOf("DETTAGLI"), (std::vector<FullRow>{kReplacing, kStored2, kNewSecond}));
    EXPECT_EQ(rowsOf("RECOVER"), (std::vector<FullRow>{kReplacing, kNewFirst, kNewSecond}));
    EXPECT_EQ(screen_.lastMessage(), "Importazione completata con successo!");
    bool waited = false;
    for (const auto& e : screen_.events())
        if (e.kind == ScreenEvent::Kind::WaitOn && !e.lines.empty())
            waited = e.lines[0] == "Importazione in corso...";
    EXPECT_TRUE(waited);
    EXPECT_FALSE(screen_.waiting());
    EXPECT_TRUE(setting61());
    EXPECT_EQ(workspace().table("DETTAGLI"), nullptr) << "the import leaves no table open";

    // The registration key still finds each row: the index followed the writes.
    openDettagli();
    for (const FullRow* r : {&kReplacing, &kStored2, &kNewSecond})
        EXPECT_TRUE(DFS(1, Value(r->anno + r->numero + r->riga))) << r->numero << r->riga;

    // Running it again writes the same values again.
    DFCLOSE(list_);
    screen_.answerChoice(1);
    Importa();
    EXPECT_EQ(rowsOf("DETTAGLI"), (std::vector<FullRow>{kReplacing, kStored2, kNewSecond}));
}

TEST_F(ImportTest, AnythingButTheFirstButtonAbortsAndChangesNothing) {
    fill();
    for (int answer : {2, 0}) {
        screen_.answerChoice(answer);
        EXPECT_TRUE(Importa().isNone());
        EXPECT_EQ(screen_.lastMessage(), "Importazione abortita!") << answer;
        EXPECT_EQ(rowsOf("DETTAGLI"), (std::vector<FullRow>{kStored1, kStored2})) << answer;
        EXPECT_TRUE(setting61());
    }
}

TEST_F(ImportTest, TheQuestionAndItsButtons) {
    screen_.answerChoice(2);
    Importa();
    const ScreenEvent* asked = nullptr;
    for (const auto& e : screen_.events())
        if (e.kind == ScreenEvent::Kind::Choice) asked = &e;
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->lines, std::vector<std::string>{"Confermi importazione?"});
    EXPECT_EQ(asked->buttons, (std::vector<std::string>{"Si...", "No..."}));
}

// Another workstation holding the registrations, by its file lock or by the
// lock of a row it is editing: nothing is imported and the user is told why.
TEST_F(ImportTest, RefusedWhileAnotherWorkstationHoldsTheRegistrations) {
    fill();
    for (bool wholeFile : {true, false}) {
        auto other = folder_.station();
        OpenTableList theirs;
        onStation(*other, folder_.ws(), [&] {
            ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
            if (wholeFile) {
                ASSERT_TRUE(DDFILELOCK("lok", "DETTAGLI"));
            } else {
                ASSERT_TRUE(DFS(1, Value("202600001001")));
                ASSERT_TRUE(DFNET("rec"));
            }
        });
        screen_.answerChoice(1);
        Importa();
        EXPECT_EQ(screen_.lastMessage(), kImportBusyMessage) << wholeFile;
        EXPECT_EQ(rowsOf("DETTAGLI"), (std::vector<FullRow>{kStored1, kStored2})) << wholeFile;
        EXPECT_TRUE(setting61());
        onStation(*other, folder_.ws(), [&] { DFCLOSE(theirs); });
    }
    // Once they let go, the import runs.
    screen_.answerChoice(1);
    Importa();
    EXPECT_EQ(screen_.lastMessage(), "Importazione completata con successo!");
}

TEST_F(ImportTest, FalseWhenATableDoesNotOpen) {
    std::filesystem::remove(folder_.path() / "RECOVER.DBF");
    EXPECT_EQ(Importa(), Value(false));
    EXPECT_EQ(workspace().table("DETTAGLI"), nullptr);
    EXPECT_TRUE(setting61());
}

// A RECOVER filled elsewhere with an amount wider than DETTAGLI holds: that
// row does not go in, the others do, and the message counts it.
TEST_F(ImportTest, CountsTheRowsThatDidNotGoIn) {
    putFull("DETTAGLI", kStored1);
    TableDef wide = *findTable("RECOVER");
    for (auto& f : wide.fields)
        if (f.name == "DET_IMPORT") f.length = 20;
    std::filesystem::remove(folder_.path() / "RECOVER.DBF");
    std::filesystem::remove(folder_.path() / "RECOVER.CDX");
    ASSERT_TRUE(createTable(wide, folder_.path()));
    FullRow huge = kReplacing;
    huge.import = "123456789012345.00";
    putFull("RECOVER", huge);
    putFull("RECOVER", kNewSecond);
    FullRow hugeNew = kNewFirst;
    hugeNew.numero = "00009";
    hugeNew.import = huge.import;
    putFull("RECOVER", hugeNew);

    screen_.answerChoice(1);
    Importa();
    EXPECT_EQ(rowsOf("DETTAGLI"), (std::vector<FullRow>{kStored1, kNewSecond}));
    EXPECT_EQ(screen_.lastMessage(),
              "Importazione incompleta://2 righe su 3 non sono state importate//"
              "(righe in uso su un'altra postazione o con valori non ammessi).//"
              "Le altre righe sono state importate.");
    openDettagli();
    EXPECT_TRUE(DFS(1, Value("202600001001")));
    EXPECT_FALSE(DFS(1, Value("202600009001")));
}

}  // namespace
}  // namespace corvenzia::testing
