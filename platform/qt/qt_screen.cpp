#include "platform/qt/qt_screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStyle>
#include <QTimer>
#include <QTranslator>
#include <algorithm>

#include "platform/forms/browse.h"
#include "platform/forms/window.h"
#include "platform/outside/launcher.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_mail.h"
#include "platform/qt/qt_print_port.h"
#include "platform/qt/qt_style.h"

namespace corvenzia {

namespace {

// Runs the tick every so often while one wait or dialog lasts. An exception
// from it stops the ticks and ends the wait through `end`; finish() throws it
// again once the wait is over, outside Qt's event handling.
class Ticker {
  public:
    Ticker(const std::function<void()>& tick, int intervalMs, std::function<void()> end) {
        if (!tick) return;
        QObject::connect(&timer_, &QTimer::timeout, [this, &tick, end = std::move(end)] {
            if (!tick) return;  // the ticks were removed meanwhile
            try {
                tick();
            } catch (...) {
                error_ = std::current_exception();
                timer_.stop();
                end();
            }
        });
        timer_.start(intervalMs);
    }
    void finish() {
        timer_.stop();
        if (error_) std::rethrow_exception(error_);
    }

  private:
    QTimer timer_;
    std::exception_ptr error_;
};

}  // namespace

QtScreen::QtScreen(QString workingFolder) : folder_(std::move(workingFolder)) {
    app_ = std::make_unique<QMainWindow>();
    app_->setObjectName("application");
    app_->installEventFilter(this);
    print_ = std::make_unique<QtPrintPort>(app_.get());
    // The print choice and the preview belong to the window that prints.
    print_->setParentSource([this] { return dialogParent(); });
    print_->setWorkingFolder(folder_);
    print_->setModalRunner([this](QDialog& d) { return runModal(d); });
    // A report written to a file says where it went: the selection window
    // that comes back gives no sign of it.
    print_->setPdfWrittenNotice([this](const QString& path) {
        const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        ChoiceDialog box("Stampa", {"Stampa salvata nel file:", shown.toStdString()}, {"OK"}, 1,
                         QStyle::SP_MessageBoxInformation, dialogParent());
        box.setObjectName("pdfWritten");
        runModal(box);
    });
    qApp->installEventFilter(this);
}

QtScreen::~QtScreen() {
    qApp->removeEventFilter(this);
    if (hasScreen() && &screen() == this) setScreen(nullptr);
    while (busy_ > 0) {
        QApplication::restoreOverrideCursor();
        --busy_;
    }
    waitBox_.reset();
    splash_.reset();
    for (auto& w : stack_) delete w.data();
    stack_.clear();
}

void QtScreen::showApplicationWindow(const QString& title) {
    app_->setWindowTitle(title);
    if (QScreen* s = QGuiApplication::primaryScreen()) app_->setGeometry(s->availableGeometry());
    // Maximised by the window manager, so its title bar stays on the desktop.
    app_->showMaximized();
}

void QtScreen::setWaitTick(std::function<void()> tick, int intervalMs) {
    tick_ = std::move(tick);
    tickInterval_ = std::max(intervalMs, 1);
}

int QtScreen::runModal(QDialog& dialog) {
    Ticker ticker(tick_, tickInterval_, [&dialog] { dialog.reject(); });
    const int result = dialog.exec();
    ticker.finish();
    return result;
}

QtSystemWindow* QtScreen::window(int handle) const {
    for (const auto& w : stack_)
        if (w && w->handle() == handle) return w.data();
    return nullptr;
}

QtSystemWindow* QtScreen::waitingWindow() const {
    return waits_.empty() ? nullptr : window(waits_.back()->handle);
}

QWidget* QtScreen::dialogParent() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (*it && (*it)->isVisible()) return it->data();
    return app_->isVisible() ? app_.get() : nullptr;
}

// --- windows -------------------------------------------------------------------

// The frame the window manager puts around a window: measured on a window
// already shown, else the style's title bar and a thin border.
QMargins QtScreen::frameMargins() const {
    auto measured = [](const QWidget* w) -> std::optional<QMargins> {
        if (!w || !w->isVisible()) return std::nullopt;
        const QRect f = w->frameGeometry(), g = w->geometry();
        if (f == g) return std::nullopt;
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                        f.bottom() - g.bottom());
    };
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        if (auto m = measured(it->data())) return *m;
    if (auto m = measured(app_.get())) return *m;
    const int title = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return QMargins(4, title + 4, 4, 4);
}

void QtScreen::place(QtSystemWindow* w) {
    const QtSystemWindow* below = stack_.size() >= 2 ? stack_[stack_.size() - 2].data() : nullptr;
    QScreen* s = QGuiApplication::primaryScreen();
    const QRect desk = s ? s->availableGeometry() : QRect();
    const QMargins frame = frameMargins();
    const WindowView& v = w->view();
    if (v.fullScreen && !desk.isEmpty()) {
        // A full-screen browse fills the desktop, frame and title bar included.
        w->resize(std::max(desk.width() - frame.left() - frame.right(), w->minimumWidth()),
                  std::max(desk.height() - frame.top() - frame.bottom(), w->minimumHeight()));
        w->move(desk.topLeft());
        return;
    }
    QRect area;
    if (below && below->isVisible())
        area = below->frameGeometry();
    else if (app_->isVisible())
        area = app_->geometry();
    else
        area = desk;
    // The whole window as the window manager will draw it.
    const QSize size = w->sizeHint().grownBy(frame);
    QPoint at = v.center || area.isEmpty()
                    ? area.center() - QPoint(size.width() / 2, size.height() / 2)
                    : area.topLeft() + QPoint(v.left, v.top);
    // Positions are relative to the window beneath; on a smaller desktop that
    // could put part of a window off the screen, where nobody could reach it.
    // The title bar comes first: a window taller than the desktop hangs from it.
    if (!desk.isEmpty()) {
        at.setX(std::max(desk.left(), std::min(at.x(), desk.right() + 1 - size.width())));
        at.setY(std::max(desk.top(), std::min(at.y(), desk.bottom() + 1 - size.height())));
    }
    w->move(at);
}

void QtScreen::openWindow(const WindowView& view) {
    if (window(view.handle)) {
        refreshWindow(view);
        return;
    }
    auto* w = new QtSystemWindow(view, folder_, app_.get());
    // Only the window on top waits, so it alone takes input.
    w->setWindowModality(Qt::ApplicationModal);
    w->onAction = [this, handle = view.handle](const UserAction& a) { deliver(handle, a); };
    stack_.push_back(w);
    w->adjustSize();
    place(w);
    w->show();
    w->raise();
    w->activateWindow();
}

void QtScreen::refreshWindow(const WindowView& view) {
    if (QtSystemWindow* w = window(view.handle)) w->apply(view);
}

void QtScreen::closeWindow(int handle) {
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const QPointer<QtSystemWindow>& w) {
        return w && w->handle() == handle;
    });
    if (it == stack_.end()) return;
    QtSystemWindow* w = it->data();
    stack_.erase(it);
    w->onAction = nullptr;
    w->hide();
    // Later: the window may still be inside the signal that led here.
    w->deleteLater();
    if (QWidget* top = dialogParent()) {
        top->raise();
        top->activateWindow();
    }
}

int QtScreen::gridRows(int handle) {
    QtSystemWindow* w = window(handle);
    return w ? w->gridRoom() : 0;
}

UserAction QtScreen::waitAction(int handle) {
    QtSystemWindow* w = window(handle);
    if (!w) return UserAction::close();
    if (!w->isVisible()) w->show();
    w->raise();
    w->activateWindow();

    w->returnKeyboard();

    Wait wait;
    wait.handle = handle;
    ++waitSerial_;
    QEventLoop loop;
    wait.loop = &loop;
    waits_.push_back(&wait);
    if (!held_.empty())
        QTimer::singleShot(0, &loop, [this, &wait, w = QPointer<QtSystemWindow>(w)] {
            if (w) typeHeldKeys(wait, w);
        });
    Ticker ticker(tick_, tickInterval_, [&loop] { loop.exit(); });
    if (!wait.action) loop.exec();
    waits_.pop_back();
    ticker.finish();
    return wait.action.value_or(UserAction::close());
}

void QtScreen::deliver(int handle, const UserAction& action) {
    if (waits_.empty()) return;
    Wait* wait = waits_.back();
    if (wait->handle != handle || wait->action) return;
    wait->action = action;
    wait->loop->exit();
}

void QtScreen::typeHeldKeys(Wait& wait, QtSystemWindow* w) {
    while (!held_.empty() && !wait.action) {
        const HeldKey k = held_.front();
        held_.pop_front();
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != w) target = w->focusWidget() ? w->focusWidget() : w;
        QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers, k.text, k.autoRepeat);
        QApplication::sendEvent(target, &press);
    }
}

namespace {

bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool QtScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == app_.get() && event->type() == QEvent::Close) {
        // Closing the frame asks the window in front to close, like its own box.
        event->ignore();
        if (!waits_.empty()) deliver(waits_.back()->handle, UserAction::close());
        return true;
    }
    if (event->type() != QEvent::KeyPress || waits_.empty()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    auto* w = qobject_cast<QtSystemWindow*>(widget->window());
    if (!w) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys that come in the same stroke of events as the one that ended the
    // wait: the program has not yet acted on it, so they would move a grid or
    // fill a field it is about to redraw. They wait for the next wait.
    // A key held down repeats faster than the program may follow: its repeats
    // that move rather than type are let go, so the highlight stops where the
    // key is released instead of running on.
    if (waits_.back()->action) {
        if (!key->isAutoRepeat() || !key->text().isEmpty())
            held_.push_back({key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
        return true;
    }
    if (w->handle() != waits_.back()->handle) return false;
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    std::string code = actionCodeForKey(key->key(), key->modifiers());
    if (code.empty()) {
        // A hot key never gets here (Qt hands it to its menu or button first):
        // an Alt combination that is none types nothing and does nothing.
        return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) &&
               !isModifierKey(key->key());
    }
    if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
        // Its keys are its own while a menu is open. Esc with none open is
        // the window's, the keyboard back with the control that had it.
        QAction* open = bar->activeAction();
        if (code != "esc" || (open && open->menu() && open->menu()->isVisible())) return false;
        bar->setActiveAction(nullptr);
        w->returnKeyboard();
    }
    if (qobject_cast<QLineEdit*>(widget) && isEditingKey(key->key(), key->modifiers()))
        return false;
    w->act(UserAction::action(code));
    return true;
}

// --- messages and questions ------------------------------------------------------

void QtScreen::showMessage(MessageKind kind, const std::vector<std::string>& lines) {
    bool error = kind == MessageKind::Error;
    ChoiceDialog box(error ? "Errore" : "Informazione", lines, {"OK"}, 1,
                     error ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation,
                     dialogParent());
    runModal(box);
}

bool QtScreen::askYesNo(const std::vector<std::string>& lines, bool defaultYes) {
    ChoiceDialog box("Domanda", lines, {"^Sì", "^No"}, defaultYes ? 1 : 2,
                     QStyle::SP_MessageBoxQuestion, dialogParent());
    return runModal(box) == 1;
}

int QtScreen::askChoice(const std::vector<std::string>& lines,
                        const std::vector<std::string>& buttons) {
    ChoiceDialog box("Scelta", lines, buttons, 1, QStyle::SP_MessageBoxQuestion, dialogParent());
    int n = runModal(box);
    return (n < 0 || n > static_cast<int>(buttons.size())) ? 0 : n;
}

std::optional<std::string> QtScreen::askText(const std::string& prompt, const std::string& initial,
                                             const std::string& picture) {
    TextDialog box(prompt, initial, picture, dialogParent());
    box.setObjectName("textPrompt");
    if (runModal(box) != QDialog::Accepted) return std::nullopt;
    return box.text().toStdString();
}

std::optional<int> QtScreen::pickFromList(const PickList& list) {
    PickListDialog box(list, dialogParent());
    if (runModal(box) != QDialog::Accepted) return std::nullopt;
    int row = box.currentRow();
    if (row < 0 || row >= static_cast<int>(list.rows.size())) return std::nullopt;
    return row;
}

// --- waiting and busy ------------------------------------------------------------

void QtScreen::waitOn(const std::string& text) {
    // Owned here, not by a window that may close while the box is up.
    if (!waitBox_) waitBox_ = std::make_unique<WaitBox>(app_.get());
    waitBox_->setText(QString::fromStdString(text));
    waitBox_->adjustSize();
    if (QWidget* over = dialogParent())
        waitBox_->move(over->frameGeometry().center() -
                       QPoint(waitBox_->width() / 2, waitBox_->height() / 2));
    waitBox_->show();
    waitBox_->raise();
    // The work that follows keeps the event loop away: draw the box now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtScreen::waitOff() {
    if (!waitBox_) return;
    waitBox_->hide();
    waitBox_.reset();
}

void QtScreen::setBusy(bool busy) {
    if (busy) {
        if (busy_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busy_ > 0) {
        if (--busy_ == 0) QApplication::restoreOverrideCursor();
    }
}

void QtScreen::setStartupScreen(bool shown) {
    if (!shown) {
        if (splash_) splash_->close();
        splash_.reset();
        return;
    }
    QPixmap picture = loadBitmap(folder_, "LOGO.BMP");
    if (picture.isNull()) {
        picture = QPixmap(420, 120);
        picture.fill(QColor(0, 128, 0));
    }
    splash_ = std::make_unique<QSplashScreen>(picture);
    splash_->setObjectName("startup");
    splash_->showMessage("Avvio del programma in corso...", Qt::AlignBottom | Qt::AlignHCenter,
                         Qt::white);
    splash_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// --- users -----------------------------------------------------------------------

// After a refusal (an error to show) the name typed before stays, at the
// login as when the first user is made.
std::optional<Credentials> QtScreen::askCredentials(bool firstUser, const std::string& error) {
    CredentialsDialog box(
        firstUser ? CredentialsDialog::Purpose::FirstUser : CredentialsDialog::Purpose::Login,
        error, dialogParent(), error.empty() ? std::string() : lastLoginUser_);
    if (runModal(box) != QDialog::Accepted) return std::nullopt;
    Credentials c = box.take();
    lastLoginUser_ = c.user;
    return c;
}

std::optional<Credentials> QtScreen::askLogin(const std::string& error) {
    return askCredentials(false, error);
}

std::optional<Credentials> QtScreen::askFirstUser(const std::string& error) {
    return askCredentials(true, error);
}

std::optional<PasswordChange> QtScreen::askPasswordChange(const std::string& user,
                                                          const std::string& error) {
    PasswordChangeDialog box(user, error, dialogParent());
    if (runModal(box) != QDialog::Accepted) return std::nullopt;
    return box.take();
}

PrintDialogPort& QtScreen::printDialog() { return *print_; }

// --- the clock while waiting ---------------------------------------------------------

bool installItalianTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Italian, QLocale::Italy), "qtbase", "_",
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}

void installVolatileRefresh(QtScreen& screen, int intervalMs) {
    screen.setWaitTick(
        [&screen] {
            // A copy: a redraw must not see the list change under it.
            const std::vector<WindowObject*> windows = shownWindows();
            // The browse that waits shows what other workstations wrote.
            if (QtSystemWindow* waiting = screen.waitingWindow())
                for (WindowObject* w : windows)
                    if (w->rt.handle == waiting->handle()) refreshWhileIdle(*w);
            for (WindowObject* w : windows) {
                const bool anyVolatile =
                    std::any_of(w->W_CONTROL.begin(), w->W_CONTROL.end(), [](const Control& c) {
                        const auto* e = std::get_if<ExpControl>(&c);
                        return e && e->isVolatile;
                    });
                // The runtime keeps the object alive while it is shown; the
                // pointer only borrows it for the redraw.
                if (anyVolatile) TBDISITM(WindowPtr(WindowPtr(), w));
            }
        },
        intervalMs);
}

}  // namespace corvenzia

namespace corvenzia {

// The desktop's mail program gets the mail through xdg-email, started with an
// argument list (never a command line), so addresses and file names from the
// settings cannot run anything.
bool QtScreen::composeMail(const std::string& recipients, const std::string& subject,
                           const std::string& body, const std::vector<std::string>& attachments) {
    auto program = findOnPath("xdg-email");
    if (!program) return false;
    RunResult r =
        runProgram("xdg-email", *program, mailArguments(recipients, subject, body, attachments),
                   RunMode::Detached);
    return r.started && r.message.empty();
}

}  // namespace corvenzia
