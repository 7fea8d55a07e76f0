// The browse grid on the Qt screen: figures and their totals stand
// right-aligned while codes and texts stay left, the grid grows with its
// window, and the keys and the wheel that lead past the rows shown ask the
// runtime for the rows beyond (the grid itself only ever holds one page).
#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTemporaryDir>
#include <QWheelEvent>

#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/window_module.h"
#include "platform/qt/qt_screen.h"
#include "qt_driver.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

namespace {

// A browse of three rows: a code, a description and an amount with its total,
// formatted as the pictures format them (numbers padded on the left).
struct AmountGrid final : WindowModule {
    AmountGrid() : WindowModule("Griglia importi") {}
    std::vector<int> moves;
    int current = 0;

    WindowPtr create() override { return TBBRWNEW(50, 50, 300, 500, 1); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Registrazioni", true);
        addHiddenEntries(w);
        w.rt.grid = [this](const WindowObject&) {
            BrowseView v;
            v.columns = {{"REG_NUMERO", "N.", 5, "", "", false, {}},
                         {"DET_DESCR", "DESCRIZIONE", 20, "", "", false, {}},
                         {"exp00010020", "SALDO", 17, "", "(        42.00)", true, {}}};
            v.rows = {{"00001", "Cancelleria", "        50.00"},
                      {"00002", "Vendita", "(       150.00)"},
                      {"00003", "Affitto", "       142.00"}};
            v.currentRow = current;
            return v;
        };
        w.rt.onRow = [this](WindowObject&, int row) { moves.push_back(row); };
    }
};

class BrowseGrid : public ::testing::Test {
  protected:
    void SetUp() override {
        screen_ = std::make_unique<QtScreen>(folder_.path());
        setScreen(screen_.get());
        clearQueuedActions();
    }
    void TearDown() override {
        setScreen(nullptr);
        clearQueuedActions();
        screen_.reset();
    }
    static void key(QTableWidget* grid, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, k, m);
        QApplication::sendEvent(grid, &event);
    }
    QTemporaryDir folder_;
    std::unique_ptr<QtScreen> screen_;
};

TEST_F(BrowseGrid, FiguresAndTotalsStandRightCodesAndTextsLeft) {
    static AmountGrid form;
    Driver driver(*screen_);
    driver.act([&](QtSystemWindow& w) {
        QTableWidget* g = w.grid();
        ASSERT_TRUE(g);
        ASSERT_EQ(g->rowCount(), 4);
        for (int r = 0; r < 4; ++r) {
            EXPECT_TRUE(g->item(r, 2)->textAlignment() & Qt::AlignRight) << r;
            if (r < 3) {
                EXPECT_TRUE(g->item(r, 0)->textAlignment() & Qt::AlignLeft) << r;
                EXPECT_TRUE(g->item(r, 1)->textAlignment() & Qt::AlignLeft) << r;
            }
        }
        EXPECT_EQ(g->item(3, 2)->text().toStdString(), "(        42.00)");
        // The window grows: so does the grid.
        const QSize before = g->size();
        w.resize(w.width() + 200, w.height() + 150);
        QApplication::processEvents();
        EXPECT_GT(g->width(), before.width());
        EXPECT_GT(g->height(), before.height());
        Driver::press(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(form.Exe());
    EXPECT_TRUE(driver.finished());
}

TEST_F(BrowseGrid, KeysAndTheWheelPastTheRowsShownAskTheRuntime) {
    static AmountGrid form;
    form.moves.clear();
    form.current = 2;  // the last row shown
    // The grid stays on its third row (the runtime here keeps it there), so
    // every move is counted from it. One key per wait: each ends the wait.
    auto send = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](QtSystemWindow& w) {
            ASSERT_TRUE(w.grid());
            w.grid()->setFocus();
            key(w.grid(), k, m);
        };
    };
    Driver driver(*screen_);
    driver
        .act(send(Qt::Key_Up))                         // within the page: the grid moves itself
        .act(send(Qt::Key_Down))                       // one below the page
        .act(send(Qt::Key_PageDown))                   // a page further
        .act(send(Qt::Key_End, Qt::ControlModifier))   // the scope's last row
        .act(send(Qt::Key_Home, Qt::ControlModifier))  // its first
        .act([](QtSystemWindow& w) {
            QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w.grid()->viewport(), &wheel);  // three rows down
        })
        .act([](QtSystemWindow& w) { Driver::press(w, Qt::Key_Escape); });
    EXPECT_TRUE(form.Exe());
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(form.moves, (std::vector<int>{1, 3, 4, kGridBottom, kGridTop, 5}));
}

}  // namespace
