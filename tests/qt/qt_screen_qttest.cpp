// The Qt screen under the form runtime: windows built by window modules show
// with their title, menu and controls where their rows and columns say, the
// person's actions come back from TBINK, windows nest, and the clock keeps
// time while a window waits.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "platform/forms/context.h"
#include "platform/forms/event_loop.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/forms/window_module.h"
#include "platform/qt/qt_screen.h"
#include "qt_driver.h"

using namespace corvenzia;
using corvenzia::qt_testing::Driver;

namespace {

// The buttons of both the quit and the About window use this list, so a change here alters what
// the quit and About tests see.
const std::vector<std::string> kButtonColours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"};

// A copy of the quit window's layout: a question and two buttons.
struct QuitCopy final : WindowModule {
    QuitCopy() : WindowModule("Quit") {}
    // Counts presses of OK. The module is a static shared by several tests, so the count carries
    // over and tests compare it with a value read beforehand.
    int okPressed = 0;

    // The third and fourth arguments are height and then width: 318 and 392 give the 392 by 318
    // canvas the test expects.
    WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Fine programma", true);
        addHiddenEntries(w);
        SayControl say;
        say.id = "say0002";
        say.text = "Fine della sessione di lavoro ?";
        // Rows count upwards from the window's bottom edge to the control's bottom edge. The top
        // is therefore window height less row less control height: 318 - 112 - 18 = 188 pixels
        // down.
        say.row = 112;
        say.column = 0;
        say.colours = {"N/G"};
        // Width comes first here, unlike in TBBRWNEW.
        say.size = {253, 18};
        w.W_CONTROL.push_back(say);
        auto button = [&](const char* id, const char* caption, int column, int width,
                          const char* bitmap, ActionBlock action) {
            ButtonControl b;
            b.id = id;
            b.caption = caption;
            b.row = 110;
            b.column = column;
            b.height = 22;
            b.width = width;
            b.colours = kButtonColours;
            // The block is stored in the descriptor and outlives this call, so it captures the
            // module and none of the lambda's by-reference arguments. The module must outlive the
            // window, which the static in quit() ensures.
            b.active = [this] { return textIn(cState, "i"); };
            b.action = std::move(action);
            b.bitmapPlacement = 3;
            b.bitmap = bitmap;
            return b;
        };
        // Both buttons send "esc" and so end the window in the same way; the counter is what lets
        // a test tell OK from Abort.
        w.W_CONTROL.push_back(button("but0003", "OK", 256, 24, "z_ok.bmp", [this] {
            ++okPressed;
            DBACT2KBD("esc");
        }));
        w.W_CONTROL.push_back(
            button("but0004", "Abort", 320, 48, "z_cancel.bmp", [] { DBACT2KBD("esc"); }));
    }
};

QuitCopy& quit() {
    // One instance for the whole run, made at the first call. The tests and the main window's
    // entry "52" share it, and a test can still read its oWin after Exe has returned.
    static QuitCopy m;
    return m;
}

// A small main window: a menu tree with live states, a clock, a level display
// and two pictures, one of which is missing.
struct MainCopy final : WindowModule {
    MainCopy() : WindowModule("Menu") {}
    // Goes up when entry "11" runs, and is not reset between tests.
    int registrations = 0;
    // What entry "12" reports as its state: the tests expect 1 to be usable and 3 to be shown
    // greyed. The menu test leaves it at 1 and so sets it again at its start.
    int budgetState = 3;
    int ticks = 0;

    WindowPtr create() override { return TBBRWNEW(510, 16, 570, 724, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Contabilità Corvenzia", false);
        // This must stay a reference: the entries are added through it to the window's own array.
        auto& m = w.W_MENUARRAY;
        // The second argument places the entry in the tree, one character for each level: "1", "4"
        // and "5" stand on the bar, and "461" lies under "46", which lies under "4". A "^" marks
        // the access letter and reaches Qt as "&", so "Se^rvizio" becomes "Se&rvizio".
        DFMENUADD(
            m, "1", 1, menu_state::usableIn(cState, "iam"), Value(), "^Gestione", "",
            [] { DBMSGERR(DFSTDMSG(1005)); },
            "Elenco delle procedure per la gestione del data-entry.", "0004000001", false);
        DFMENUADD(
            m, "11", 1, menu_state::usableIn(cState, "i"), Value(), "^Registrazioni", "",
            [this] { ++registrations; }, "Gestione data-entry Registrazioni", "0004000108", false);
        // Reads the field through the module whenever the state is asked for, so a test can change
        // the entry while the window is open.
        DFMENUADD(
            m, "12", 1, [this] { return budgetState; }, Value(), "^Budget", "", [] {},
            "Gestione data-entry Budget", "0004000121", false);
        DFMENUADD(
            m, "13", 1, [] { return 2; }, Value(), "^Piano dei Conti", "", [] {}, "", "0004000050",
            false);
        DFMENUADD(
            m, "4", 1, menu_state::usableIn(cState, "iam"), Value(), "Se^rvizio", "", [] {},
            "Operazioni di manutenzione generale del sistema.", "0004000005", false);
        // The fixture reports user level 2, and the menu test expects this entry to be greyed at
        // that level though it can still be found by its key.
        DFMENUADD(
            m, "46", 1, menu_state::usableInLevel1(cState, "iam"), Value(), "Manutenzione database",
            "", [] {}, "", "0004000163", false);
        DFMENUADD(
            m, "461", 1, menu_state::usableIn(cState, "i"), Value(), "db^View", "", [] {}, "",
            "0004000164", false);
        DFMENUADD(
            m, "5", 1, menu_state::usableIn(cState, "iam"), Value(), "^?", "", [] {},
            "Informazioni sul programma", "0004000010", false);
        // Runs a second Exe from inside the main window's own, so the main window's call does not
        // go on until the quit window has closed. The nesting, clock and painting tests all open
        // the quit window this way.
        DFMENUADD(
            m, "52", 1, menu_state::usableIn(cState, "i"), Value(), "^Informazioni", "",
            [] { quit().Exe(); }, "Informazioni", "0004000012", false);
        DFMENUADD(
            m, "53", 1, menu_state::usableIn(cState, "i"), Value(), "^Messaggio", "",
            [] { DBMSGERR("Prova"); }, "", "0004000013", false);
        addHiddenEntries(w);
        w.W_MENUPOS = "1";
        auto display = [](const char* id, int row, int column, int width, ValueBlock value,
                          bool isVolatile) {
            ExpControl e;
            e.id = id;
            e.value = std::move(value);
            e.row = row;
            e.column = column;
            e.height = 18;
            e.width = width;
            e.picture = "@x";
            // The third pair is the one the text is drawn in: yellow letters on green, which the
            // painting test looks for.
            e.colours = {"", "", "GR+/G", "", ""};
            e.isVolatile = isVolatile;
            e.font = "9.Tahoma";
            e.placement = kNoPlacement;
            return e;
        };
        auto image = [](const char* id, int row, int height, const char* file) {
            ExpControl e;
            e.id = id;
            // Copies the pointer and not the characters, so callers must pass text that lasts as
            // long as the window, as the string literals below do.
            e.value = [file] { return Value(file); };
            e.row = row;
            e.column = 10;
            e.height = height;
            e.width = 700;
            e.colours = {"", "", "N/N", "", ""};
            e.imageStyle = 65538;
            return e;
        };
        // Each evaluation moves the clock on, so two in a row never give the same text. The
        // seconds run from 10 to 59 and keep two digits: with ticks at 49 the text ends in 59,
        // with 50 it ends in 10 again.
        w.W_CONTROL.push_back(display(
            "exp0006", 30, 302, 80,
            [this] { return Value("Ore: 10:00:" + std::to_string(10 + ticks++ % 50)); }, true));
        // The date is the one display not marked volatile; its text is constant, so it has nothing
        // to refresh.
        w.W_CONTROL.push_back(display(
            "exp0008", 30, 30, 245, [] { return Value("Giovedì 17 dicembre 2026"); }, false));
        w.W_CONTROL.push_back(display(
            "exp0011", 30, 446, 96,
            [] { return Value("Livello di accesso: " + std::to_string(currentUserLevel())); },
            true));
        w.W_CONTROL.push_back(image("img0005", 240, 236, "LOGO.BMP"));
        w.W_CONTROL.push_back(image("img0007", 110, 114, "LOGO2.BMP"));
    }
};

MainCopy& mainWindow() {
    // Shared by all tests that open the main window, so its counters and budgetState keep their
    // values from one test to the next.
    static MainCopy m;
    return m;
}

// The offscreen platform cannot raise windows or pass on size hints, and says
// so every time; the tests' output keeps every other message.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Matched by its beginning, since the rest of the message differs with the feature that is
    // lacking.
    if (message.startsWith("This plugin does not support")) return;
    // An installed handler replaces Qt's own output, so a message that is to be kept must be
    // written here. The temporary behind qPrintable lives until this call ends.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// An environment is set up once before the first test and torn down after the last, so the filter
// covers the whole run; passing nullptr gives Qt its default handler back.
struct QuietOffscreen : ::testing::Environment {
    void SetUp() override { qInstallMessageHandler(quietOffscreen); }
    void TearDown() override { qInstallMessageHandler(nullptr); }
};
// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const kQuiet =
    ::testing::AddGlobalTestEnvironment(new QuietOffscreen);

// Gives each test a fresh picture folder, screen and action queue. The window modules are statics
// and are not renewed, so what they count or remember carries over.
class QtScreenTest : public ::testing::Test {
  protected:
    // A failed ASSERT here skips the test body but not TearDown, which therefore has to cope with
    // a screen that was never made.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // A logo with a band of colour at the top, to see where it lands.
        QImage logo(700, 236, QImage::Format_RGB32);
        logo.fill(qRgb(255, 255, 255));
        QPainter p(&logo);
        // The band is the top 40 of 236 rows, so a picture that was shifted or turned upside down
        // would show in the painting test.
        p.fillRect(0, 0, 700, 40, QColor(200, 30, 30));
        // Ends painting before the image is saved; the painter would otherwise stay active on it
        // until SetUp returns.
        p.end();
        ASSERT_TRUE(logo.save(QDir(folder_.path()).filePath("logo.bmp"), "BMP"));
        QImage ok(16, 16, QImage::Format_RGB32);
        ok.fill(qRgb(0, 160, 0));
        // The buttons ask for "z_ok.bmp" and the window for "LOGO.BMP", while the files are
        // "Z_OK.BMP" and "logo.bmp", so on a file system that minds case they are found only if
        // the lookup does not. The other pictures the windows name are not written, which
        // exercises the fallback for a missing one.
        ASSERT_TRUE(ok.save(QDir(folder_.path()).filePath("Z_OK.BMP"), "BMP"));

        // The folder must be filled by now if the pictures are to be there for whatever window
        // opens.
        screen_ = std::make_unique<QtScreen>(folder_.path());
        setScreen(screen_.get());
        // Captures the fixture, which is destroyed after each test, so TearDown has to take the
        // source away again.
        setUserLevelSource([this] { return level_; });
        // An action left over from an earlier test, such as an "esc", could otherwise answer this
        // test's first wait.
        clearQueuedActions();
    }
    void TearDown() override {
        // The runtime holds a plain pointer to the screen, so it is cleared before the screen is
        // destroyed at the end.
        setScreen(nullptr);
        setUserLevelSource(nullptr);
        clearQueuedActions();
        screen_.reset();
    }

    static QString caption(QAction* a) { return a ? a->text() : QString("<none>"); }

    // Declared before the screen, so it is destroyed after it; the folder and its pictures are
    // deleted at that point.
    QTemporaryDir folder_;
    std::unique_ptr<QtScreen> screen_;
    int level_ = 2;
};

TEST_F(QtScreenTest, QuitWindowLaysOutFromTheBottomEdgeAndEscClosesIt) {
    // Steps are queued before Exe, because Exe does not return until the window is closed; the
    // driver's timer fires inside that wait.
    Driver driver(*screen_);
    driver.act([&](QtSystemWindow& w) {
        EXPECT_EQ(w.windowTitle().toStdString(), "Fine programma");
        EXPECT_EQ(w.canvas()->size(), QSize(392, 318));
        // No menu bar in a window whose menu is hidden.
        EXPECT_TRUE(!w.menuWidget() || !w.menuWidget()->isVisible());
        QWidget* say = w.control("SAY0002");  // ids match without case
        // A failed ASSERT leaves just this lambda, and act() still counts the step as done. With
        // no Escape sent, the window goes on waiting until the driver's watchdog, 30 seconds after
        // the driver was made, records a failure and closes it.
        ASSERT_TRUE(say);
        EXPECT_EQ(say->geometry().topLeft(), QPoint(0, 318 - 112 - 18));
        EXPECT_EQ(static_cast<QLabel*>(say)->text().toStdString(),
                  "Fine della sessione di lavoro ?");
        auto* ok = qobject_cast<QPushButton*>(w.control("but0003"));
        auto* abort = qobject_cast<QPushButton*>(w.control("but0004"));
        ASSERT_TRUE(ok && abort);
        EXPECT_EQ(ok->geometry(), QRect(256, 318 - 110 - 22, 24, 22));
        EXPECT_EQ(abort->geometry(), QRect(320, 318 - 110 - 22, 48, 22));
        // The bitmap found whatever its case; a missing one leaves the caption.
        EXPECT_FALSE(ok->icon().isNull());
        EXPECT_TRUE(abort->icon().isNull());
        EXPECT_EQ(abort->text().toStdString(), "Abort");
        // In a colour pair the letters come first and the background second: "N/G" is black on
        // green.
        EXPECT_EQ(say->palette().color(QPalette::Window), QColor(0, 128, 0));
        EXPECT_EQ(say->palette().color(QPalette::WindowText), QColor(0, 0, 0));
        Driver::press(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(quit().Exe());
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(ctx().Act, "esc");
    // The module's window object can still be read after Exe, but its handle no longer leads to a
    // window on the screen.
    EXPECT_EQ(screen_->window(quit().oWin->rt.handle), nullptr);
}

TEST_F(QtScreenTest, ButtonsAndCloseBoxComeBackAsActions) {
    Driver driver(*screen_);
    int before = quit().okPressed;
    driver.act(
        [](QtSystemWindow& w) { qobject_cast<QPushButton*>(w.control("but0003"))->click(); });
    EXPECT_TRUE(quit().Exe());
    EXPECT_EQ(quit().okPressed, before + 1);

    // The first driver is still alive and polling, but it has no steps left, so its polls do
    // nothing and the new one alone answers this wait.
    Driver again(*screen_);
    again.act([](QtSystemWindow& w) { w.close(); });  // the frame's close box: as Esc
    EXPECT_TRUE(quit().Exe());
    EXPECT_TRUE(again.finished());
    // Unchanged, so the close box ended the window without running the OK button's action.
    EXPECT_EQ(quit().okPressed, before + 1);

    // Closing the application window asks the window in front to close; the
    // application window itself stays.
    screen_->showApplicationWindow("Contabilità Corvenzia");
    Driver third(*screen_);
    third.act([&](QtSystemWindow& w) {
        EXPECT_EQ(w.parentWidget(), screen_->applicationWindow());
        screen_->applicationWindow()->close();
    });
    EXPECT_TRUE(quit().Exe());
    EXPECT_TRUE(third.finished());
    EXPECT_TRUE(screen_->applicationWindow()->isVisible());
    EXPECT_EQ(screen_->applicationWindow()->windowTitle().toStdString(), "Contabilità Corvenzia");
}

TEST_F(QtScreenTest, MainMenuShowsCaptionsStatesAndRunsTheChosenEntry) {
    Driver driver(*screen_);
    int before = mainWindow().registrations;
    // Set before Exe because the module is shared and this test itself ends with the value at 1.
    mainWindow().budgetState = 3;
    driver
        .act([&](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Contabilità Corvenzia");
            ASSERT_TRUE(w.menuWidget());
            auto* bar = qobject_cast<QMenuBar*>(w.menuWidget());
            ASSERT_TRUE(bar);
            QStringList top;
            // The bar's action list can hold hidden entries too, so those are filtered out before
            // the captions are joined.
            for (QAction* a : bar->actions())
                if (a->isVisible()) top << a->text();
            EXPECT_EQ(top.join('|').toStdString(), "&Gestione|Se&rvizio|&?");
            EXPECT_EQ(caption(w.menuAction("11")).toStdString(), "&Registrazioni");
            EXPECT_EQ(caption(w.menuAction("46")).toStdString(), "Manutenzione database");
            EXPECT_EQ(w.menuAction("1")->statusTip().toStdString(),
                      "Elenco delle procedure per la gestione del data-entry.");
            EXPECT_TRUE(w.menuAction("11")->isEnabled());
            EXPECT_FALSE(w.menuAction("12")->isEnabled());  // 3: shown, greyed
            EXPECT_TRUE(w.menuAction("12")->isVisible());
            EXPECT_FALSE(w.menuAction("13")->isVisible());  // 2: not shown
            EXPECT_FALSE(w.menuAction("46")->isEnabled());  // level 2: not usable
            EXPECT_EQ(w.menuAction("Z1"), nullptr);         // hidden entries never show
            EXPECT_EQ(w.menuAction("Z2"), nullptr);
            EXPECT_TRUE(w.statusBar()->isVisible());
            // The highlighted entry's message goes to the status bar.
            auto* menu = qobject_cast<QMenu*>(w.menuAction("1")->menu());
            ASSERT_TRUE(menu);
            bar->setActiveAction(w.menuAction("1"));  // opens "Gestione" from the bar
            menu->setActiveAction(w.menuAction("11"));
            EXPECT_EQ(w.statusBar()->currentMessage().toStdString(),
                      "Gestione data-entry Registrazioni");
            // Closes the popup opened above before the entry runs, so that it is not left over the
            // window in the next wait.
            menu->hide();
            w.menuAction("11")->trigger();
        })
        .act([&](QtSystemWindow& w) {
            // Checked one wait later, by which time the action of the entry triggered above has
            // run.
            EXPECT_EQ(mainWindow().registrations, before + 1);
            // States are read again at every wait.
            mainWindow().budgetState = 1;
            Driver::press(w, Qt::Key_F5);  // "rep": no entry carries it, nothing runs
        })
        .act([&](QtSystemWindow& w) {
            EXPECT_TRUE(w.menuAction("12")->isEnabled());
            Driver::press(w, Qt::Key_Escape);
        });
    EXPECT_TRUE(mainWindow().Exe());
    EXPECT_TRUE(driver.finished());
}

TEST_F(QtScreenTest, WindowsNestOnTheCallStack) {
    Driver driver(*screen_);
    // Declared outside the steps because the first one sets it and later ones compare with it; it
    // has to live until Exe returns.
    int handleOfMain = 0;
    driver
        .act([&](QtSystemWindow& w) {
            handleOfMain = w.handle();
            // The action opens a window that starts a wait of its own, so the next step receives
            // the quit window and not this one.
            w.menuAction("52")->trigger();  // opens the quit window from an action
        })
        .act([&](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Fine programma");
            EXPECT_NE(w.handle(), handleOfMain);
            // The main window stays open beneath, not waiting.
            ASSERT_TRUE(screen_->window(handleOfMain));
            EXPECT_TRUE(screen_->window(handleOfMain)->isVisible());
            EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
            qobject_cast<QPushButton*>(w.control("but0004"))->click();  // Abort
        })
        .act([&](QtSystemWindow& w) {
            EXPECT_EQ(w.handle(), handleOfMain);  // back in the main window
            EXPECT_EQ(screen_->window(quit().oWin->rt.handle), nullptr);
            Driver::press(w, Qt::Key_Escape);
        });
    EXPECT_TRUE(mainWindow().Exe());
    EXPECT_TRUE(driver.finished());
}

// The clock beneath keeps time while the main window waits, while a window
// opened from it waits and while a message box is up.
TEST_F(QtScreenTest, ClockIsRedrawnWhileAnyWindowOrDialogWaits) {
    installVolatileRefresh(*screen_, 5);
    Driver driver(*screen_);
    // Turns null if the label is destroyed, so a look at the clock then reports no change instead
    // of reading freed memory.
    QPointer<QLabel> clock;
    // Carried from step to step, so each phase asks for a change since the clock was last looked
    // at, not since the window opened.
    QString last;
    // Whether the clock shows another time than when last looked at.
    auto ticked = [&] {
        if (!clock) return false;
        const QString now = clock->text();
        EXPECT_TRUE(now.startsWith("Ore: "));
        // With "Ore: 10:00:12" remembered, the same text gives false; "Ore: 10:00:13" is stored
        // and gives true. A second look before the next redraw is false again.
        if (now == last) return false;
        last = now;
        return true;
    };
    bool messageSeen = false, tickedUnderMessage = false;
    driver
        .then([&](QtSystemWindow& w) {
            clock = qobject_cast<QLabel*>(w.control("exp0006"));
            // ASSERT cannot be used in a lambda that returns bool. Returning true without acting
            // leaves the window waiting, and the watchdog then fails the test.
            if (!clock) return true;
            // The first run just notes the starting text, so the check below finds no change and
            // the step is repeated at the next poll until a redraw comes.
            if (last.isEmpty()) last = clock->text();
            if (!ticked()) return false;    // not redrawn yet: look again
            w.menuAction("52")->trigger();  // the quit window over it
            return true;
        })
        .then([&](QtSystemWindow& w) {
            EXPECT_EQ(w.windowTitle().toStdString(), "Fine programma");
            // The label belongs to the main window beneath, so a change here shows that it is
            // redrawn while another window waits.
            if (!ticked()) return false;
            qobject_cast<QPushButton*>(w.control("but0004"))->click();
            return true;
        })
        .act([&](QtSystemWindow& w) {
            // The driver's steps are handed system windows, while the message box is a
            // ChoiceDialog, so a separate timer looks for it. The window owns the timer and
            // deletes it.
            auto* poll = new QTimer(&w);
            poll->setInterval(5);
            // The timer's pointer is captured by value because it is a local of this step, which
            // may have returned when the timer fires. The rest refers to locals of the test, which
            // live until Exe has returned.
            QObject::connect(poll, &QTimer::timeout, [&, poll] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<ChoiceDialog*>(top);
                    if (!box || !box->isVisible()) continue;
                    messageSeen = true;
                    // Leaves the box open and looks again at the next timeout, so it is closed
                    // only after the clock has changed beneath it.
                    if (!ticked()) return;
                    tickedUnderMessage = true;
                    // Stopped before the box is closed, so that no later timeout acts on it again.
                    poll->stop();
                    box->done(1);
                    return;
                }
            });
            // Must be running before the trigger below, since the box then waits for an answer and
            // this timer is what gives it.
            poll->start();
            w.menuAction("53")->trigger();  // a message box over the main window
        })
        .act([&](QtSystemWindow& w) { Driver::press(w, Qt::Key_Escape); });
    EXPECT_TRUE(mainWindow().Exe());
    EXPECT_TRUE(driver.finished());
    // Kept apart from the next check to tell a box that never appeared from a clock that stood
    // still under it.
    EXPECT_TRUE(messageSeen);
    EXPECT_TRUE(tickedUnderMessage);
}

// Whether any pixel of the area is near the colour (letters are smoothed at
// their edges, so few pixels have it exactly).
bool anyPixel(const QImage& image, const QRect& area, QColor colour) {
    // The bottom and right of a QRect are its last row and column, hence the <= in both loops. The
    // area must lie inside the image.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            // Adds up the differences of the three channels. Against yellow (255, 255, 0), a pixel
            // of (230, 240, 10) differs by 25 + 15 + 10 = 50 and counts; the green background (0,
            // 128, 0) differs by 382 and does not.
            QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60)
                return true;
        }
    return false;
}

// Saves a picture of the window where CORVENZIA_SCREENSHOTS names a folder, to
// look at by eye.
void keepScreenshot(QWidget& w, const QString& name) {
    QString folder = qEnvironmentVariable("CORVENZIA_SCREENSHOTS");
    // Without the variable nothing is written. The folder must already exist, as saving does not
    // create it.
    if (!folder.isEmpty()) w.grab().save(QDir(folder).filePath(name + ".png"));
}

TEST_F(QtScreenTest, PaintedWindowShowsPicturesAndTextsWhereTheirRowsSay) {
    Driver driver(*screen_);
    driver
        .act([&](QtSystemWindow& w) {
            QImage canvas = w.canvas()->grab().toImage();
            // Asserted first because all positions below count in pixels of a 724 by 570 picture;
            // a display scale other than 1 would give another size and make them meaningless.
            ASSERT_EQ(canvas.size(), QSize(724, 570));
            const QColor green(0, 128, 0), red(200, 30, 30), yellow(255, 255, 0);
            EXPECT_EQ(canvas.pixelColor(5, 5), green);  // the window's own colour
            // LOGO.BMP: row 240, height 236, so its top edge is 94 pixels down.
            EXPECT_EQ(canvas.pixelColor(12, 95), red);
            EXPECT_EQ(canvas.pixelColor(12, 92), green);
            // 300 is 206 rows into the logo, well below its 40-row red band, so the pixel is
            // white.
            EXPECT_EQ(canvas.pixelColor(700, 300), QColor(255, 255, 255));
            // LOGO2.BMP is missing: its place stays the window's colour.
            EXPECT_EQ(canvas.pixelColor(20, 400), green);
            // The clock: yellow letters on green, 522 to 540 pixels down.
            EXPECT_TRUE(anyPixel(canvas, QRect(302, 522, 80, 18), yellow));
            // The strip just above the clock must hold no yellow, otherwise the check before it
            // would also pass for letters drawn too high.
            EXPECT_FALSE(anyPixel(canvas, QRect(302, 500, 80, 20), yellow));
            keepScreenshot(w, "main");
            w.menuAction("52")->trigger();
        })
        .act([&](QtSystemWindow& w) {
            QImage canvas = w.canvas()->grab().toImage();
            // The question: black letters, 188 to 206 pixels down.
            EXPECT_TRUE(anyPixel(canvas, QRect(0, 188, 253, 18), QColor(0, 0, 0)));
            EXPECT_FALSE(anyPixel(canvas, QRect(0, 150, 253, 36), QColor(0, 0, 0)));
            keepScreenshot(w, "quit");
            Driver::press(w, Qt::Key_Escape);
        })
        .act([](QtSystemWindow& w) { Driver::press(w, Qt::Key_Escape); });
    EXPECT_TRUE(mainWindow().Exe());
    EXPECT_TRUE(driver.finished());
}

// A form with one edited field and a browse grid, to see typed text and
// moves of the cursor reach the runtime's engines.
struct GridCopy final : WindowModule {
    GridCopy() : WindowModule("Griglia") {}
    // The buffer behind the edited field: its first value is what the edit shows on opening, and
    // onField stores the typed text back into it.
    Value conto = Value("001");
    std::vector<std::string> typed;
    std::vector<int> rows;
    // Zero-based. onRow writes it and the grid block reads it, so a view built after a move keeps
    // the cursor on the chosen row.
    int current = 0;

    WindowPtr create() override { return TBBRWNEW(50, 50, 300, 400, 1); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Piano dei Conti", true);
        addHiddenEntries(w);
        GetControl g;
        g.id = "CONTO";
        g.getSet = bufferBlock(conto);
        g.row = 20;
        g.column = 100;
        g.prompt = "Conto:";
        g.promptRow = 20;
        g.promptColumn = 10;
        // The ten X set the edit's maximum length of 10, and "@!" turns typed letters into
        // capitals.
        g.editPicture = "@! XXXXXXXXXX";
        g.colours = {"N/W*", "", "", ""};
        g.size = {120, 20};
        w.W_CONTROL.push_back(g);
        // The three callbacks capture the module, so it must outlive the window; the test makes it
        // a static.
        w.rt.onField = [this](WindowObject&, const std::string& id, const std::string& text) {
            typed.push_back(id + "=" + text);
            conto = Value(text);
        };
        w.rt.grid = [this](const WindowObject&) {
            BrowseView v;
            v.columns = {{"CONTO", "Conto", 10, "", "", false, {}},
                         {"IMPORTO", "Importo", 12, "", "1.234,00", true, {}}};
            // Cells follow the order of the columns. The total above is given as text and not
            // computed, though it does match: 1000 + 200 + 34 = 1234.
            v.rows = {{"001", "1.000,00"}, {"002", "200,00"}, {"003", "34,00"}};
            v.currentRow = current;
            return v;
        };
        w.rt.onRow = [this](WindowObject&, int row) {
            rows.push_back(row);
            current = row;
        };
    }
};

TEST_F(QtScreenTest, TypedFieldsAndGridMovesReachTheRuntime) {
    static GridCopy form;
    Driver driver(*screen_);
    driver
        .act([&](QtSystemWindow& w) {
            auto* edit = qobject_cast<QLineEdit*>(w.control("conto"));
            ASSERT_TRUE(edit);
            EXPECT_EQ(edit->text().toStdString(), "001");
            EXPECT_EQ(edit->maxLength(), 10);
            EXPECT_EQ(edit->geometry(), QRect(100, 300 - 20 - 20, 120, 20));
            EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(255, 255, 255));
            auto* prompt = w.canvas()->findChild<QLabel*>("CONTO:prompt");
            ASSERT_TRUE(prompt);
            EXPECT_EQ(prompt->text().toStdString(), "Conto:");
            EXPECT_EQ(prompt->geometry().topLeft(), QPoint(10, 260));
            // Driver::press sends its key to the widget that has the focus, so the Del and Return
            // below reach the field only after this.
            edit->setFocus();
            edit->clear();
            for (QChar c : QString("a12")) {
                // The character travels as the event's text, with no key code, so it goes through
                // the edit's own typing path, which setText would not show.
                QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, c);
                QApplication::sendEvent(edit, &key);
            }
            EXPECT_EQ(edit->text().toStdString(), "A12");  // "@!" turns letters to capitals
            // Inside a field, Del deletes rather than give its action code.
            edit->setText("XA12");
            // setText leaves the cursor at the end, where Del has nothing to remove; from position
            // 0 it deletes the "X".
            edit->setCursorPosition(0);
            Driver::press(w, Qt::Key_Delete);
            EXPECT_EQ(edit->text().toStdString(), "A12");
            Driver::press(w, Qt::Key_Return);
        })
        .act([&](QtSystemWindow& w) {
            // One record with the final text: neither the single keystrokes nor the edits made by
            // setText were reported.
            EXPECT_EQ(form.typed, std::vector<std::string>{"CONTO=A12"});
            QTableWidget* grid = w.grid();
            ASSERT_TRUE(grid);
            ASSERT_EQ(grid->rowCount(), 4);  // three rows and the totals
            EXPECT_EQ(grid->item(1, 0)->text().toStdString(), "002");
            EXPECT_EQ(grid->item(3, 1)->text().toStdString(), "1.234,00");
            EXPECT_EQ(grid->currentRow(), 0);
            keepScreenshot(w, "grid");
            grid->setCurrentCell(2, 0);  // the person moves to the third row
        })
        .act([&](QtSystemWindow& w) {
            EXPECT_EQ(form.rows, std::vector<int>{2});
            EXPECT_EQ(w.grid()->currentRow(), 2);
            // This alone reports no move, so Escape is still needed to end the wait; the check
            // after Exe confirms that the row list did not grow.
            w.grid()->setCurrentCell(3, 0);  // the totals are not a row to stand on
            Driver::press(w, Qt::Key_Escape);
        });
    EXPECT_TRUE(form.Exe());
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(form.rows, std::vector<int>{2});
    EXPECT_EQ(form.typed, std::vector<std::string>{"CONTO=A12"});
}

// Part of the About window's layout: two framed blocks with texts inside, a
// line outside, and two buttons, one of them not usable.
struct AboutCopy final : WindowModule {
    AboutCopy() : WindowModule("About") {}
    WindowPtr create() override { return TBBRWNEW(56, 72, 428, 520, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Informazioni", true);
        addHiddenEntries(w);
        auto box = [&](const char* id, int row, int height) {
            BoxControl b;
            b.id = id;
            b.style = 2;
            b.row = row;
            b.column = 14;
            b.height = height;
            b.width = 488;
            b.colours = {"N/G", "B+/RB", "W+/G"};
            w.W_CONTROL.push_back(b);
        };
        auto say = [&](const char* id, const char* text, int row, int column, int width,
                       const char* colour) {
            SayControl t;
            t.id = id;
            t.text = text;
            t.row = row;
            t.column = column;
            t.colours = {colour};
            t.size = {width, 18};
            w.W_CONTROL.push_back(t);
        };
        // The blocks reach from 82 to 170 and from 192 to 302 above the bottom edge. "Recapiti:"
        // at 134 and the text at 266 fall inside and have the blocks' background, RB; the texts at
        // 24 and 310 lie outside and have the window's, G.
        box("box0004", 82, 88);
        box("box0005", 192, 110);
        say("say0026", "Invia messaggi di errore --->", 24, 192, 237, "N/G");
        say("say0014", "Recapiti:", 134, 16, 73, "N/RB");
        say("say0021", "Programma sviluppato da:", 266, 96, 196, "N/RB");
        say("say0003", "Programma sviluppato con Generatore 1.0", 310, 72, 384, "N/G");
        auto button = [&](const char* id, const char* caption, int column, const char* bitmap,
                          bool usable) {
            ButtonControl b;
            b.id = id;
            b.caption = caption;
            b.row = 22;
            b.column = column;
            b.height = 22;
            b.width = 56;
            b.colours = kButtonColours;
            // Copied by value, because the argument is gone by the time the block is asked.
            b.active = [usable] { return usable; };
            b.action = [] { DBACT2KBD("esc"); };
            // Looks at the first character, so the name may be empty, which gives 0, but must not
            // be a null pointer.
            b.bitmapPlacement = bitmap[0] ? 3 : 0;
            b.bitmap = bitmap;
            w.W_CONTROL.push_back(b);
        };
        button("but0009", "^OK", 8, "", true);
        button("but0025", "^E-mail", 432, "EMAIL.BMP", false);
    }
};

TEST_F(QtScreenTest, FramedBlocksLieUnderTheirTexts) {
    static AboutCopy about;
    Driver driver(*screen_);
    driver.act([&](QtSystemWindow& w) {
        QImage canvas = w.canvas()->grab().toImage();
        const QColor magenta(128, 0, 128), green(0, 128, 0);
        // box0004: row 82, height 88, so 258 to 346 down; filled by its second colour.
        EXPECT_EQ(canvas.pixelColor(400, 300), magenta);
        EXPECT_EQ(canvas.pixelColor(400, 255), green);
        EXPECT_EQ(canvas.pixelColor(400, 258), QColor(0, 0, 0));        // the dark upper edge
        // The last of the block's 88 rows: 258 + 87 = 345.
        EXPECT_EQ(canvas.pixelColor(400, 345), QColor(255, 255, 255));  // the light lower edge
        // "Recapiti:" lies on the block, black on magenta.
        QWidget* recapiti = w.control("say0014");
        ASSERT_TRUE(recapiti);
        EXPECT_EQ(recapiti->geometry().topLeft(), QPoint(16, 428 - 134 - 18));
        EXPECT_TRUE(anyPixel(canvas, recapiti->geometry(), QColor(0, 0, 0)));
        EXPECT_TRUE(recapiti->isVisible());
        auto* ok = qobject_cast<QPushButton*>(w.control("but0009"));
        auto* mail = qobject_cast<QPushButton*>(w.control("but0025"));
        ASSERT_TRUE(ok && mail);
        EXPECT_EQ(ok->text().toStdString(), "&OK");
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_FALSE(mail->isEnabled());  // not usable: shown greyed
        // ... in the style's grey, not in the window's colours.
        EXPECT_NE(mail->palette().color(QPalette::Disabled, QPalette::ButtonText),
                  ok->palette().color(QPalette::Active, QPalette::ButtonText));
        EXPECT_EQ(mail->text().toStdString(), "&E-mail");  // no bitmap: the caption
        keepScreenshot(w, "about");
        // OK sends "esc", so this click is what closes the window and lets Exe return.
        ok->click();
    });
    EXPECT_TRUE(about.Exe());
    EXPECT_TRUE(driver.finished());
}

// A window of two pages: each page is a canvas of the window's size, and a
// control lies on the page its descriptor names.
struct PagesCopy final : WindowModule {
    PagesCopy() : WindowModule("Pagine") {}
    WindowPtr create() override { return TBBRWNEW(10, 10, 200, 300, 2); }
    void build(WindowObject& w) override {
        setPlainMembers(w, "Budget", true);
        // One label added here makes two pages: the test finds canvases 1 and 2 and none for 3.
        w.W_PAGELABELS.push_back("Pagina n°2");
        addHiddenEntries(w);
        for (int page : {1, 2}) {
            SayControl t;
            t.id = "say000" + std::to_string(page);
            t.text = "Pagina " + std::to_string(page);
            t.row = 10;
            t.column = 10;
            // Both texts have the same row and column, so the page number alone decides which
            // canvas each one lies on.
            t.page = page;
            t.size = {100, 18};
            w.W_CONTROL.push_back(t);
        }
    }
};

TEST_F(QtScreenTest, ControlsLieOnTheirPages) {
    static PagesCopy pages;
    Driver driver(*screen_);
    driver.act([&](QtSystemWindow& w) {
        ASSERT_TRUE(w.canvas(1) && w.canvas(2));
        EXPECT_EQ(w.canvas(3), nullptr);
        EXPECT_EQ(w.canvas(2)->size(), QSize(300, 200));
        EXPECT_EQ(w.control("say0001")->parentWidget(), w.canvas(1));
        EXPECT_EQ(w.control("say0002")->parentWidget(), w.canvas(2));
        // Geometry is relative to the parent, so the position counts from the top of page 2's own
        // canvas: 200 - 10 - 18 = 172 down.
        EXPECT_EQ(w.control("say0002")->geometry().topLeft(), QPoint(10, 200 - 10 - 18));
        Driver::press(w, Qt::Key_Escape);
    });
    EXPECT_TRUE(pages.Exe());
    EXPECT_TRUE(driver.finished());
}

}  // namespace
