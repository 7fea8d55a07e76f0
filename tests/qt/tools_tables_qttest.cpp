// Code-table maintenance on the Qt screen: the browse of a code table with
// its entries, and the edit form it opens with one field per column.
#include <gtest/gtest.h>

#include <QDir>
#include <QTableWidget>

#include "data/data_folder.h"
#include "platform/data/code_tables.h"
#include "platform/data/record_scope.h"
#include "platform/data/users.h"
#include "platform/forms/dflogin.h"
#include "platform/forms/dftabde.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/scripted/scripted_screen.h"
#include "qt/qt_driver.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

// Walks through code-table maintenance on the Qt screen: the browse of TAB_GEN, the edit form
// opened from it, and back. The user level comes from a real login, done first through a scripted
// screen that then hands over to the Qt one. The driver steps are set up before DFTABDE, which
// returns after the last Esc closes the browse.
TEST(QtToolsTables, BrowseOfACodeTableAndItsEditForm) {
    corvenzia::testing::DataFolder data;
    installDataServices();
    putCodeEntry("TAB_GEN", "0001",
                 {{"GEN_DRIVE", Value("A")},
                  {"GEN_FILENA", Value("COPIA.ZIP")},
                  {"GEN_RAGION", Value("Corvenzia S.r.l.")}});
    {
        // Logged in through the scripted screen; the Qt screen takes over after.
        ScriptedScreen scripted;
        setScreen(&scripted);
        std::string e, p = "Password-1";
        ASSERT_TRUE(addUser("rossi", p, 1, e)) << e;
        scripted.login(Credentials{"rossi", "Password-1"});
        ASSERT_TRUE(DFLOGIN());
        // The scripted screen dies at the end of this block, so the global pointer is cleared
        // first; the login itself outlives it and is ended by DFLOGOUT below.
        setScreen(nullptr);
    }
    QtScreen screen(QString::fromStdString(data.path().string()));
    setScreen(&screen);
    setUserLevelSource([] { return DFUSERLEV(); });
    clearQueuedActions();
    const QString shots = qEnvironmentVariable("CORVENZIA_SCREENSHOTS");
    Driver driver(screen);
    driver
        .act([&](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Gestione tabelle - Dati generali");
            QTableWidget* grid = w.grid();
            ASSERT_NE(grid, nullptr);
            // Guards the cell reads below, since QTableWidget::item() gives null for a cell that
            // does not exist.
            ASSERT_GE(grid->rowCount(), 1);
            EXPECT_EQ(grid->item(0, 0)->text().trimmed().toStdString(), "0001");
            // Column 3 is GEN_RAGION, after the code, GEN_DRIVE and GEN_FILENA.
            EXPECT_EQ(grid->item(0, 3)->text().trimmed().toStdString(), "Corvenzia S.r.l.");
            if (!shots.isEmpty()) w.grab().save(QDir(shots).filePath("tabde_browse.png"));
            // Opens the edit form, which the next step finds in front under the table's title
            // alone.
            w.menuAction("12")->trigger();
        })
        .act([&](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Dati generali");
            for (const char* id : {"GEN_CODICE", "GEN_DRIVE", "GEN_FILENA", "GEN_RAGION"})
                EXPECT_NE(w.control(id), nullptr) << id;
            if (!shots.isEmpty()) w.grab().save(QDir(shots).filePath("tabde_form.png"));
            Driver::press(w, Qt::Key_Escape);
        })
        .act([&](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Gestione tabelle - Dati generali");
            Driver::press(w, Qt::Key_Escape);
        });
    EXPECT_TRUE(DFTABDE("TAB_GEN"));
    EXPECT_TRUE(driver.finished());
    DFLOGOUT();
    // Tables are closed while the data folder still exists; it is removed when data goes out of
    // scope.
    DBCLOSEALL();
    setUserLevelSource(nullptr);
    setScreen(nullptr);
}
