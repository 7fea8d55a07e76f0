// Data entry from the keyboard alone, in real windows: the whole program on a
// demo folder, driven with key events sent to the widget that has the focus,
// as a person types. Every message box is read and acknowledged; a message
// that should not have come fails the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/menu_entries.h"
#include "core/startup.h"
#include "platform/data/db.h"
#include "platform/data/dd.h"
#include "platform/data/demo.h"
#include "platform/data/record_scope.h"
#include "platform/data/table.h"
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

// Reads and acknowledges every message box as it shows ("//" between its
// lines, as the runtime wrote it); a pick list is left with Esc.
class Messages {
  public:
    Messages() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                if (auto* box = qobject_cast<ChoiceDialog*>(w)) {
                    if (keysAnswerQuestions && box->windowTitle() == "Domanda") continue;
                    auto* text = box->findChild<QLabel*>("text");
                    seen.push_back(text ? text->text().replace('\n', "//").toStdString() : "?");
                    box->done(1);
                } else if (auto* list = qobject_cast<PickListDialog*>(w)) {
                    seen.push_back("pick list " + list->windowTitle().toStdString());
                    list->reject();
                }
            }
        });
        timer_.start();
    }
    std::vector<std::string> take() { return std::exchange(seen, {}); }
    std::vector<std::string> seen;
    bool keysAnswerQuestions = false;  // the test answers the yes/no questions itself

  private:
    QTimer timer_;
};

std::string focusOf(QtSystemWindow& w) {
    return w.focusWidget() ? w.focusWidget()->objectName().toStdString() : std::string("<none>");
}

std::string title(QtSystemWindow& w) { return w.windowTitle().toStdString(); }

// A key pressed and released on the widget that has the focus.
void key(QtSystemWindow& w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, k, m);
}

// Text typed on the widget that has the focus.
void typeText(QtSystemWindow& w, const std::string& text) {
    QTest::keyClicks(w.focusWidget() ? w.focusWidget() : &w, QString::fromStdString(text));
}

// A menu of the menu bar opened with Alt and its letter, then the entry
// chosen by its letter, as a person does without the mouse.
void menuKeys(QtSystemWindow& w, Qt::Key heading, Qt::Key entry) {
    key(w, heading, Qt::AltModifier);
    QWidget* popup = QApplication::activePopupWidget();
    ASSERT_TRUE(popup) << "no menu opened";
    QTest::keyClick(popup, entry);
}

// A step that acts once its window is the active one: keys and hot keys go to
// the active window only (a window just opened may not be active yet).
Driver::Step whenActive(std::function<void(QtSystemWindow&)> step) {
    return [step = std::move(step)](QtSystemWindow& w) {
        if (!w.isActiveWindow()) return false;
        step(w);
        return true;
    };
}

// One stored row of DETTAGLI, as the checks read it.
struct Row {
    std::string numero, riga, mese, anno, importo;
};

class KeyboardEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString() + "/demo";
        installDataServices();
        std::string error;
        DemoOptions demo;
        demo.year = 2026;
        ASSERT_TRUE(makeDemoFolder(folder_, demo, error)) << error;
        {
            Workspace ws(folder_);
            setWorkspace(&ws);
            std::string password = "segreta-1";
            ASSERT_TRUE(addUser("anna", password, 1, error)) << error;
            setWorkspace(nullptr);
        }
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        Settings::instance().reset();
        ExitProcedures::instance().reset();
        clearQueuedActions();
        screen_ = std::make_unique<QtScreen>(QString::fromStdString(folder_.string()));
        setScreen(screen_.get());
        setStartupHooks({[this] {
                             screen_->showApplicationWindow("Contabilità Corvenzia");
                             return true;
                         },
                         [] {}});
        loginWhenAsked("anna", "segreta-1");
    }
    void TearDown() override {
        setStartupHooks({});
        setScreen(nullptr);
        screen_.reset();
        setUserLevelSource(nullptr);
        std::filesystem::current_path(previous_);
    }

    // The rows of DETTAGLI whose description is `descr`, in key order.
    std::vector<Row> rowsOf(const std::string& descr) {
        std::vector<Row> out;
        Workspace ws(folder_);
        setWorkspace(&ws);
        OpenTableList list;
        EXPECT_TRUE(DFUSE("DETTAGLI", Value(1), list));
        for (DBGOTOP(); !DBEOF(); DBSKIP(1)) {
            if (FIELDGET("DET_DESCR").text().rfind(descr, 0) != 0) continue;
            out.push_back({FIELDGET("REG_NUMERO").text(), FIELDGET("DET_RIGA").text(),
                           FIELDGET("DET_MESE").text(), FIELDGET("DET_ANNO").text(),
                           FIELDGET("DET_IMPORT").number().toString(2)});
        }
        DFCLOSE(list);
        DBCLOSEALL();
        setWorkspace(nullptr);
        return out;
    }
    // The rows of `table` not marked deleted.
    int liveRows(const std::string& table) {
        Workspace* mine = hasWorkspace() ? &workspace() : nullptr;  // the program's, when it runs
        int n = 0;
        {
            Workspace ws(folder_);
            setWorkspace(&ws);
            OpenTableList list;
            EXPECT_TRUE(DFUSE(table, Value(1), list));
            for (DBGOTOP(); !DBEOF(); DBSKIP(1)) ++n;
            DFCLOSE(list);
            DBCLOSEALL();
        }
        setWorkspace(mine);
        return n;
    }
    // Another workstation appends a registration row while the program runs.
    void appendElsewhere(const std::string& numero, const std::string& riga,
                         const std::string& amount, const std::string& descr) {
        Workspace* mine = hasWorkspace() ? &workspace() : nullptr;
        {
            Workspace ws(folder_);
            setWorkspace(&ws);
            OpenTableList list;
            ASSERT_TRUE(ws.use("DETTAGLI", Value(), list));
            Table& t = *ws.table("DETTAGLI");
            ASSERT_TRUE(t.appendBlank());
            const std::pair<const char*, std::string> fields[] = {
                {"REG_ANNO", "2026"}, {"REG_NUMERO", numero}, {"DET_RIGA", riga},
                {"DET_MESE", "03"},   {"DET_ANNO", "2026"},   {"DET_TIPO", "S"},
                {"DET_DESCR", descr}};
            for (const auto& [field, text] : fields) t.put(field, Value(text));
            t.put("DET_IMPORT", Value(*Decimal::parse(amount)));
            t.commit();
            t.unlockRecords();
            ws.close(list);
        }
        setWorkspace(mine);
    }
    Value accountField(const std::string& conto, const std::string& field) {
        Workspace ws(folder_);
        setWorkspace(&ws);
        OpenTableList list;
        EXPECT_TRUE(DFUSE("PIANO", Value(1), list));
        Value v;
        if (DBSEEK(Value(conto))) v = FIELDGET(field);
        DFCLOSE(list);
        DBCLOSEALL();
        setWorkspace(nullptr);
        return v;
    }

    // Leaves the program from the main window: Esc, then Enter on the quit
    // window's default button.
    // Runs the whole program through the steps of `driver`, then quits it
    // from the main window as a person does.
    static void runAndQuit(Driver& driver) {
        driver
            .then(whenActive([](QtSystemWindow& w) {
                EXPECT_EQ(title(w), "Contabilità Corvenzia");
                key(w, Qt::Key_Escape);
            }))
            .then(whenActive([](QtSystemWindow& w) {
                EXPECT_EQ(title(w), "Fine programma");
                key(w, Qt::Key_Return);
            }));
        EXPECT_EQ(runApplication({}, mainMenuEntries()), 0);
        EXPECT_TRUE(driver.finished());
    }

    QTemporaryDir dir_;
    std::filesystem::path folder_, previous_;
    std::unique_ptr<QtScreen> screen_;
    Messages messages_;
};

// In a form, each step types into the field with the cursor and leaves it
// with a key; the field is checked first.
Driver::Step typeInto(const std::string& field, const std::string& text, Qt::Key leaveWith,
                      Qt::KeyboardModifiers m = Qt::NoModifier) {
    return whenActive([=](QtSystemWindow& w) {
        EXPECT_EQ(focusOf(w), field);
        if (!text.empty()) typeText(w, text);
        key(w, leaveWith, m);
    });
}

TEST_F(KeyboardEntry, AnAccountIsInsertedFromTheKeyboard) {
    Driver driver(*screen_);
    driver
        .then(whenActive([](QtSystemWindow& w) {
            // The keys of the browse's entries show in its menus.
            menuKeys(w, Qt::Key_G, Qt::Key_P);
        }))
        .then(whenActive([](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Piano dei Conti");
            // A browse fills the desktop, and its menu names the keys of its entries.
            const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
            EXPECT_EQ(w.pos(), desk.topLeft());
            EXPECT_GE(w.width(), desk.width() - 16);
            ASSERT_TRUE(w.menuAction("11"));
            EXPECT_TRUE(w.menuAction("11")->text().endsWith("\tIns"));
            key(w, Qt::Key_Insert);
        }))
        .then(whenActive([](QtSystemWindow& w) {
            // The field with the cursor stands out in its focus colour.
            ASSERT_TRUE(w.focusWidget());
            EXPECT_EQ(w.focusWidget()->palette().color(QPalette::Base), QColor(255, 255, 0));
            EXPECT_NE(w.control("PIA_DESCR")->palette().color(QPalette::Base), QColor(255, 255, 0));
            typeText(w, "6410");
            key(w, Qt::Key_Return);
        }))
        .then(typeInto("PIA_DESCR", "Spese varie", Qt::Key_Tab))
        .then(typeInto("PIA_CENCOS", "", Qt::Key_Return))  // "SI", the default
        .then(typeInto("PIA_COMM", "no", Qt::Key_Return))
        .then(typeInto("PIA_TIPO", "s", Qt::Key_Return))
        // The grouping typed and confirmed with F10 without leaving the field.
        .then(typeInto("PIA_GRUPPO", "serv", Qt::Key_F10))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Piano dei Conti");
            EXPECT_EQ(messages_.take(), std::vector<std::string>{});
            key(w, Qt::Key_Escape);
        }));
    runAndQuit(driver);
    EXPECT_EQ(accountField("6410", "PIA_DESCR").text().substr(0, 11), "Spese varie");
    EXPECT_EQ(accountField("6410", "PIA_CENCOS").text(), "SI");
    EXPECT_EQ(accountField("6410", "PIA_COMM").text(), "NO");
    EXPECT_EQ(accountField("6410", "PIA_TIPO").text(), "S");
    EXPECT_EQ(accountField("6410", "PIA_GRUPPO").text(), "SERV ");
}

// 1.000,00 in three quotas from a first-quota date typed and confirmed without
// leaving its field, by Alt+K, by F10 and by a click on "Ok": the quotas land
// in the months of the date typed, and "15" is the registration "00015".
TEST_F(KeyboardEntry, ARegistrationIsSavedAsTypedHoweverItIsConfirmed) {
    enum class Confirm { AltK, F10, Click };
    const std::pair<Confirm, std::string> cases[] = {
        {Confirm::AltK, "Canone A"}, {Confirm::F10, "Canone B"}, {Confirm::Click, "Canone C"}};
    // In the browse, after the form of the previous registration: "Ok" asks
    // the browse for the next insertion, whose form is left with Esc.
    auto atBrowse = [this](Qt::Key k) -> Driver::Step {
        return [this, k](QtSystemWindow& w) {
            if (!w.isActiveWindow()) return false;
            EXPECT_EQ(messages_.take(), std::vector<std::string>{});
            if (title(w) == "Registrazione") {
                key(w, Qt::Key_Escape);
                return false;
            }
            key(w, k);
            return true;
        };
    };
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_R); }));
    for (const auto& [confirm, descr] : cases) {
        const Confirm how = confirm;
        driver.then(atBrowse(Qt::Key_Insert))
            .then(typeInto("REG_ANNO", "2026", Qt::Key_Return))
            .then(typeInto("REG_NUMERO", "15", Qt::Key_Tab))  // DET_RIGA is never entered
            .then(whenActive([](QtSystemWindow& w) {
                auto* numero = qobject_cast<QLineEdit*>(w.control("REG_NUMERO"));
                ASSERT_TRUE(numero);
                EXPECT_EQ(numero->text().toStdString(), "00015");
                EXPECT_EQ(focusOf(w), "REG_DATA");
                typeText(w, "15-09-2026");
                key(w, Qt::Key_Return);
            }))
            .then(typeInto("DET_MESE", "10", Qt::Key_Tab))
            .then(typeInto("DET_ANNO", "", Qt::Key_Return))
            .then(typeInto("DET_CONTO", "6220", Qt::Key_Return))
            .then(typeInto("DET_TIPO", "", Qt::Key_Tab))
            .then(typeInto("DET_GRUPPO", "", Qt::Key_Return))
            .then(typeInto("DET_CENCOS", "amm", Qt::Key_Return))
            // An empty job order that the account does not ask for: Tab passes it.
            .then(typeInto("DET_COMM", "", Qt::Key_Tab))
            .then(typeInto("DET_SERV", "manut", Qt::Key_Return))
            .then(typeInto("DET_IMPORT", "1000", Qt::Key_Return))
            .then(typeInto("DET_DESCR", descr, Qt::Key_Return))
            .then(typeInto("DET_QUOTE", "3", Qt::Key_Return))
            .then(whenActive([how](QtSystemWindow& w) {
                EXPECT_EQ(focusOf(w), "DET_DAT_Q");
                auto* date = qobject_cast<QLineEdit*>(w.focusWidget());
                ASSERT_TRUE(date);
                EXPECT_EQ(date->selectedText().toStdString(), "15-09-2026");  // the default
                typeText(w, "01-10-2026");
                switch (how) {
                    case Confirm::AltK:
                        key(w, Qt::Key_K, Qt::AltModifier);
                        break;
                    case Confirm::F10:
                        key(w, Qt::Key_F10);
                        break;
                    case Confirm::Click: {
                        auto* ok = qobject_cast<QPushButton*>(w.control("but0018"));
                        ASSERT_TRUE(ok);
                        QTest::mouseClick(ok, Qt::LeftButton);
                        break;
                    }
                }
            }));
    }
    driver.then(atBrowse(Qt::Key_Escape));
    runAndQuit(driver);
    for (const auto& [confirm, descr] : cases) {
        std::vector<Row> rows = rowsOf(descr);
        ASSERT_EQ(rows.size(), 3u) << descr;
        const char* months[] = {"10", "11", "12"};
        const char* amounts[] = {"333.34", "333.33", "333.33"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i].numero, "00015") << descr;
            EXPECT_EQ(rows[i].mese, months[i]) << descr;
            EXPECT_EQ(rows[i].anno, "2026") << descr;
            EXPECT_EQ(rows[i].importo, amounts[i]) << descr;
        }
    }
}

// Tab and Shift+Tab go one field at a time through the fields that can be
// entered, in their order, and raise nothing on a stored registration.
TEST_F(KeyboardEntry, TabAndShiftTabFollowTheFieldOrderOfAStoredRegistration) {
    const std::vector<std::string> order = {
        "REG_DATA", "DET_MESE", "DET_ANNO",   "DET_CONTO", "DET_TIPO",  "DET_GRUPPO", "DET_CENCOS",
        "DET_COMM", "DET_SERV", "DET_IMPORT", "DET_DESCR", "DET_QUOTE", "DET_DAT_Q"};
    std::vector<std::string> forward, back;
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_R); }))
        .then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_F2); }));
    for (std::size_t i = 0; i < order.size(); ++i)
        driver.then(whenActive([&](QtSystemWindow& w) {
            forward.push_back(focusOf(w));
            key(w, Qt::Key_Tab);
        }));
    for (std::size_t i = 0; i < order.size(); ++i)
        driver.then(whenActive([&](QtSystemWindow& w) {
            back.insert(back.begin(), focusOf(w));
            key(w, Qt::Key_Backtab, Qt::ShiftModifier);
        }));
    driver
        .then(whenActive([&](QtSystemWindow& w) {
            // Past the first field the cursor stays in it; a click puts it
            // into another field.
            EXPECT_EQ(focusOf(w), "REG_DATA");
            QTest::mouseClick(w.control("DET_DESCR"), Qt::LeftButton);
        }))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_EQ(focusOf(w), "DET_DESCR");
            EXPECT_EQ(messages_.take(), std::vector<std::string>{});
            key(w, Qt::Key_Escape);
        }))
        .then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_Escape); }));
    runAndQuit(driver);
    // Tab on the last field and Shift+Tab on the first keep the cursor there.
    EXPECT_EQ(forward, order);
    EXPECT_EQ(back, order);
}

// A text the picture refuses is reported and stays in the field as typed; an
// amount too large is said to be too large, not blanked into a required field.
TEST_F(KeyboardEntry, ARefusedAmountIsReportedAndKeptAsTyped) {
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_R); }))
        .then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_F2); }));
    for (int i = 0; i < 9; ++i)  // REG_DATA .. DET_SERV
        driver.then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_Tab); }));
    driver.then(typeInto("DET_IMPORT", "1234567890", Qt::Key_Return))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_EQ(
                messages_.take(),
                std::vector<std::string>{
                    "Numero troppo grande per il campo: al massimo 9 cifre prima dei decimali"});
            EXPECT_EQ(focusOf(w), "DET_IMPORT");
            auto* amount = qobject_cast<QLineEdit*>(w.focusWidget());
            ASSERT_TRUE(amount);
            EXPECT_EQ(amount->text().toStdString(), "1234567890");
            key(w, Qt::Key_Escape);
        }))
        .then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_Escape); }));
    runAndQuit(driver);
}

// Esc in the main window opens "Fine programma" also after a menu was opened
// with Alt and a letter and closed again with Esc.
TEST_F(KeyboardEntry, EscAfterAMenuOpenedWithAltLetterOpensTheQuitWindow) {
    Driver driver(*screen_);
    driver
        .then(whenActive([](QtSystemWindow& w) {
            key(w, Qt::Key_G, Qt::AltModifier);
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_TRUE(popup);
            QTest::keyClick(popup, Qt::Key_Escape);  // the menu closes
            EXPECT_FALSE(QApplication::activePopupWidget());
            key(w, Qt::Key_Escape);
        }))
        .then(whenActive([](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Fine programma");
            key(w, Qt::Key_Escape);  // back to the main window
        }));
    runAndQuit(driver);
}

// A full-screen browse shows as many rows as its grid has room for, not as
// many as its nominal height would hold, and follows its window's size.
TEST_F(KeyboardEntry, ABrowseShowsAsManyRowsAsItsGridHasRoomFor) {
    // The rows, totals included, fill the grid: none hidden, no room for one more.
    auto filled = [](QtSystemWindow& w) {
        QTableWidget* g = w.grid();
        if (!g) return ::testing::AssertionFailure() << "no grid";
        const int rows = g->rowCount(), row = g->verticalHeader()->defaultSectionSize(),
                  room = g->viewport()->height();
        if (rows * row <= room && (rows + 1) * row > room) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << rows << " rows of " << row << " pixels in " << room << " pixels";
    };
    int shown = 0;
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_R); }))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Registrazioni");
            EXPECT_TRUE(filled(w));
            shown = w.grid()->rowCount();
            w.resize(w.width(), w.height() + 240);  // the runtime reads the rows again
        }))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_TRUE(filled(w));
            EXPECT_GT(w.grid()->rowCount(), shown);
            w.resize(w.width(), w.height() - 400);
        }))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_TRUE(filled(w));
            EXPECT_LT(w.grid()->rowCount(), shown);
            key(w, Qt::Key_Escape);
        }));
    runAndQuit(driver);
}

// The rows a browse grid shows, its totals row aside, each as its cells joined.
std::vector<std::string> gridRows(QtSystemWindow& w) {
    std::vector<std::string> rows;
    QTableWidget* g = w.grid();
    const int n = g ? static_cast<int>(w.view().grid->rows.size()) : 0;
    for (int r = 0; r < n; ++r) {
        std::string row;
        for (int c = 0; c < g->columnCount(); ++c)
            row += (g->item(r, c) ? g->item(r, c)->text().toStdString() : "") + "|";
        rows.push_back(row);
    }
    return rows;
}

// The total under the grid's column with that heading, as a number.
double footer(QtSystemWindow& w, const QString& heading) {
    QTableWidget* g = w.grid();
    for (int c = 0; c < g->columnCount(); ++c)
        if (g->horizontalHeaderItem(c) && g->horizontalHeaderItem(c)->text() == heading)
            return g->item(g->rowCount() - 1, c)->text().remove(',').trimmed().toDouble();
    ADD_FAILURE() << "no column " << heading.toStdString();
    return 0;
}

// Answers the yes/no question that shows next with Alt+S ("Sì"), once it is
// the active window.
void answerYesByKey() {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        auto* box = qobject_cast<ChoiceDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || QApplication::activeWindow() != box) return;
        timer->stop();
        timer->deleteLater();
        QTest::keyClick(box, Qt::Key_S, Qt::AltModifier);
    });
    timer->start();
}

// In every browse the menus reach, after its menu was opened with Alt and its
// letter and closed with Esc, the keyboard is back on the grid: two Downs
// typed in one stroke (the second before the program has drawn the first)
// move the highlight two rows, and Canc, answered with Alt+S, deletes exactly
// the row highlighted. The status line no longer names the menu.
TEST_F(KeyboardEntry, AfterABrowseMenuTheArrowsMoveAndCancDeletesTheRowHighlighted) {
    struct Browse {
        Qt::Key entry;
        const char* title;
        const char* table;
        int before = 0, afterCount = 0;
        std::vector<std::string> shown = {}, after = {};
    };
    Browse browses[] = {{Qt::Key_R, "Registrazioni", "DETTAGLI"},
                        {Qt::Key_B, "Budget", "BUDGET"},
                        {Qt::Key_P, "Piano dei Conti", "PIANO"}};
    for (Browse& b : browses) b.before = liveRows(b.table);
    messages_.keysAnswerQuestions = true;
    Driver driver(*screen_);
    for (Browse& b : browses) {
        auto menuClosed = std::make_shared<bool>(false);
        driver.then(whenActive([&b](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, b.entry); }))
            .then(whenActive([&b](QtSystemWindow& w) {
                EXPECT_EQ(title(w), b.title);
                key(w, Qt::Key_Down);
            }))
            .then([&b, menuClosed](QtSystemWindow& w) {
                if (!w.isActiveWindow()) {
                    // The offscreen platform leaves no window active when a
                    // popup closes; a window manager gives it back.
                    w.activateWindow();
                    return false;
                }
                if (!*menuClosed) {
                    // The menu of the bar's first heading, by its hot key,
                    // or by a click where it has none.
                    auto* bar = qobject_cast<QMenuBar*>(w.menuWidget());
                    EXPECT_TRUE(bar && !bar->actions().isEmpty()) << b.title;
                    if (!bar || bar->actions().isEmpty()) return true;
                    QAction* heading = bar->actions().first();
                    const QKeySequence hot = QKeySequence::mnemonic(heading->text());
                    if (hot.isEmpty())
                        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                          bar->actionGeometry(heading).center());
                    else
                        key(w, hot[0].key(), Qt::AltModifier);
                    QWidget* popup = QApplication::activePopupWidget();
                    EXPECT_TRUE(popup) << b.title;
                    if (popup) QTest::keyClick(popup, Qt::Key_Escape);
                    *menuClosed = true;
                    return false;  // the next key comes a moment later
                }
                EXPECT_EQ(w.focusWidget(), w.grid()) << b.title;
                EXPECT_EQ(w.statusBar()->currentMessage().toStdString(), "") << b.title;
                EXPECT_EQ(w.grid()->currentRow(), 1) << b.title;
                b.shown = gridRows(w);
                key(w, Qt::Key_Down);
                key(w, Qt::Key_Down);
                return true;
            })
            .then([&b](QtSystemWindow& w) {
                if (!w.isActiveWindow() || w.grid()->currentRow() != 3) return false;
                answerYesByKey();
                key(w, Qt::Key_Delete);
                return true;
            })
            .then(whenActive([&b, this](QtSystemWindow& w) {
                b.after = gridRows(w);
                b.afterCount = liveRows(b.table);
                // The question closed: the keyboard is back on the grid, on
                // the row that took the deleted one's place.
                EXPECT_EQ(w.focusWidget(), w.grid()) << b.title;
                EXPECT_EQ(w.grid()->currentRow(), 3) << b.title;
                key(w, Qt::Key_Escape);
            }));
    }
    runAndQuit(driver);
    for (const Browse& b : browses) {
        ASSERT_GE(b.shown.size(), 5u) << b.title;
        ASSERT_GE(b.after.size(), 4u) << b.title;
        const std::vector<std::string> kept = {b.shown[0], b.shown[1], b.shown[2], b.shown[4]};
        EXPECT_EQ(std::vector<std::string>(b.after.begin(), b.after.begin() + 4), kept) << b.title;
        EXPECT_EQ(std::count(b.after.begin(), b.after.end(), b.shown[3]), 0) << b.title;
        EXPECT_EQ(b.afterCount, b.before - 1) << b.title;
    }
    EXPECT_EQ(messages_.take(), std::vector<std::string>{});
}

// A row another workstation adds shows in the registrations browse, with its
// amount in the totals: at once at a key (the browse is in the order the rows
// were stored, so the new row is the last: End), and by itself while the
// browse waits, once the screen looks at its table every so often.
TEST_F(KeyboardEntry, ABrowseShowsWhatAnotherWorkstationAdds) {
    double total = 0;
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_R); }))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Registrazioni");
            total = footer(w, "IMPORTO");
            appendElsewhere("00001", "009", "1000.00", "Altra postazione A");
            key(w, Qt::Key_End);
        }))
        .then(whenActive([&](QtSystemWindow& w) {
            const std::vector<std::string> rows = gridRows(w);
            ASSERT_FALSE(rows.empty());
            EXPECT_NE(rows.back().find("Altra postazione A"), std::string::npos);
            EXPECT_DOUBLE_EQ(footer(w, "IMPORTO"), total + 1000);
            // From now on the screen looks at the tables while nobody acts.
            installVolatileRefresh(*screen_, 50);
            key(w, Qt::Key_Up);
        }))
        .then([&, added = false](QtSystemWindow& w) mutable {
            if (!w.isActiveWindow()) return false;
            if (!added) {
                appendElsewhere("00001", "008", "500.00", "Altra postazione B");
                added = true;
            }
            if (footer(w, "IMPORTO") != total + 1500) return false;  // no key: the wait goes on
            screen_->setWaitTick({});
            key(w, Qt::Key_Escape);
            return true;
        });
    runAndQuit(driver);
}
// In the budget form the field with the cursor is framed, dark outside and
// light inside, so it stands out beside the subtotal displays that share its
// yellow; the status line names that field's message, not the one of a field
// the mouse passes over, and both follow the cursor.
TEST_F(KeyboardEntry, TheFieldWithTheCursorIsFramedAndNamedOnTheStatusLine) {
    QWidget* first = nullptr;
    auto framed = [](QtSystemWindow& w, QWidget* field) {
        auto* frame = w.findChild<QWidget*>("focusFrame");
        if (!frame || !frame->isVisible()) return ::testing::AssertionFailure() << "no frame";
        const QRect r = field->geometry().adjusted(-2, -2, 2, 2);
        if (frame->parentWidget() != field->parentWidget() || frame->geometry() != r)
            return ::testing::AssertionFailure() << "the frame is elsewhere";
        const QImage shot = field->parentWidget()->grab().toImage();
        const int y = r.center().y();
        if (shot.pixelColor(r.left(), y) != QColor(Qt::black) ||
            shot.pixelColor(r.left() + 1, y) != QColor(Qt::white))
            return ::testing::AssertionFailure() << "the frame does not show";
        return ::testing::AssertionSuccess();
    };
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_B); }))
        .then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_F2); }))
        .then(whenActive([&](QtSystemWindow& w) {
            first = w.focusWidget();
            ASSERT_TRUE(qobject_cast<QLineEdit*>(first));
            EXPECT_TRUE(framed(w, first));
            const QString own = first->statusTip();
            EXPECT_FALSE(own.isEmpty());
            EXPECT_EQ(w.statusBar()->currentMessage(), own);
            // The mouse passes over another field: the line keeps the message.
            for (auto* other : w.findChildren<QLineEdit*>())
                if (other != first && !other->statusTip().isEmpty() && other->statusTip() != own) {
                    QStatusTipEvent tip(other->statusTip());
                    QApplication::sendEvent(other, &tip);
                    break;
                }
            EXPECT_EQ(w.statusBar()->currentMessage(), own);
            key(w, Qt::Key_Tab);
        }))
        .then(whenActive([&](QtSystemWindow& w) {
            QWidget* next = w.focusWidget();
            ASSERT_TRUE(next && next != first);
            EXPECT_TRUE(framed(w, next));
            EXPECT_EQ(w.statusBar()->currentMessage(), next->statusTip());
            key(w, Qt::Key_Escape);
        }))
        .then(whenActive([](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Budget");
            key(w, Qt::Key_Escape);
        }));
    runAndQuit(driver);
    EXPECT_EQ(messages_.take(), std::vector<std::string>{});
}

// Alt and a letter that is no hot key of the registration form types nothing
// and does nothing, in an empty field as in a filled one; its own hot key
// still works.
TEST_F(KeyboardEntry, AnAltLetterThatIsNoHotKeyTypesNothing) {
    auto text = [](QtSystemWindow& w) {
        auto* edit = qobject_cast<QLineEdit*>(w.focusWidget());
        return edit ? edit->text().toStdString() : std::string("<no field>");
    };
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_R); }))
        .then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_Insert); }))
        .then(whenActive([&](QtSystemWindow& w) {
            EXPECT_EQ(focusOf(w), "REG_ANNO");
            const std::string proposed = text(w);  // the year, selected
            key(w, Qt::Key_O, Qt::AltModifier);
            EXPECT_EQ(text(w), proposed);
            typeText(w, "2025");
            key(w, Qt::Key_A, Qt::AltModifier);
            key(w, Qt::Key_O, Qt::AltModifier);
            EXPECT_EQ(text(w), "2025");
            EXPECT_EQ(focusOf(w), "REG_ANNO");
            key(w, Qt::Key_B, Qt::AltModifier);  // "A^bort"
        }))
        .then(whenActive([](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Registrazioni");
            key(w, Qt::Key_Escape);
        }));
    runAndQuit(driver);
    EXPECT_EQ(messages_.take(), std::vector<std::string>{});
}

// A person types on while the program works on the key before: what is typed
// after Enter lands in the next field, not in the field being left, and the
// Tab after it leaves that field in turn.
TEST_F(KeyboardEntry, KeysTypedAheadLandInTheNextField) {
    Driver driver(*screen_);
    driver.then(whenActive([](QtSystemWindow& w) { menuKeys(w, Qt::Key_G, Qt::Key_R); }))
        .then(whenActive([](QtSystemWindow& w) { key(w, Qt::Key_Insert); }))
        .then(whenActive([](QtSystemWindow& w) {
            EXPECT_EQ(focusOf(w), "REG_ANNO");
            // One stroke: the Enter ends the wait, the rest comes before the
            // program has moved the cursor.
            typeText(w, "2026");
            key(w, Qt::Key_Return);
            typeText(w, "15");
            key(w, Qt::Key_Tab);
        }))
        .then([](QtSystemWindow& w) {
            if (!w.isActiveWindow() || focusOf(w) != "REG_DATA") return false;
            auto* anno = qobject_cast<QLineEdit*>(w.control("REG_ANNO"));
            auto* numero = qobject_cast<QLineEdit*>(w.control("REG_NUMERO"));
            EXPECT_EQ(anno ? anno->text().toStdString() : "", "2026");
            EXPECT_EQ(numero ? numero->text().toStdString() : "", "00015");
            key(w, Qt::Key_Escape);
            return true;
        })
        .then(whenActive([](QtSystemWindow& w) {
            EXPECT_EQ(title(w), "Registrazioni");
            key(w, Qt::Key_Escape);
        }));
    runAndQuit(driver);
}

}  // namespace
