// The program help on the Qt screen: the window it describes stays below, the
// help shows the menu as a grid of entries and descriptions, Esc closes it.
#include <gtest/gtest.h>

#include <QDir>
#include <QTableWidget>
#include <QTemporaryDir>

#include "platform/forms/dfhlp.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/window_module.h"
#include "qt/qt_driver.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

namespace {

// Checks the program help on the Qt screen against a small window whose four menu entries,
// captions and descriptions are fixed here. The driver gets its steps before Exe() starts the
// window, since Exe() returns only once the last Esc has closed it. Step one triggers entry 21,
// whose action calls DFHLP; step two reads the help grid and closes it; step three finds the
// described window in front again.
struct Described final : WindowModule {
    Described() : WindowModule("Descritta") {}
    WindowPtr create() override { return TBBRWNEW(510, 16, 300, 500, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Finestra descritta", false);
        using namespace menu_state;
        auto& m = w.W_MENUARRAY;
        DFMENUADD(
            m, "1", 1, usableIn(cState, "iam"), Value(), "^Servizio", "", [] {},
            "Operazioni di manutenzione generale del sistema.", "0004000005", false);
        DFMENUADD(
            m, "11", 1, usableInLevel1(cState, "i"), Value(), "^Gestione tabelle", "", [] {},
            "Gestione archivio tabelle. Inserimento, modifica, cancellazione.", "0004000007",
            false);
        DFMENUADD(
            m, "2", 1, usableIn(cState, "iam"), Value(), "^?", "", [] {},
            "Informazioni sul programma", "0004000010", false);
        DFMENUADD(
            m, "21", 1, usableIn(cState, "i"), Value(), "^Help", "", [] { DFHLP(); },
            "Help di programma", "0004000011", false);
        addHiddenEntries(w);
    }
};

}  // namespace

TEST(QtToolsHelp, HelpListsTheMenuInAGridAndEscClosesIt) {
    QTemporaryDir folder;
    QtScreen screen(folder.path());
    setScreen(&screen);
    // Level 2 makes entry 11 unusable, because it alone is added with usableInLevel1; the help has
    // to mark it so.
    setUserLevelSource([] { return 2; });
    clearQueuedActions();
    Described described;
    Driver driver(screen);
    driver.act([](QtSystemWindow& w) { w.menuAction("21")->trigger(); })
        .act([](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Help - Finestra descritta");
            QTableWidget* grid = w.grid();
            ASSERT_NE(grid, nullptr);
            // One row for each of the four DFMENUADD calls, in the order they were added; nothing
            // from addHiddenEntries may show up here.
            ASSERT_EQ(grid->rowCount(), 4);
            EXPECT_EQ(grid->horizontalHeaderItem(0)->text().toStdString(), "Voce");
            EXPECT_EQ(grid->item(1, 0)->text().trimmed().toStdString(), "Gestione tabelle");
            // An unusable entry is still listed: its description stays whole and gets the suffix
            // "(non disponibile)".
            EXPECT_EQ(grid->item(1, 1)->text().toStdString(),
                      "Gestione archivio tabelle. Inserimento, modifica, cancellazione. (non "
                      "disponibile)");
            const QString shots = qEnvironmentVariable("CORVENZIA_SCREENSHOTS");
            if (!shots.isEmpty()) w.grab().save(QDir(shots).filePath("help.png"));
            Driver::press(w, Qt::Key_Escape);
        })
        .act([](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Finestra descritta");
            Driver::press(w, Qt::Key_Escape);
        });
    EXPECT_TRUE(described.Exe());
    EXPECT_TRUE(driver.finished());
    setUserLevelSource(nullptr);
    // The screen is a local object, so the global pointer to it must be cleared before the test
    // returns.
    setScreen(nullptr);
}
