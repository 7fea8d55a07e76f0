// The Qt screen as a scenario's screen ("--screen qt"): the program runs on
// the real widgets of QtScreen, and each step is done as a person does it,
// with key events sent to the focused widget and mouse clicks:
//
//   type FIELD "v"  the cursor is brought to the field (Tab or Shift+Tab when
//                   it is the next or the previous field, else a click on it),
//                   the keys are typed (over the text already there, selected
//                   with Ctrl+A), and the field is left with Enter, unless the
//                   next step acts in the window itself (action, press,
//                   choose, hotkeys, close): then that step's key or click
//                   must hand the text over, as it does for a person
//   action CODE     the key that gives the code (Esc, F10, Ins, F2 ...)
//   choose ID       Alt and the heading's hot key, then the entry's hot key
//                   (arrows and Enter where it has none or shares it)
//   hotkeys LETTERS Alt and the first letter, then the others
//   press BUTTON    a click on the button
//   move ROW        a click on the grid row (on an empty grid, into the grid)
//   close           the window's close box
//   key NAME        Tab, Shift+Tab or Enter, to the focused widget
//   answer, pick, print, login, first-user, password   the dialog's keys
//
// Message boxes are read and closed with Enter. What the expectations read
// is read off the widgets (see top()). Nothing here throws inside Qt's event
// handling: a failure is kept, the wait is ended, and the failure is thrown
// again where the program called the screen.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <deque>

#include "platform/forms/menu.h"
#include "platform/print/page_model.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_print_port.h"
#include "platform/qt/qt_screen.h"
#include "tests/scenarios/runner/scenario.h"

namespace corvenzia::scenario {
namespace {

using Kind = ScriptedInput::Kind;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// "&Sì" -> 'S'; 0 when the caption has no hot key.
QChar mnemonicOf(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

// A Qt caption back in the system's form: "O&K" -> "O^K", "&&" -> "&".
std::string systemCaption(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            out += text[i + 1] == '&' ? QString("&") : QString("^") + text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out.toStdString();
}

QString squeezed(const QString& s) { return QString(s).remove(' ').toUpper(); }

// The widget that takes the keys typed in `window`.
QWidget* focusIn(QWidget* window) {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    QWidget* f = QApplication::focusWidget();
    if (f && f->window() == window) return f;
    f = window->focusWidget();
    return f ? f : window;
}

void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(focusIn(window), k, m);
}

void typeText(QWidget* window, const QString& text) {
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, focusIn(window), Qt::Key(ch.toUpper().unicode()),
                            QString(ch), Qt::NoModifier);
}

// Typed over what the line holds, as a person selects the old text first.
void typeOver(QWidget* window, QLineEdit* edit, const QString& text) {
    const bool filled = !edit->text().trimmed().isEmpty();
    if (filled && edit->selectedText() != edit->text()) key(window, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        if (filled) key(window, Qt::Key_Backspace);
        return;
    }
    typeText(window, text);
}

class QtStage;

// The print port the program gets: the dialog is driven by the stage, the
// pages go to the Qt screen's own output and are kept as text.
class TeePort : public PrintDialogPort {
  public:
    explicit TeePort(QtStage& s) : s_(s) {}
    bool choose(PrintConfig& job, const PrintDialogRequest& request) override;
    bool deliver(const PageModel& pages, const PrintConfig& job, std::string& error) override;

  private:
    QtStage& s_;
};

class QtStage final : public QtScreen, public ScenarioScreen {
  public:
    explicit QtStage(const Setup& setup)
        : QtScreen(QString::fromStdString(setup.folder.string())), folder_(setup.folder) {
        watchdog_.setSingleShot(true);
        watchdog_.setInterval(20000);
        QObject::connect(&watchdog_, &QTimer::timeout, this, [this] {
            fail(DriveFailure(currentLabel_ + "\n  the program still waits after this step: it "
                                              "did nothing the program noticed"));
        });
    }

    // --- ScenarioScreen ---------------------------------------------------------
    Screen& port() override { return *this; }
    void queue(ScriptedInput input) override { inputs_.push_back(std::move(input)); }
    void then(std::function<void()> hook, std::string label) override {
        ScriptedInput in;
        in.kind = Kind::Hook;
        in.hook = std::move(hook);
        in.label = std::move(label);
        inputs_.push_back(std::move(in));
    }
    void setStandingLogin(std::optional<Credentials> c) override { standingLogin_ = std::move(c); }
    void runPendingHooks() override {
        while (!inputs_.empty() && inputs_.front().kind == Kind::Hook) {
            ScriptedInput h = std::move(inputs_.front());
            inputs_.pop_front();
            currentLabel_ = h.label;
            if (h.hook) h.hook();
        }
    }
    const ScriptedInput* next() const override {
        return inputs_.empty() ? nullptr : &inputs_.front();
    }
    const std::string& currentLabel() const override { return currentLabel_; }
    const WindowView* top() override;
    const std::vector<ScreenEvent>& events() const override { return events_; }
    const std::vector<std::string>& printedJobs() const override { return printed_; }
    std::vector<std::string> lastPrintedPages() const override {
        std::vector<std::string> pages;
        for (const auto& page : lastPages_.pages) {
            std::string text;
            for (const auto& l : renderPageText(page, lastPages_.rowsPerPage, lastPages_.columns()))
                text += l + "\n";
            pages.push_back(std::move(text));
        }
        return pages;
    }

    // --- Screen -------------------------------------------------------------------
    void openWindow(const WindowView& view) override;
    void closeWindow(int handle) override;
    UserAction waitAction(int handle) override;
    void showMessage(MessageKind kind, const std::vector<std::string>& lines) override;
    bool askYesNo(const std::vector<std::string>& lines, bool defaultYes) override;
    int askChoice(const std::vector<std::string>& lines,
                  const std::vector<std::string>& buttons) override;
    std::optional<std::string> askText(const std::string& prompt, const std::string& initial,
                                       const std::string& picture) override;
    std::optional<int> pickFromList(const PickList& list) override;
    std::optional<Credentials> askLogin(const std::string& error) override;
    std::optional<Credentials> askFirstUser(const std::string& error) override;
    std::optional<PasswordChange> askPasswordChange(const std::string& user,
                                                    const std::string& error) override;
    PrintDialogPort& printDialog() override { return tee_; }
    // Recorded, never handed to the desktop's mail program.
    bool composeMail(const std::string& recipients, const std::string& subject,
                     const std::string& body,
                     const std::vector<std::string>& attachments) override {
        events_.push_back(mailEvent(recipients, subject, body, attachments));
        return true;
    }

  private:
    friend class TeePort;

    QtSystemWindow* topWindow() const {
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
            if (QtSystemWindow* w = window(*it)) return w;
        return nullptr;
    }
    std::string titleOf(int handle) const {
        QtSystemWindow* w = window(handle);
        return w ? "\"" + w->windowTitle().toStdString() + "\"" : "a window";
    }

    // Keeps the first failure and ends what waits, so that the program's call
    // to the screen returns and throws it.
    // Keys go where the person looks: to the active window. The platform
    // activates a window shown a moment later; after a while of waiting the
    // runner asks for it again, as a window manager would give it.
    bool isActive(QWidget* w) {
        if (QApplication::activeWindow() == w) {
            activationTries_ = 0;
            return true;
        }
        if (++activationTries_ % 50 == 0) w->activateWindow();
        if (activationTries_ > 1000) {
            activationTries_ = 0;
            throw DriveFailure(currentLabel_ + "\n  the window \"" +
                               w->windowTitle().toStdString() +
                               "\" never becomes the active window");
        }
        return false;
    }

    template <class E>
    void fail(const E& e) {
        if (!failure_) failure_ = std::make_exception_ptr(e);
        endWait();
    }
    void failNow() {
        if (!failure_) failure_ = std::current_exception();
        endWait();
    }
    void endWait() {
        watchdog_.stop();
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            d->reject();
            return;
        }
        if (waiting_ && !acted_)
            if (QtSystemWindow* w = window(waitHandle_))
                if (w->onAction) w->onAction(UserAction::close());
    }
    void rethrow() {
        watchdog_.stop();
        if (failure_) {
            auto f = failure_;
            failure_ = nullptr;
            std::rethrow_exception(f);
        }
    }
    // Runs `f` from the event loop, once the wait or dialog of this moment is up.
    void later(std::function<void()> f) {
        const int moment = moment_;
        QTimer::singleShot(activationTries_ ? 2 : 0, this, [this, moment, f = std::move(f)] {
            if (moment != moment_ || failure_) return;
            try {
                f();
            } catch (...) {
                failNow();
            }
        });
    }
    ScriptedInput take(Kind kind, const std::string& asked) {
        runPendingHooks();
        if (inputs_.empty())
            throw ScriptExhausted("the script is over while the program waits for " + asked);
        if (inputs_.front().kind != kind) throw ScriptMismatch(asked, inputs_.front());
        ScriptedInput in = std::move(inputs_.front());
        inputs_.pop_front();
        currentLabel_ = in.label;
        return in;
    }
    std::optional<ScriptedInput> takeIf(Kind kind) {
        runPendingHooks();
        if (inputs_.empty() || inputs_.front().kind != kind) return std::nullopt;
        return take(kind, {});
    }

    // Runs `ask` (the Qt screen's modal dialog) while `drive` answers the
    // dialog of type D once it shows.
    template <class D, class R>
    R withDialog(std::function<R()> ask, std::function<void(D&)> drive);

    void driveWindow();
    void settle(int ticks);
    static constexpr int kSettleTicks = 50;  // of 10 ms
    bool doWindowInput(QtSystemWindow& w, ScriptedInput& in);
    bool doType(QtSystemWindow& w, const std::string& id, const std::string& text);
    void doChoose(QtSystemWindow& w, const std::string& id, const ScriptedInput& in);
    void doHotKeys(QtSystemWindow& w, const std::string& letters);
    bool leavesItself(std::size_t after) const;
    void record(ScreenEvent e) { events_.push_back(std::move(e)); }
    void pressButtonByKey(QDialog& d, QPushButton* b);

    std::filesystem::path folder_;
    std::deque<ScriptedInput> inputs_;
    std::vector<ScreenEvent> events_;
    std::vector<std::string> printed_;
    PageModel lastPages_;
    std::vector<int> stack_;  // handles, bottom to top
    WindowView shown_;
    std::optional<Credentials> standingLogin_;
    std::string currentLabel_;
    std::exception_ptr failure_;
    QTimer watchdog_;
    TeePort tee_{*this};
    int moment_ = 0;  // one per wait or dialog
    bool waiting_ = false;
    int waitHandle_ = 0;
    bool acted_ = false;
    // The type step in progress: how the cursor was moved towards its field.
    bool tabbed_ = false;
    bool clicked_ = false;
    int pdfJobs_ = 0;
    int activationTries_ = 0;
};

// --- reading what is shown ---------------------------------------------------------

const WindowView* QtStage::top() {
    QtSystemWindow* w = topWindow();
    if (!w) return nullptr;
    // The window's own snapshot gives the structure (ids, kinds, which columns
    // are totalled); every text and state comes from the widgets.
    WindowView v = w->view();
    v.title = w->windowTitle().toStdString();
    for (auto& c : v.controls) {
        QWidget* x = w->control(c.id);
        if (!x) continue;
        c.active = x->isEnabled();
        if (auto* label = qobject_cast<QLabel*>(x)) {
            if (label->pixmap().isNull()) c.text = label->text().toStdString();
        } else if (auto* edit = qobject_cast<QLineEdit*>(x)) {
            c.text = edit->text().toStdString();
        } else if (auto* button = qobject_cast<QPushButton*>(x)) {
            if (!button->text().isEmpty()) c.text = systemCaption(button->text());
        }
    }
    // Entries the menu bar never shows (the hidden "Z" entries, reached only
    // by their keys) keep the state the window gave them.
    for (auto& m : v.menu)
        if (QAction* a = w->menuAction(m.id))
            m.state = !a->isVisible()  ? MenuState::Hidden
                      : a->isEnabled() ? MenuState::Usable
                                       : MenuState::Disabled;
    if (v.grid && w->grid()) {
        QTableWidget* g = w->grid();
        BrowseView& b = *v.grid;
        const bool footer = std::any_of(b.columns.begin(), b.columns.end(), [](const auto& c) {
            return c.totalled || !c.footer.empty();
        });
        const int rows = std::max(0, g->rowCount() - (footer ? 1 : 0));
        auto cell = [g](int r, int c) {
            QTableWidgetItem* item = g->item(r, c);
            return item ? item->text().toStdString() : std::string();
        };
        b.rows.assign(rows, {});
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < g->columnCount(); ++c) b.rows[r].push_back(cell(r, c));
        for (int c = 0; c < static_cast<int>(b.columns.size()) && c < g->columnCount(); ++c) {
            if (QTableWidgetItem* h = g->horizontalHeaderItem(c))
                b.columns[c].header = h->text().toStdString();
            if (footer && b.columns[c].totalled) b.columns[c].total = cell(rows, c);
        }
        b.currentRow = g->currentRow() < rows ? g->currentRow() : -1;
    }
    v.focus.clear();
    if (QWidget* f = w->focusWidget())
        if (qobject_cast<QLineEdit*>(f) && w->control(f->objectName().toStdString()) == f)
            v.focus = f->objectName().toStdString();
    shown_ = std::move(v);
    return &shown_;
}

// --- windows -------------------------------------------------------------------------

void QtStage::openWindow(const WindowView& view) {
    const bool fresh = !window(view.handle);
    QtScreen::openWindow(view);
    if (!fresh) return;
    stack_.push_back(view.handle);
    if (QtSystemWindow* w = window(view.handle)) {
        // Tells whether something the person did reached the program.
        auto report = w->onAction;
        w->onAction = [this, handle = view.handle, report](const UserAction& a) {
            if (waiting_ && handle == waitHandle_) acted_ = true;
            if (report) report(a);
        };
    }
}

void QtStage::closeWindow(int handle) {
    QtScreen::closeWindow(handle);
    stack_.erase(std::remove(stack_.begin(), stack_.end(), handle), stack_.end());
}

UserAction QtStage::waitAction(int handle) {
    runPendingHooks();
    const std::string asked = "a user action in " + titleOf(handle);
    if (inputs_.empty())
        throw ScriptExhausted("the script is over while the program waits for " + asked);
    const Kind k = inputs_.front().kind;
    if (k != Kind::Action && k != Kind::ChooseCaption) throw ScriptMismatch(asked, inputs_.front());
    ++moment_;
    waiting_ = true;
    waitHandle_ = handle;
    acted_ = false;
    watchdog_.start();
    later([this] { driveWindow(); });
    UserAction a = QtScreen::waitAction(handle);
    waiting_ = false;
    rethrow();
    return a;
}

// Does the window inputs at the front of the queue until one reaches the
// program (which ends the wait).
void QtStage::driveWindow() {
    QtSystemWindow* w = window(waitHandle_);
    if (!w) throw DriveFailure(currentLabel_ + "\n  the window that waits is not shown");
    if (!isActive(w)) return later([this] { driveWindow(); });
    runPendingHooks();
    const std::string asked = "a user action in " + titleOf(waitHandle_);
    if (inputs_.empty())
        throw ScriptExhausted("the script is over while the program waits for " + asked);
    ScriptedInput& in = inputs_.front();
    if (in.kind != Kind::Action && in.kind != Kind::ChooseCaption) throw ScriptMismatch(asked, in);
    currentLabel_ = in.label;
    // CORVENZIA_SCENARIO_TRACE=1: each input as it is done, and where the keys go.
    if (qEnvironmentVariableIsSet("CORVENZIA_SCENARIO_TRACE"))
        qDebug().noquote() << in.label.c_str() << "| focus:" << QApplication::focusWidget();
    if (doWindowInput(*w, in)) {
        inputs_.pop_front();
        tabbed_ = clicked_ = false;
    }
    settle(kSettleTicks);
}

// Nothing may have reached the program yet: a key Qt handled alone, a typed
// text not yet handed over, or a hot key whose button clicks itself a moment
// later. After a short while without an action the next input follows in the
// same wait.
void QtStage::settle(int ticks) {
    if (acted_) return;
    if (ticks == 0) return later([this] { driveWindow(); });
    const int moment = moment_;
    QTimer::singleShot(10, this, [this, moment, ticks] {
        if (moment == moment_ && !failure_) settle(ticks - 1);
    });
}

// True when the input is done; false when it needs another turn.
bool QtStage::doWindowInput(QtSystemWindow& w, ScriptedInput& in) {
    if (in.kind == Kind::ChooseCaption) {
        for (const auto& m : w.view().menu)
            if (lower(plainCaption(m.caption)) == lower(in.caption)) {
                doChoose(w, m.id, in);
                return true;
            }
        throw ScriptMismatch("a choice among the menu entries of " + titleOf(w.handle()) +
                                 " (it has no \"" + in.caption + "\")",
                             in);
    }
    const UserAction& a = in.action;
    switch (a.kind) {
        case UserAction::Kind::Menu:
            doChoose(w, a.id, in);
            return true;
        case UserAction::Kind::HotKeys:
            doHotKeys(w, a.text);
            return true;
        case UserAction::Kind::Field:
            return doType(w, a.id, a.text);
        case UserAction::Kind::Button: {
            auto* b = qobject_cast<QPushButton*>(w.control(a.id));
            if (!b)
                throw ScriptMismatch(
                    "a button of " + titleOf(w.handle()) + " (it has no \"" + a.id + "\")", in);
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
        case UserAction::Kind::Row: {
            QTableWidget* g = w.grid();
            const int rows = w.view().grid ? static_cast<int>(w.view().grid->rows.size()) : 0;
            // On an empty grid a person clicks into it: the program reads the
            // rows again, as it does for a click on the row already current.
            if (g && rows == 0 && a.row == 0) {
                QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
                return true;
            }
            if (!g || a.row < 0 || a.row >= rows)
                throw DriveFailure(in.label + "\n  the window has no grid row " +
                                   std::to_string(a.row));
            QTableWidgetItem* item = g->item(a.row, 0);
            if (!item) throw DriveFailure(in.label + "\n  the grid row is empty");
            g->scrollToItem(item);
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier,
                              g->visualItemRect(item).center());
            return true;
        }
        case UserAction::Kind::Close:
            w.close();
            return true;
        case UserAction::Kind::Action: {
            if (a.code.rfind("key ", 0) == 0) {
                const std::string name = a.code.substr(4);
                if (name.rfind("Alt+", 0) == 0)
                    key(&w, Qt::Key(QChar(name[4]).toUpper().unicode()), Qt::AltModifier);
                else if (name == "Tab")
                    key(&w, Qt::Key_Tab);
                else if (name == "Shift+Tab")
                    key(&w, Qt::Key_Backtab, Qt::ShiftModifier);
                else
                    key(&w, Qt::Key_Return);
                return true;
            }
            for (const auto& b : keyBindings())
                if (a.code == b.code) {
                    key(&w, Qt::Key(b.key), b.modifiers);
                    return true;
                }
            throw DriveFailure(in.label + "\n  no key gives the action code " + a.code);
        }
    }
    return true;
}

// Whether the step after the front one (skipping nothing) is one the person
// does in the window itself, whose key or click hands a typed text over.
bool QtStage::leavesItself(std::size_t after) const {
    if (after >= inputs_.size()) return false;
    const ScriptedInput& n = inputs_[after];
    if (n.kind == Kind::ChooseCaption) return true;
    if (n.kind != Kind::Action) return false;
    switch (n.action.kind) {
        case UserAction::Kind::Action:
            return n.action.code.rfind("key ", 0) != 0 || n.action.code.rfind("key Alt+", 0) == 0;
        case UserAction::Kind::Menu:
        case UserAction::Kind::HotKeys:
        case UserAction::Kind::Button:
        case UserAction::Kind::Close:
            return true;
        default:
            return false;
    }
}

bool QtStage::doType(QtSystemWindow& w, const std::string& id, const std::string& text) {
    auto* edit = qobject_cast<QLineEdit*>(w.control(id));
    if (!edit)
        throw ScriptMismatch("a field of " + titleOf(w.handle()) + " (it has no \"" + id + "\")",
                             inputs_.front());
    QWidget* focus = w.focusWidget();
    if (focus != edit) {
        if (clicked_)
            return true;  // the program keeps the cursor out of the field: nothing to type
        // The fields in their order, as the person moves through them.
        std::vector<QLineEdit*> fields;
        for (const auto& c : w.view().controls)
            if (c.kind == ControlKind::Field)
                if (auto* e = qobject_cast<QLineEdit*>(w.control(c.id)); e && e->isEnabled())
                    fields.push_back(e);
        auto at = [&](QWidget* x) {
            return static_cast<int>(std::find(fields.begin(), fields.end(), x) - fields.begin());
        };
        const int from = at(focus), to = at(edit), n = static_cast<int>(fields.size());
        if (!tabbed_ && from < n && to == from + 1) {
            tabbed_ = true;
            key(&w, Qt::Key_Tab);
        } else if (!tabbed_ && from < n && to == from - 1) {
            tabbed_ = true;
            key(&w, Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            clicked_ = true;
            QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
        }
        return false;
    }
    const QString typed = QString::fromStdString(text);
    typeOver(&w, edit, typed);
    if (squeezed(edit->text()) != squeezed(typed))
        throw DriveFailure(currentLabel_ + "\n  typed \"" + text + "\" into " + id +
                           ", which shows \"" + edit->text().toStdString() + "\"");
    // The input is at the front; unlabelled hooks are the runner's own, not
    // expectations of the scenario.
    std::size_t after = 1;
    while (after < inputs_.size() && inputs_[after].kind == Kind::Hook &&
           inputs_[after].label.empty())
        ++after;
    if (!leavesItself(after)) key(&w, Qt::Key_Return);
    return true;
}

void QtStage::doChoose(QtSystemWindow& w, const std::string& id, const ScriptedInput& in) {
    QAction* target = w.menuAction(id);
    QMenuBar* bar = w.menuWidget() ? qobject_cast<QMenuBar*>(w.menuWidget()) : nullptr;
    if (!target || !bar || !bar->isVisible())
        throw DriveFailure(in.label + "\n  the menu of " + titleOf(w.handle()) +
                           " shows no entry " + id);
    // A greyed or hidden entry (or heading above it) cannot be chosen: the
    // person sees it and nothing happens.
    for (std::size_t n = 1; n <= id.size(); ++n)
        if (QAction* a = w.menuAction(id.substr(0, n)); a && (!a->isVisible() || !a->isEnabled()))
            return;
    // The headings from the bar down to the entry.
    std::vector<QAction*> path;
    for (std::size_t n = 1; n <= id.size(); ++n)
        if (QAction* a = w.menuAction(id.substr(0, n))) path.push_back(a);
    const QList<QAction*> barActions = bar->actions();
    for (std::size_t i = 0; i < path.size(); ++i) {
        QAction* a = path[i];
        const QList<QAction*> among = i == 0 ? barActions : path[i - 1]->menu()->actions();
        const QChar hot = mnemonicOf(a->text());
        const bool unique =
            !hot.isNull() && std::count_if(among.begin(), among.end(), [&](QAction* x) {
                                 return x->isVisible() && mnemonicOf(x->text()) == hot;
                             }) == 1;
        if (i == 0) {
            if (unique) {
                key(&w, Qt::Key(hot.unicode()), Qt::AltModifier);
                continue;
            }
            // A heading without a hot key: the entry's own key when it has
            // one (as its menu shows it), else a click on the heading.
            for (const auto& m : w.view().menu)
                if (m.id == id && !m.actionCode.empty())
                    for (const auto& b : keyBindings())
                        if (m.actionCode == b.code) return key(&w, Qt::Key(b.key), b.modifiers);
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(a).center());
            if (!a->menu()) return;
            continue;
        }
        QMenu* open = path[i - 1]->menu();
        if (!open || !open->isVisible())
            throw DriveFailure(in.label + "\n  the menu \"" + path[i - 1]->text().toStdString() +
                               "\" did not open");
        if (unique) {
            QTest::keyClick(open, Qt::Key(hot.unicode()));
            continue;
        }
        // Arrows to the entry, then Enter.
        for (int guard = 0; open->activeAction() != a && guard <= among.size(); ++guard)
            QTest::keyClick(open, Qt::Key_Down);
        if (open->activeAction() != a)
            throw DriveFailure(in.label + "\n  the arrows do not reach \"" +
                               a->text().toStdString() + "\"");
        QTest::keyClick(open, Qt::Key_Return);
    }
    // A heading opens its menu and is not chosen itself: the person sees the
    // entries and closes the menu again.
    if (QMenu* opened = target->menu(); opened && opened->isVisible())
        QTest::keyClick(opened, Qt::Key_Escape);
}

void QtStage::doHotKeys(QtSystemWindow& w, const std::string& letters) {
    for (std::size_t i = 0; i < letters.size(); ++i) {
        const Qt::Key k = Qt::Key(QChar(letters[i]).toUpper().unicode());
        if (i == 0)
            key(&w, k, Qt::AltModifier);
        else
            key(&w, k);
    }
}

// --- dialogs -------------------------------------------------------------------------

template <class D, class R>
R QtStage::withDialog(std::function<R()> ask, std::function<void(D&)> drive) {
    ++moment_;
    watchdog_.start();
    // Looks for the dialog every few milliseconds until it is up and active,
    // then answers it once.
    QTimer look;
    look.setInterval(2);
    int tries = 0;
    QObject::connect(&look, &QTimer::timeout, this, [&] {
        if (failure_) return look.stop();
        try {
            auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || !isActive(d)) {
                if (++tries > 3000)
                    throw DriveFailure(currentLabel_ + "\n  the dialog did not show");
                return;
            }
            look.stop();
            drive(*d);
        } catch (...) {
            look.stop();
            failNow();
        }
    });
    look.start();
    R r = ask();
    look.stop();
    ++moment_;
    rethrow();
    return r;
}

void QtStage::pressButtonByKey(QDialog& d, QPushButton* b) {
    const QChar hot = mnemonicOf(b->text());
    if (hot.isNull())
        QTest::mouseClick(b, Qt::LeftButton);
    else
        key(&d, Qt::Key(hot.unicode()), Qt::AltModifier);
}

void QtStage::showMessage(MessageKind kind, const std::vector<std::string>& lines) {
    withDialog<ChoiceDialog, int>(
        [&] {
            QtScreen::showMessage(kind, lines);
            return 0;
        },
        [this, kind](ChoiceDialog& d) {
            auto* text = d.findChild<QLabel*>("text");
            ScreenEvent e;
            e.kind = ScreenEvent::Kind::Message;
            e.messageKind = kind;
            if (text)
                for (const QString& l : text->text().split('\n'))
                    e.lines.push_back(l.toStdString());
            record(std::move(e));
            key(&d, Qt::Key_Return);
        });
}

bool QtStage::askYesNo(const std::vector<std::string>& lines, bool defaultYes) {
    ScriptedInput in = take(Kind::YesNo, "an answer to \"" + joinLines(lines) + "\"");
    return withDialog<ChoiceDialog, bool>(
        [&] { return QtScreen::askYesNo(lines, defaultYes); },
        [this, yes = in.yes](ChoiceDialog& d) {
            auto* b = d.findChild<QPushButton*>(yes ? "button1" : "button2");
            if (!b) throw DriveFailure(currentLabel_ + "\n  the question has no such button");
            pressButtonByKey(d, b);
        });
}

int QtStage::askChoice(const std::vector<std::string>& lines,
                       const std::vector<std::string>& buttons) {
    ScriptedInput in = take(Kind::Choice, "a choice in \"" + joinLines(lines) + "\"");
    return withDialog<ChoiceDialog, int>(
        [&] { return QtScreen::askChoice(lines, buttons); },
        [this, n = in.choice](ChoiceDialog& d) {
            if (n == 0) return key(&d, Qt::Key_Escape);
            auto* b = d.findChild<QPushButton*>(QString("button%1").arg(n));
            if (!b)
                throw DriveFailure(currentLabel_ + "\n  the choice box has no button " +
                                   std::to_string(n));
            pressButtonByKey(d, b);
        });
}

std::optional<std::string> QtStage::askText(const std::string& prompt, const std::string& initial,
                                            const std::string& picture) {
    ScriptedInput in = take(Kind::Text, "a text for \"" + prompt + "\"");
    return withDialog<TextDialog, std::optional<std::string>>(
        [&] { return QtScreen::askText(prompt, initial, picture); },
        [this, text = in.text](TextDialog& d) {
            if (!text) return key(&d, Qt::Key_Escape);
            auto* edit = d.findChild<QLineEdit*>("text");
            if (!edit || QApplication::focusWidget() != edit)
                throw DriveFailure(currentLabel_ +
                                   "\n  the prompt's line does not have the cursor");
            typeOver(&d, edit, QString::fromStdString(*text));
            key(&d, Qt::Key_Return);
        });
}

std::optional<int> QtStage::pickFromList(const PickList& list) {
    ScriptedInput in = take(Kind::Pick, "a pick in \"" + list.title + "\"");
    return withDialog<PickListDialog, std::optional<int>>(
        [&] { return QtScreen::pickFromList(list); },
        [this, row = in.pick](PickListDialog& d) {
            auto* table = d.findChild<QTableWidget*>("list");
            if (!row || !table || *row >= table->rowCount()) return key(&d, Qt::Key_Escape);
            key(&d, Qt::Key_Home, Qt::ControlModifier);
            for (int i = 0; i < *row; ++i) key(&d, Qt::Key_Down);
            if (table->currentRow() != *row)
                throw DriveFailure(currentLabel_ + "\n  the arrows stop at row " +
                                   std::to_string(table->currentRow()));
            key(&d, Qt::Key_Return);
        });
}

// Fills the dialog's lines in order, from the one with the cursor, with Tab
// between them, and confirms with Enter.
void fillLines(QDialog& d, const std::vector<std::pair<const char*, std::string>>& lines,
               const std::string& label) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto* edit = d.findChild<QLineEdit*>(lines[i].first);
        // A dialog that kept the name of a refused attempt starts on the next
        // line: a person types on when the name is right, or clicks back.
        if (i == 0 && edit && QApplication::focusWidget() != edit) {
            if (edit->text().toStdString() == lines[i].second) continue;
            QTest::mouseClick(edit, Qt::LeftButton);
        }
        if (!edit || QApplication::focusWidget() != edit)
            throw DriveFailure(label + "\n  the cursor is not on the line \"" + lines[i].first +
                               "\"");
        typeOver(&d, edit, QString::fromStdString(lines[i].second));
        if (i + 1 < lines.size()) key(&d, Qt::Key_Tab);
    }
    key(&d, Qt::Key_Return);
}

std::optional<Credentials> QtStage::askLogin(const std::string& error) {
    std::optional<Credentials> c = standingLogin_;
    if (auto in = takeIf(Kind::Login)) c = in->credentials;
    return withDialog<CredentialsDialog, std::optional<Credentials>>(
        [&] { return QtScreen::askLogin(error); },
        [this, c](CredentialsDialog& d) {
            if (!c) return key(&d, Qt::Key_Escape);
            fillLines(d, {{"user", c->user}, {"password", c->password}}, currentLabel_);
        });
}

std::optional<Credentials> QtStage::askFirstUser(const std::string& error) {
    ScriptedInput in = take(Kind::FirstUser, "the first user");
    return withDialog<CredentialsDialog, std::optional<Credentials>>(
        [&] { return QtScreen::askFirstUser(error); },
        [this, c = in.credentials](CredentialsDialog& d) {
            if (!c) return key(&d, Qt::Key_Escape);
            fillLines(d, {{"user", c->user}, {"password", c->password}, {"confirm", c->password}},
                      currentLabel_);
        });
}

std::optional<PasswordChange> QtStage::askPasswordChange(const std::string& user,
                                                         const std::string& error) {
    ScriptedInput in = take(Kind::PasswordChange, "a password change");
    return withDialog<PasswordChangeDialog, std::optional<PasswordChange>>(
        [&] { return QtScreen::askPasswordChange(user, error); },
        [this, c = in.change](PasswordChangeDialog& d) {
            if (!c) return key(&d, Qt::Key_Escape);
            fillLines(d,
                      {{"old", c->oldPassword}, {"new", c->newPassword}, {"repeated", c->repeated}},
                      currentLabel_);
        });
}

// The print dialog: "print ok" (or no print step) sends the job to a PDF file
// of the working folder, "print cancel" leaves the dialog with Esc.
bool TeePort::choose(PrintConfig& job, const PrintDialogRequest& request) {
    bool confirm = true;
    if (auto in = s_.takeIf(Kind::PrintDialog)) confirm = in->yes;
    const std::string pdf =
        (s_.folder_ / ("stampa-" + std::to_string(++s_.pdfJobs_) + ".pdf")).string();
    return s_.withDialog<PrintChoiceDialog, bool>(
        [&] { return s_.QtScreen::printDialog().choose(job, request); },
        [this, confirm, pdf](PrintChoiceDialog& d) {
            if (!confirm) return key(&d, Qt::Key_Escape);
            key(&d, Qt::Key(mnemonicOf(d.pdfButton()->text()).unicode()), Qt::AltModifier);
            // A hot key clicks its radio button a moment later (where the
            // system has a printer, the printer is checked before it).
            (void)QTest::qWaitFor([&d] { return d.pdfButton()->isChecked(); }, 2000);
            QLineEdit* path = d.pdfPathEdit();
            if (!d.pdfButton()->isChecked() || !path->isEnabled())
                throw DriveFailure(s_.currentLabel_ + "\n  the PDF destination cannot be chosen");
            QTest::mouseClick(path, Qt::LeftButton);
            typeOver(&d, path, QString::fromStdString(pdf));
            key(&d, Qt::Key_Return);
        });
}

bool TeePort::deliver(const PageModel& pages, const PrintConfig& job, std::string& error) {
    s_.lastPages_ = pages;
    s_.printed_.push_back(renderText(pages));
    ScreenEvent e;
    e.kind = ScreenEvent::Kind::Printed;
    e.title = pages.jobName;
    e.lines = s_.lastPrintedPages();
    s_.record(std::move(e));
    // A PDF written whole is followed by the notice of where it went.
    return s_.withDialog<ChoiceDialog, bool>(
        [&] { return s_.QtScreen::printDialog().deliver(pages, job, error); },
        [](ChoiceDialog& d) { key(&d, Qt::Key_Return); });
}

Registrar qtScreen([](Registry& reg) {
    reg.screenKind("qt", [](const Setup& setup) -> std::unique_ptr<ScenarioScreen> {
        if (!qApp) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "scenario_runner";
            static char* argv[] = {name, nullptr};
            // The offscreen platform's notes on what it cannot do (raise a
            // window, grab the keyboard) would bury the runner's report.
            static QtMessageHandler standard = qInstallMessageHandler(nullptr);
            qInstallMessageHandler(
                [](QtMsgType type, const QMessageLogContext& where, const QString& text) {
                    if (text.startsWith("This plugin does not support") ||
                        text.startsWith("QStandardPaths: XDG_RUNTIME_DIR"))
                        return;
                    standard(type, where, text);
                });
            new QApplication(argc, argv);  // lives as long as the runner
        }
        return std::make_unique<QtStage>(setup);
    });
});

}  // namespace
}  // namespace corvenzia::scenario
