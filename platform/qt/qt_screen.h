// QtScreen: the Screen of people, in Qt Widgets.
//
// Each window the runtime opens becomes a Qt window of its own size (see
// QtSystemWindow), centred over the window beneath it, and modal: only the
// window on top takes input, as only it waits. waitAction runs a nested
// QEventLoop until the person acts in that window, so the windows nest on the
// call stack exactly as the runtime's calls do. The questions and boxes are
// modal dialogs over the top window.
//
// Keys: those of keyBindings() (qt_keys.h) give their action codes, Esc "esc";
// the "&" hot keys of menus and buttons are Qt's own, and an Alt combination
// that is none of them does nothing (it never types its letter into a field).
// Keys typed while the program works on the last action are held and typed at
// the next wait, so none is lost or lands on a screen the program has not
// shown yet. Whenever a window waits, the keyboard is where the person works:
// the field with the cursor, or the browse grid, never a menu bar left
// highlighted by a closed menu.
//
// While the person is asked for something (a window waits, a message, question
// or dialog is up), an optional tick (setWaitTick) runs every so often so the
// runtime can redraw its volatile displays, such as the main window's clock
// beneath the window in front; installVolatileRefresh wires it to the form
// runtime.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/qt_window.h"
#include "platform/screen.h"

class QCoreApplication;
class QDialog;
class QEventLoop;
class QMainWindow;
class QSplashScreen;

namespace corvenzia {

class QtPrintPort;
class WaitBox;

class QtScreen : public QObject, public Screen {
    Q_OBJECT

  public:
    // Bitmaps are read from `workingFolder` (empty: the current folder). A
    // QApplication must exist.
    explicit QtScreen(QString workingFolder = {});
    ~QtScreen() override;

    // The application window: a frame behind the system's windows, shown on
    // request; the system's windows and dialogs belong to it.
    QMainWindow* applicationWindow() const { return app_.get(); }
    void showApplicationWindow(const QString& title);

    // Runs `tick` every `intervalMs` while a window waits or a modal dialog is
    // up; none to stop. An exception from the tick ends that wait or dialog and
    // is thrown again from the call that showed it.
    void setWaitTick(std::function<void()> tick, int intervalMs = 1000);
    // Shows a modal dialog with the tick running; what its exec() returned.
    int runModal(QDialog& dialog);

    // The window shown for a handle, or none.
    QtSystemWindow* window(int handle) const;
    // The window that waits for the person now, or none.
    QtSystemWindow* waitingWindow() const;
    const QString& workingFolder() const { return folder_; }
    // How many waits have begun: tells one wait from the next (the same window
    // waits again after every action).
    int waitSerial() const { return waitSerial_; }

    // --- Screen -------------------------------------------------------------
    void openWindow(const WindowView& view) override;
    void refreshWindow(const WindowView& view) override;
    void closeWindow(int handle) override;
    UserAction waitAction(int handle) override;
    int gridRows(int handle) override;
    void showMessage(MessageKind kind, const std::vector<std::string>& lines) override;
    bool askYesNo(const std::vector<std::string>& lines, bool defaultYes) override;
    int askChoice(const std::vector<std::string>& lines,
                  const std::vector<std::string>& buttons) override;
    std::optional<std::string> askText(const std::string& prompt, const std::string& initial,
                                       const std::string& picture) override;
    std::optional<int> pickFromList(const PickList& list) override;
    void waitOn(const std::string& text) override;
    void waitOff() override;
    void setBusy(bool busy) override;
    void setStartupScreen(bool shown) override;
    std::optional<Credentials> askLogin(const std::string& error) override;
    std::optional<Credentials> askFirstUser(const std::string& error) override;
    std::optional<PasswordChange> askPasswordChange(const std::string& user,
                                                    const std::string& error) override;
    PrintDialogPort& printDialog() override;
    bool composeMail(const std::string& recipients, const std::string& subject,
                     const std::string& body, const std::vector<std::string>& attachments) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Wait {
        int handle = 0;
        std::optional<UserAction> action;
        QEventLoop* loop = nullptr;
    };
    // A key typed into a window after the key that ended its wait, while the
    // program works: typed again at the next wait, in order.
    struct HeldKey {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
    };

    void deliver(int handle, const UserAction& action);
    // Types the held keys into the window of `wait` until one of them ends it.
    void typeHeldKeys(Wait& wait, QtSystemWindow* w);
    void place(QtSystemWindow* w);
    QMargins frameMargins() const;
    QWidget* dialogParent() const;
    // The login (or, `firstUser`, the first user's) dialog.
    std::optional<Credentials> askCredentials(bool firstUser, const std::string& error);

    QString folder_;
    std::string lastLoginUser_;  // the user name last typed in a login (no password)
    std::unique_ptr<QMainWindow> app_;
    std::unique_ptr<QtPrintPort> print_;
    std::vector<QPointer<QtSystemWindow>> stack_;  // bottom to top
    std::vector<Wait*> waits_;
    std::deque<HeldKey> held_;
    std::function<void()> tick_;
    int tickInterval_ = 1000;
    std::unique_ptr<WaitBox> waitBox_;
    std::unique_ptr<QSplashScreen> splash_;
    int busy_ = 0;
    int waitSerial_ = 0;
};

// Loads Qt's own Italian texts (its dialogs' buttons and labels) from the
// system's Qt translations, when they are installed; false when they are not.
bool installItalianTranslations(QCoreApplication& app);

// Lets the form runtime redraw the volatile displays (TBDISITM without a
// display group) of every window shown, once every `intervalMs`: the main
// window's clock keeps time while nobody acts, also beneath another window or
// a dialog. A browse that waits for the person takes in, at the same pace,
// what other workstations changed in its table.
void installVolatileRefresh(QtScreen& screen, int intervalMs = 1000);

}  // namespace corvenzia
