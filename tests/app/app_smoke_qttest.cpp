// Smoke test of the program in real windows: the start-up on a demo working
// folder with the login dialog, the main window, the chart-of-accounts browse
// opened from the menu and closed with Esc, and the end through the quit
// window's "OK".
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>

#include "app/menu_entries.h"
#include "core/startup.h"
#include "platform/data/dd.h"
#include "platform/data/demo.h"
#include "platform/data/record_scope.h"
#include "platform/data/users.h"
#include "platform/data/workspace.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_screen.h"
#include "platform/runtime/exit.h"
#include "platform/runtime/settings.h"
#include "qt_driver.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;
using corvenzia::qt_testing::loginWhenAsked;

namespace {

// The login answer and the four window steps are queued up front. runApplication then returns only
// when the program ends, so the checks after it look at what the whole session left behind.
TEST(ApplicationSmoke, StartsOpensABrowseAndEndsThroughTheQuitWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString() + "/demo";
    installDataServices();
    std::string error;
    ASSERT_TRUE(makeDemoFolder(folder, DemoOptions{}, error)) << error;
    {
        // This workspace lives just long enough to store the user that the login dialog is
        // answered with below. The global pointer is cleared before `ws` is destroyed, so it does
        // not dangle.
        Workspace ws(folder);
        setWorkspace(&ws);
        std::string password = "segreta-1";
        ASSERT_TRUE(addUser("anna", password, 1, error)) << error;
        setWorkspace(nullptr);
    }
    // The current directory belongs to the whole process, so the old one is kept and put back at
    // the end.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    Settings::instance().reset();
    // These objects outlive a single test: without the reset, `ran()` could still be true from an
    // earlier run.
    ExitProcedures::instance().reset();
    clearQueuedActions();

    QtScreen screen(QString::fromStdString(folder.string()));
    setScreen(&screen);
    installVolatileRefresh(screen);
    bool tickRemoved = false;
    // The second hook sets the flag that later proves it was called. Both hooks refer to locals,
    // so they must be cleared before the test returns.
    setStartupHooks({[&screen] {
                         screen.showApplicationWindow("Contabilità Corvenzia");
                         return true;
                     },
                     [&screen, &tickRemoved] {
                         screen.setWaitTick({});
                         tickRemoved = true;
                     }});

    loginWhenAsked("anna", "segreta-1");
    Driver driver(screen);
    driver
        .act([](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Contabilità Corvenzia");
            // ASSERT_TRUE leaves only this lambda, not the test, and keeps the trigger below off a
            // null action.
            ASSERT_TRUE(w.menuAction("13"));
            EXPECT_TRUE(w.menuAction("42")->isEnabled());
            w.menuAction("13")->trigger();
        })
        .act([](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Piano dei Conti");
            Driver::press(w, Qt::Key_Escape);
        })
        .act([](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Contabilità Corvenzia");
            // Esc in the main window brings up the quit window that the next step expects.
            Driver::press(w, Qt::Key_Escape);
        })
        .act([](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Fine programma");
            auto* ok = qobject_cast<QPushButton*>(w.control("but0003"));
            ASSERT_TRUE(ok);
            ok->click();
        });
    EXPECT_EQ(runApplication({}, mainMenuEntries()), 0);
    EXPECT_TRUE(driver.finished());
    EXPECT_TRUE(tickRemoved);
    EXPECT_TRUE(ExitProcedures::instance().ran());

    setStartupHooks({});
    setScreen(nullptr);
    setUserLevelSource(nullptr);
    std::filesystem::current_path(previous);
}

}  // namespace
