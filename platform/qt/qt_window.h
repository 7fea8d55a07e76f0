// One window of the system on the Qt screen: the menu bar from its menu, its
// controls at their pixel positions on a canvas of the window's size (rows
// counted from the canvas's bottom edge), a browse grid, and a status bar for
// the highlighted entry's message. The window only shows its snapshot and
// reports what the person does through `onAction`; the screen decides whether
// anyone is waiting for it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTableWidget;

namespace corvenzia {

class QtSystemWindow : public QMainWindow {
    Q_OBJECT

  public:
    QtSystemWindow(const WindowView& view, QString imageFolder, QWidget* parent = nullptr);
    ~QtSystemWindow() override;

    int handle() const { return view_.handle; }
    const WindowView& view() const { return view_; }

    // Shows a fresh snapshot: texts, usable controls, menu states, grid and
    // focus. When the controls or the menu changed shape they are rebuilt.
    void apply(const WindowView& view);

    // What the person did; set by the screen.
    std::function<void(const UserAction&)> onAction;
    // Reports an action taken in the window (a key that gives an action
    // code, a button, a menu entry): during a data-entry pass it carries the
    // text of the field being edited when the person changed it.
    void act(const UserAction& action);
    // The field being edited and its text, when the person changed it since
    // the runtime last showed it.
    std::optional<FieldEdit> pendingEdit() const;

    // The widgets, found by control id (case ignored) and menu entry id, for the
    // screen's own use and its tests.
    QWidget* control(const std::string& id) const;
    QAction* menuAction(const std::string& entryId) const;
    QWidget* canvas(int page = 1) const;
    QTableWidget* grid() const { return grid_; }
    // How many rows the grid has room for as it stands, its totals row aside
    // (0 without a grid); the screen hands it to the runtime, and the window
    // reports a move to the current row when the room changes afterwards.
    int gridRoom();

    // Gives the keyboard back to the control that had it when it was left
    // nowhere useful: on the menu bar after a menu closed, or on no control.
    // The control is the field the runtime's cursor is in, the browse grid,
    // else the one that last had the keyboard.
    void returnKeyboard();
    // The status line shows the message of the control with the keyboard
    // ("" when it has none); a menu's entries show theirs while it is open.
    void showStatus();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // The keys and focus changes of the field editors.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct ShownControl {
        ControlView view;
        QWidget* widget = nullptr;
        QLabel* prompt = nullptr;  // fields only
        bool filled = false;       // shown its text or picture once
    };

    void buildPages();
    void buildMenu();
    void buildControls();
    void buildGrid();
    void updateMenuStates();
    void updateControl(ShownControl& shown, const ControlView& fresh);
    void updateGrid();
    void fitColumns(const BrowseView& g);
    int measureRoom() const;
    void placeText(ShownControl& shown);
    QWidget* createControl(const ControlView& c, QWidget* canvas, QLabel*& prompt);
    QFont controlFont(const std::string& spec) const;
    std::string menuShape(const WindowView& v) const;
    std::string controlShape(const WindowView& v) const;
    void report(const UserAction& action);
    void showFocus();
    void paintField(QWidget* edit, bool focused);
    // Draws the frame that marks the field with the cursor (none: hides it).
    void frameField(QWidget* edit);
    int shownField(const QObject* widget) const;  // index of the field editor, -1 when none
    // Index of the editor of the field with the runtime's cursor, -1 when none.
    int focusField() const;
    bool hasFields() const;

    WindowView view_;
    QString imageFolder_;
    QFont windowFont_;
    QTabWidget* tabs_ = nullptr;
    std::vector<QWidget*> canvases_;
    QTableWidget* grid_ = nullptr;
    bool updatingGrid_ = false;
    int focusSerial_ = -1;           // the runtime's focusSerial last shown
    std::vector<int> columnWidths_;  // grid columns never shrink while scrolling
    int roomGiven_ = 0;              // the grid's room as the runtime last asked for it
    std::vector<ShownControl> controls_;
    std::map<std::string, QAction*> actions_;
    std::vector<QMenu*> menus_;
    QPointer<QWidget> keyboardHome_;  // the control that last had the keyboard
    QPointer<QWidget> focusFrame_;
};

}  // namespace corvenzia
