// The selection windows on the Qt screen: their size, where their fields
// stand, and the order in which the keyboard visits their fields and buttons.
#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_window.h"
#include "qt_driver.h"
#include "selection/report_data.h"
#include "selection/selection.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

namespace {

struct SelectionOnQt : corvenzia::testing::ReportDataTest {
    std::unique_ptr<QtScreen> qt;
    void SetUp() override {
        ReportDataTest::SetUp();
        qt = std::make_unique<QtScreen>(QString::fromStdString(folder.path().string()));
        setScreen(qt.get());
    }
    void TearDown() override {
        setScreen(nullptr);
        qt.reset();
        ReportDataTest::TearDown();
    }

    // The ids of the window's fields and buttons in the keyboard's focus chain,
    // from the first field on.
    static std::vector<std::string> focusChain(QtSystemWindow& w, const WindowObject& o) {
        std::vector<std::string> ids;
        std::map<QWidget*, std::string> byWidget;
        for (const auto& c : o.W_CONTROL)
            if (QWidget* widget = w.control(controlId(c)))
                if (widget->focusPolicy() & Qt::TabFocus) byWidget[widget] = controlId(c);
        QWidget* first = w.control("cGet1");
        QWidget* at = first;
        do {
            if (byWidget.count(at)) ids.push_back(byWidget[at]);
            at = at->nextInFocusChain();
        } while (at && at != first && ids.size() < 100);
        return ids;
    }
    // The ids of the window's fields in W_CONTROL order (the keyboard's Tab
    // goes from field to field; the buttons answer their hot keys).
    static std::vector<std::string> tabOrder(const WindowObject& o) {
        std::vector<std::string> ids;
        for (const auto& c : o.W_CONTROL)
            if (controlKind(c) == GetControl::kind) ids.push_back(controlId(c));
        return ids;
    }
    static void keepScreenshot(QWidget& w, const QString& name) {
        const QString folder = qEnvironmentVariable("CORVENZIA_SCREENSHOTS");
        if (!folder.isEmpty()) w.grab().save(QDir(folder).filePath(name + ".png"));
    }
};

}  // namespace

TEST_F(SelectionOnQt, WindowsHaveTheirSizePlacesAndTabOrder) {
    ctx().PROG.set("PRIMA-NOTA");
    Driver driver(*qt);
    driver.act([&](QtSystemWindow& w) {
        EXPECT_EQ(w.windowTitle(), "Selezione di stampa PRIMA-NOTA");
        EXPECT_EQ(w.canvas()->size(), QSize(536, 406));
        // Rows count from the bottom edge: the first range 286 up, 22 high.
        EXPECT_EQ(w.control("cGet1")->geometry(), QRect(184, 406 - 286 - 22, 35, 22));
        EXPECT_EQ(w.control("cGet22")->geometry(), QRect(384, 406 - 66 - 22, 56, 22));
        EXPECT_EQ(focusChain(w, *DETQryAct()), tabOrder(*DETQryAct()));
        keepScreenshot(w, "detqry");
        Driver::press(w, Qt::Key_Escape);
    });
    QueryOptions q;
    EXPECT_FALSE(DETQryExe(q));

    ctx().PROG.set("CONTO ECONOMICO");
    driver.act([&](QtSystemWindow& w) {
        EXPECT_EQ(w.canvas()->size(), QSize(504, 472));
        EXPECT_EQ(w.control("cGet7")->geometry(), QRect(168, 472 - 286 - 22, 136, 22));
        EXPECT_EQ(w.control("cGet20")->geometry(), QRect(344, 472 - 90 - 18, 10, 18));
        EXPECT_EQ(focusChain(w, *BUDQryAct()), tabOrder(*BUDQryAct()));
        // A month flag's "X" must not vanish into its ground.
        const QPalette flag = w.control("cGet10")->palette();
        EXPECT_NE(flag.color(QPalette::Text), flag.color(QPalette::Base));
        keepScreenshot(w, "budqry");
        Driver::press(w, Qt::Key_Escape);
    });
    EXPECT_FALSE(BUDQryExe(q));
    EXPECT_EQ(ctx().Act, "esc");
    EXPECT_TRUE(driver.finished());
}
