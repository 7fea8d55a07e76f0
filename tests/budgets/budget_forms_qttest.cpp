// The budget forms in real windows: each at its size, laid out from the
// bottom edge, the budget row above the actual row with their subtotals in
// yellow and green, the quarter subtotal following what is typed, and the
// buttons saving. Set CORVENZIA_SHOTS to a folder to keep a picture of each.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "budgets/budgets.h"
#include "platform/data/cdx_store.h"
#include "platform/data/code_tables.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/wiring.h"
#include "platform/qt/qt_screen.h"
#include "platform/runtime/functions.h"
#include "platform/runtime/picture.h"
#include "qt_driver.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

namespace {

// The text must be a valid number, as the parse result is dereferenced unchecked.
Value amount(const char* text) { return Value(*Decimal::parse(text)); }

void keepPicture(QtSystemWindow& w, const char* name) {
    if (const char* folder = std::getenv("CORVENZIA_SHOTS"))
        w.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Entry fields paint their ground with the Base role, while the subtotal labels are asked for
// their Window role instead.
QColor background(QWidget* w) { return w->palette().color(QPalette::Base); }

// Gives each test its own temporary folder with the program's tables, two BUDGET rows and a Qt
// screen. A test queues its steps on a Driver, then calls the form, which runs them while it is
// open; the stored row is checked once the form has returned.
class BudgetFormsOnScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
        setIndexFiles(cdxIndexFiles());
        for (const auto& d : dataDictionary()) createTable(d, folder_);
        ws_ = std::make_unique<Workspace>(folder_);
        setWorkspace(ws_.get());
        installDataServices();
        setUserLevelSource([] { return 1; });
        // A value without a picture shows its plain text; one with a picture goes through
        // TRANSFORM.
        setDisplayFormatter([](const Value& v, const std::string& picture) {
            return picture.empty() ? v.text() : TRANSFORM(v, picture);
        });
        // The queue lives outside the fixture, so an action left by an earlier test could
        // otherwise reach the first form opened here.
        clearQueuedActions();
        putCodeEntry("TAB_CENC", "CC1", {{"CEN_DESCR", Value("Amministrazione")}});
        putCodeEntry("TAB_GRUP", "G2", {{"GRU_DESCR", Value("Ricavi di vendita")}});
        OpenTableList l;
        ASSERT_TRUE(DFUSE("BUDGET", Value(), l));
        // Two years give two rows, which the paging test needs in order to have a next one.
        for (const char* anno : {"2024", "2025"}) {
            ASSERT_TRUE(DFNET("app"));
            FIELDPUT("BUD_CENCOS", Value("CC1"));
            FIELDPUT("BUD_TIPO", Value("R"));
            FIELDPUT("BUD_GRUPPO", Value("G2"));
            FIELDPUT("BUD_ANNO", Value(anno));
            FIELDPUT("BUD_GEN", amount("1000"));
            FIELDPUT("BUD_FEB", amount("2500"));
            // The stored total disagrees with its months on purpose of the checks: 1000 + 2500 =
            // 3500, not 999. A form that merely kept the old total would be noticed. CON_TOT is
            // not filled at all.
            FIELDPUT("BUD_TOT", amount("999"));
            FIELDPUT("CON_GEN", amount("1234.50"));
            // The row is written out before its lock is released.
            DBCOMMIT();
            DFNET("unl");
        }
        // The tables are closed again, as each test opens BUDGET itself through openBudget.
        DFCLOSE(l);
        screen_ = std::make_unique<QtScreen>(QString::fromStdString(folder_.string()));
        setScreen(screen_.get());
    }
    void TearDown() override {
        // The global screen pointer is cleared before the screen it points to is destroyed;
        // likewise the tables are closed while the workspace is still set.
        setScreen(nullptr);
        screen_.reset();
        setDisplayFormatter({});
        setUserLevelSource(nullptr);
        DBCLOSEALL();
        setWorkspace(nullptr);
    }
    // Opens BUDGET on its first line for the form, and keeps it open after.
    void openBudget() {
        // What is opened is noted in list_, which the test closes with DFCLOSE at its end, after
        // its last use of stored.
        ASSERT_TRUE(DFUSE("BUDGET", Value(), list_));
        DBSELECTAREA("BUDGET");
        DBGOTOP();
    }
    // Reads the row BUDGET stands on, so after a form it shows the saved row only because the form
    // leaves the table there.
    Value stored(const char* field) { return FIELD("BUDGET", field); }

    // Declared before the workspace and the screen, so it is destroyed after them and the folder
    // outlives both.
    QTemporaryDir dir_;
    std::filesystem::path folder_;
    std::unique_ptr<Workspace> ws_;
    std::unique_ptr<QtScreen> screen_;
    OpenTableList list_;
};

// Where the Part puts a control: its row counted up from the bottom edge to
// its lower edge.
QRect placed(QtSystemWindow& w, int row, int column, int width, int height) {
    // Qt counts down from the top, so the upper edge is the canvas height less the row and the
    // control's own height. In a canvas 500 high, row 354 with height 22 gives 500 - 354 - 22 =
    // 124.
    return QRect(column, w.canvas()->height() - row - height, width, height);
}

TEST_F(BudgetFormsOnScreen, TheBudgetRowStandsAboveTheActualRowAndItsSubtotalFollowsTheTyping) {
    openBudget();
    Driver driver(*screen_);
    driver.act([](QtSystemWindow& w) {
        EXPECT_EQ(w.windowTitle().toStdString(), "Budget");
        EXPECT_EQ(w.canvas()->width(), 800);
        // The cast gives null for a missing control as well as for one of another class, so the
        // check below covers both.
        auto* gen = qobject_cast<QLineEdit*>(w.control("BUD_GEN"));
        auto* conGen = qobject_cast<QLineEdit*>(w.control("CON_GEN"));
        auto* subtotal = qobject_cast<QLabel*>(w.control("exp0040"));
        ASSERT_TRUE(gen && conGen && subtotal);
        EXPECT_EQ(gen->geometry(), placed(w, 354, 188, 80, 22));
        EXPECT_EQ(conGen->geometry(), placed(w, 332, 188, 104, 22));
        // With rows 354 and 332 and a height of 22 the fields touch without overlapping:
        // QRect::bottom is the last pixel inside, one above the next field's top.
        EXPECT_LT(gen->geometry().bottom(), conGen->geometry().top());  // budget above actual
        // The budget subtotal in yellow, the actual one in green; the field
        // with the cursor (the year, the first one open) in its own yellow.
        EXPECT_EQ(subtotal->palette().color(QPalette::Window), QColor(255, 255, 0));
        auto* actualSubtotal = qobject_cast<QLabel*>(w.control("exp0072"));
        ASSERT_TRUE(actualSubtotal);
        EXPECT_EQ(actualSubtotal->palette().color(QPalette::Window), QColor(0, 255, 0));
        ASSERT_TRUE(w.focusWidget());
        EXPECT_EQ(w.focusWidget(), w.control("BUD_ANNO"));
        EXPECT_EQ(background(w.focusWidget()), QColor(255, 255, 0));
        // The year, 35 pixels wide, keeps its frame, so that an empty one
        // shows where it is, and shows its four digits whole, unscrolled.
        auto* year = qobject_cast<QLineEdit*>(w.control("BUD_ANNO"));
        ASSERT_TRUE(year);
        EXPECT_TRUE(year->hasFrame());
        // The cursor is measured at the end and at the start of the text. If the year did not fit,
        // the field would scroll and the two places would lie closer together than the text is
        // wide; one pixel is allowed for rounding.
        year->setCursorPosition(static_cast<int>(year->text().size()));
        const int end = year->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        year->setCursorPosition(0);
        const int start = year->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        EXPECT_GE(end - start, year->fontMetrics().horizontalAdvance(year->text()) - 1);
        EXPECT_EQ(gen->text().trimmed().toStdString(), "1.000");
        EXPECT_EQ(conGen->text().trimmed().toStdString(), "1.234,50");
        // The subtotal comes from the months, 1000 + 2500, and not from the stored 999.
        EXPECT_EQ(subtotal->text().trimmed().toStdString(), "3.500");
        keepPicture(w, "budget-form");
        // The field needs the focus first, so that Return is pressed in it. The new subtotal is
        // looked at in the next step, once the form has dealt with the key.
        gen->setFocus();
        gen->setText("2000");
        Driver::press(w, Qt::Key_Return);
    });
    driver.act([](QtSystemWindow& w) {
        auto* subtotal = qobject_cast<QLabel*>(w.control("exp0040"));
        ASSERT_TRUE(subtotal);
        // 2000 + 2500, the typed January with the untouched February.
        EXPECT_EQ(subtotal->text().trimmed().toStdString(), "4.500");
        auto* ok = qobject_cast<QPushButton*>(w.control("but0009"));
        ASSERT_TRUE(ok);
        // Checked first because click does nothing on a disabled button.
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
    });
    ExeArgs a;
    // Mode "m" changes the row BUDGET stands on; the insert test passes "a".
    a.cMode = "m";
    EXPECT_TRUE(BUDFrmExe(a));
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(ctx().Act, "wri");
    EXPECT_EQ(stored("BUD_GEN").number().toString(0), "2000");
    // Saving replaces both totals, the actual one too, although no actual amount was typed.
    EXPECT_EQ(stored("BUD_TOT").number().toString(0), "4500");
    EXPECT_EQ(stored("CON_TOT").number().toString(2), "1234.50");
    DFCLOSE(list_);
}

// Keys typed as a person types them, each with its text.
void typeKeys(QWidget* target, const QString& text) {
    // Each character is sent as its own key event and handled before the next, so the field's
    // rules for typing apply; setText would replace the whole content at once.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

TEST_F(BudgetFormsOnScreen, AnInsertTakesWhatIsTypedIntoItsBlankFieldsAndSavesIt) {
    openBudget();
    // SetUp knows only grouping G2, while this test enters G1.
    putCodeEntry("TAB_GRUP", "G1", {{"GRU_DESCR", Value("Spese generali")}});
    Driver driver(*screen_);
    // A blank code padded to its width must leave room for what is typed.
    const std::vector<std::pair<const char*, const char*>> typed = {{"BUD_CENCOS", "CC1"},
                                                                    {"BUD_TIPO", "s"},
                                                                    {"BUD_GRUPPO", "g1"},
                                                                    {"BUD_ANNO", "2026"},
                                                                    {"BUD_GEN", "100"}};
    // Each field gets its own step, because the form must act on Return before the next field is
    // filled.
    for (const auto& [id, text] : typed) {
        // The lambda runs long after this loop has ended, so it holds its own copies of the id and
        // the text.
        const std::string field = id;
        const QString value = text;
        driver.act([field, value](QtSystemWindow& w) {
            auto* edit = qobject_cast<QLineEdit*>(w.control(field));
            ASSERT_TRUE(edit) << field;
            edit->setFocus();
            edit->setCursorPosition(0);
            typeKeys(edit, value);
            // The comparison is untrimmed: blanks left over from the padding would fail it, and so
            // would small letters, since "s" and "g1" must appear as "S" and "G1".
            if (edit->text() != value.toUpper()) {
                // Lost keys: said, and the value put in so that the form goes on.
                ADD_FAILURE() << field << " shows \"" << edit->text().toStdString() << "\"";
                edit->setText(value);
            }
            Driver::press(w, Qt::Key_Return);
        });
    }
    driver.act([](QtSystemWindow& w) {
        auto* tipo = qobject_cast<QLineEdit*>(w.control("BUD_TIPO"));
        ASSERT_TRUE(tipo);
        EXPECT_EQ(tipo->text().toStdString(), "S");
        qobject_cast<QPushButton*>(w.control("but0009"))->click();
    });
    ExeArgs a;
    a.cMode = "a";
    a.arrInh = std::make_shared<std::vector<Value>>();
    EXPECT_TRUE(BUDFrmExe(a));
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(ctx().Act, "wri");
    // Codes are padded with blanks to their column's width, hence the trimming; the type fills its
    // single character.
    EXPECT_EQ(RTRIM(stored("BUD_CENCOS").text()), "CC1");
    EXPECT_EQ(stored("BUD_TIPO").text(), "S");
    EXPECT_EQ(RTRIM(stored("BUD_GRUPPO").text()), "G1");
    // January is the only month typed, so the total is 100.
    EXPECT_EQ(stored("BUD_TOT").number().toString(0), "100");
    DFCLOSE(list_);
}

TEST_F(BudgetFormsOnScreen, TheEarlierFormOpenedByNamePagesWithItsButtons) {
    openBudget();
    Driver driver(*screen_);
    driver.act([](QtSystemWindow& w) {
        EXPECT_EQ(w.canvas()->width(), 800);
        auto* year = qobject_cast<QLineEdit*>(w.control("BUD_ANNO"));
        ASSERT_TRUE(year);
        EXPECT_EQ(year->geometry(), placed(w, 400, 178, 35, 22));
        EXPECT_EQ(year->text().toStdString(), "2024");
        auto* next = qobject_cast<QPushButton*>(w.control("but0003"));
        ASSERT_TRUE(next);
        // The second row, 2025, makes paging on possible. The button but0009, which saves in the
        // form above, must be disabled while this one just shows a row.
        EXPECT_TRUE(next->isEnabled());
        EXPECT_FALSE(qobject_cast<QPushButton*>(w.control("but0009"))->isEnabled());
        keepPicture(w, "earlier-budget-form");
        next->click();
    });
    driver.act([](QtSystemWindow& w) {
        auto* year = qobject_cast<QLineEdit*>(w.control("BUD_ANNO"));
        ASSERT_TRUE(year);
        EXPECT_EQ(year->text().toStdString(), "2025");
        // Escape ends the form, and BUDFormExe still returns true.
        Driver::press(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(BUDFormExe());
    EXPECT_TRUE(driver.finished());
    DFCLOSE(list_);
}

TEST_F(BudgetFormsOnScreen, TheFormWithoutEntryFieldsShowsItsTwoButtonsAndRecomputesTheTotals) {
    openBudget();
    Driver driver(*screen_);
    driver.act([](QtSystemWindow& w) {
        EXPECT_EQ(w.canvas()->width(), 632);
        EXPECT_TRUE(w.menuBar()->isHidden());
        auto* ok = qobject_cast<QPushButton*>(w.control("but0001"));
        auto* leave = qobject_cast<QPushButton*>(w.control("but0002"));
        ASSERT_TRUE(ok && leave);
        EXPECT_EQ(ok->geometry(), placed(w, 44, 8, 24, 22));
        EXPECT_EQ(leave->geometry(), placed(w, 44, 56, 80, 22));
        keepPicture(w, "budget-form-without-fields");
        ok->click();
    });
    ExeArgs a;
    a.cMode = "m";
    EXPECT_TRUE(BUDEdbExe(a));
    EXPECT_TRUE(driver.finished());
    // No amount can be typed here, yet confirming turns the stored 999 into 1000 + 2500, and the
    // year stays as it was.
    EXPECT_EQ(stored("BUD_TOT").number().toString(0), "3500");
    EXPECT_EQ(stored("BUD_ANNO").text(), "2024");
    DFCLOSE(list_);
}

}  // namespace
