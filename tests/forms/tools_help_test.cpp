// The program help: a window listing the menu of the window it was asked
// from, captions without hot-key marks, indented under their headings, with
// their status messages; Esc brings the window back.
#include "forms/forms_fixture.h"
#include "platform/forms/dfhlp.h"

using namespace corvenzia;
using namespace corvenzia::testing_forms;

namespace {

// Checks what DFHLP shows. The fixture gives a TestWindow a small menu with two headings, and its
// entry "21" calls DFHLP from inside the running window. The first test reaches the help through
// that entry, copies the view of the top window while the help is up, and compares title and grid
// after the loop has ended. The second calls DFHLP with no window running and expects false and a
// message.
struct HelpTest : FormsTest {
    TestWindow win;
    void SetUp() override {
        FormsTest::SetUp();
        win.addMenu = [](TestWindow& t, WindowObject& w) {
            using namespace menu_state;
            auto& m = w.W_MENUARRAY;
            DFMENUADD(
                m, "1", 1, usableIn(t.cState, "iam"), Value(), "^Archivio", "", [] {},
                "Voci di archivio", "0099000001", false);
            DFMENUADD(
                m, "11", 1, usableIn(t.cState, "i"), Value(), "^Nuova voce", "", [] {},
                "Inserisce una voce", "0099000002", false);
            // The listing test runs at level 2, so this is the entry expected with "(non
            // disponibile)" after its message.
            DFMENUADD(
                m, "12", 1, usableInLevel1(t.cState, "i"), Value(), "^Riservata", "", [] {},
                "Solo per il livello 1", "0099000003", false);
            DFMENUADD(
                m, "2", 1, usableIn(t.cState, "iam"), Value(), "^?", "", [] {}, "", "0099000004",
                false);
            DFMENUADD(
                m, "21", 1, usableIn(t.cState, "i"), Value(), "^Help", "", [] { DFHLP(); },
                "Help di programma", "0099000005", false);
        };
    }
};

}  // namespace

TEST_F(HelpTest, ListsTheMenuOfTheWindowItWasAskedFrom) {
    level_ = 2;
    // Holds a copy because the help window is gone when the expectations run; it stays empty if
    // the step is never reached.
    std::optional<WindowView> help;
    screen_.choose("21").then([&] { help = *screen_.top(); }).action("esc");
    // The first Esc closed only the help, so the asking window must be on top again; the second
    // ends its loop and lets Exe return.
    screen_.then([&] { EXPECT_EQ(screen_.top()->title, "Finestra di prova"); }).action("esc");
    EXPECT_TRUE(win.Exe());
    EXPECT_EQ(screen_.pending(), 0u);

    ASSERT_TRUE(help.has_value());
    EXPECT_EQ(help->title, "Help - Finestra di prova");
    ASSERT_TRUE(help->grid.has_value());
    const std::vector<std::vector<std::string>> expected = {
        {"Archivio", "Voci di archivio"},
        {"  Nuova voce", "Inserisce una voce"},
        {"  Riservata", "Solo per il livello 1 (non disponibile)"},  // level 2
        {"?", ""},
        {"  Help", "Help di programma"},
    };
    EXPECT_EQ(help->grid->rows, expected);  // the hidden entries are not listed
    EXPECT_EQ(help->grid->currentRow, 0);
}

TEST_F(HelpTest, WithoutAWindowThereIsNothingToDescribe) {
    EXPECT_FALSE(DFHLP());
    EXPECT_EQ(screen_.lastMessage(), "Nessuna finestra aperta di cui mostrare l'help.");
}
