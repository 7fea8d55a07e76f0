// The import of RECOVER into DETTAGLI: rows replaced by registration key or
// appended, the question, the file locks held throughout and released before
// the outcome is told, every row checked before any is written, and the
// actuals in step with the rows when it says it is done.
#include <gtest/gtest.h>

#include "core/import.h"
#include "data_services_fixture.h"
#include "platform/data/dd.h"
#include "platform/data/dictionary.h"
#include "support/damaged_field.h"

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

const char* const kDone =
    "Importazione completata con successo!//1 riga aggiunta, 2 righe sostituite.//"
    "Il consuntivo è stato aggiornato.";

TEST_F(ImportTest, ReplacesRowsByKeyAndAppendsTheOthers) {
    fill();
    bool offWhileAsked = false;
    screen_.then([&] { offWhileAsked = !setting61(); });  // runs when the question is asked
    screen_.answerChoice(1);
    EXPECT_TRUE(Importa().isNone());
    EXPECT_TRUE(offWhileAsked);

    EXPECT_EQ(rowsOf("DETTAGLI"), (std::vector<FullRow>{kReplacing, kStored2, kNewSecond}));
    EXPECT_EQ(rowsOf("RECOVER"), (std::vector<FullRow>{kReplacing, kNewFirst, kNewSecond}));
    EXPECT_EQ(screen_.lastMessage(), kDone);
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
    EXPECT_EQ(screen_.lastMessage(), kDone);
}

TEST_F(ImportTest, FalseWhenATableDoesNotOpen) {
    std::filesystem::remove(folder_.path() / "RECOVER.DBF");
    EXPECT_EQ(Importa(), Value(false));
    EXPECT_EQ(workspace().table("DETTAGLI"), nullptr);
    EXPECT_TRUE(setting61());
}

// The actuals are rebuilt before the import says it is done: a line whose
// actuals were out of step, and a line that only an imported row needs, hold
// what the rows give. No lock is held while the message waits.
TEST_F(ImportTest, BringsTheActualsInStepAndHoldsNoLockWhileItTells) {
    fill();
    addLine("S", "G1", "C1", "2026",
            actuals({"183.45", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "183.45"));
    struct Probe : ScriptedScreen {
        std::function<void()> onMessage;
        void showMessage(MessageKind kind, const std::vector<std::string>& lines) override {
            if (onMessage) onMessage();
            ScriptedScreen::showMessage(kind, lines);
        }
    } probe;
    auto other = folder_.station();
    OpenTableList theirs;
    bool freeWhileTold = false;
    probe.onMessage = [&] {
        onStation(*other, folder_.ws(), [&] {
            freeWhileTold = DFUSE("DETTAGLI", Value(), theirs) &&
                            DFUSE("BUDGET", Value(), theirs) && DDFILELOCK("lok", "DETTAGLI") &&
                            DDFILELOCK("lok", "BUDGET");
            DFCLOSE(theirs);
        });
    };
    setScreen(&probe);
    probe.answerChoice(1);
    Importa();
    setScreen(&screen_);
    EXPECT_EQ(probe.lastMessage(), kDone);
    EXPECT_TRUE(freeWhileTold);
    // kStored2 alone is left on S G1 C1 2026; the replacing row needs R G2 C2 2025.
    EXPECT_EQ(
        describe(line("S", "G1", "C1", "2026")),
        describe(actuals({"50", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}, "50")));
    EXPECT_EQ(describe(line("R", "G2", "C2", "2025")),
              describe(actuals({"0", "1234.56", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"},
                               "1234.56")));
    EXPECT_EQ(describe(line("X", "G4", "C4", "2026")),
              describe(actuals({"0", "0", "0", "20.50", "0", "0", "0", "0", "0", "0", "0", "0"},
                               "20.50")));
}

// A RECOVER that cannot go in whole: a row whose value cannot be read or that
// DETTAGLI cannot hold, or a table without the fields of the registrations.
// Nothing is written, the message names the row and the field, and the
// program goes on.
TEST_F(ImportTest, ABadRowRefusesTheWholeImportAndWritesNothing) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string message;
    };
    const std::string nothing = "//Nessuna riga è stata importata.";
    const std::filesystem::path recover = folder_.path() / "RECOVER.DBF";
    // RECOVER made again with one field changed (removed when `type` is 0).
    auto remade = [this](const char* field, char type, int length) {
        TableDef def = *findTable("RECOVER");
        for (auto it = def.fields.begin(); it != def.fields.end(); ++it)
            if (it->name == field) {
                if (type == 0) {
                    def.fields.erase(it);
                } else {
                    it->type = static_cast<FieldType>(type);
                    it->length = length;
                    it->decimals = 0;
                }
                break;
            }
        std::filesystem::remove(folder_.path() / "RECOVER.DBF");
        std::filesystem::remove(folder_.path() / "RECOVER.CDX");
        ASSERT_TRUE(createTable(def, folder_.path()));
    };
    auto fourRows = [this] {
        putFull("RECOVER", kReplacing);
        putFull("RECOVER", kNewFirst);
        FullRow third = kNewSecond;
        third.numero = "00008";
        putFull("RECOVER", third);
        third.numero = "00009";
        putFull("RECOVER", third);
    };
    const std::vector<Case> cases = {
        {"an amount that is not a number",
         [&] {
             fourRows();
             damageField(recover, 3, "DET_IMPORT", "abc");
         },
         "Importazione non eseguita://Tabella RECOVER: il record 3 ha un valore non numerico nel "
         "campo DET_IMPORT: \"abc\"." +
             nothing},
        {"an impossible date",
         [&] {
             fourRows();
             damageField(recover, 3, "REG_DATA", "20261399");
         },
         "Importazione non eseguita://Tabella RECOVER: il record 3 ha una data non valida nel "
         "campo REG_DATA: \"20261399\"." +
             nothing},
        {"an amount wider than DETTAGLI holds",
         [&] {
             remade("DET_IMPORT", 'N', 20);
             fourRows();
             FullRow huge = kNewFirst;
             huge.numero = "00010";
             huge.import = "123456789012345";
             putFull("RECOVER", huge);
         },
         "Importazione non eseguita://la riga 5 della tabella RECOVER ha nel campo DET_IMPORT il "
         "valore 123456789012345, troppo grande per il campo." +
             nothing},
        {"an amount with a text field", [&] { remade("DET_IMPORT", 'C', 12); },
         "Importazione non eseguita://nella tabella RECOVER il campo DET_IMPORT è di tipo "
         "testo invece che numero." +
             nothing},
        {"a missing field", [&] { remade("DET_DAT_Q", 0, 0); },
         "Importazione non eseguita://la tabella RECOVER non ha il campo DET_DAT_Q." + nothing},
    };
    putFull("DETTAGLI", kStored1);
    putFull("DETTAGLI", kStored2);
    for (const Case& c : cases) {
        remade("", 0, 0);  // RECOVER as the dictionary has it, empty
        c.prepare();
        screen_.answerChoice(1);
        EXPECT_TRUE(Importa().isNone()) << c.what;
        EXPECT_EQ(screen_.lastMessage(), c.message) << c.what;
        EXPECT_EQ(rowsOf("DETTAGLI"), (std::vector<FullRow>{kStored1, kStored2})) << c.what;
        EXPECT_EQ(workspace().table("DETTAGLI"), nullptr) << c.what;
        // No lock was left: another workstation takes the registrations.
        auto other = folder_.station();
        OpenTableList theirs;
        onStation(*other, folder_.ws(), [&] {
            ASSERT_TRUE(DFUSE("DETTAGLI", Value(), theirs));
            EXPECT_TRUE(DDFILELOCK("lok", "DETTAGLI")) << c.what;
            DFCLOSE(theirs);
        });
    }
}

}  // namespace
}  // namespace corvenzia::testing
