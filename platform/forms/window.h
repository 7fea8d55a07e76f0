// The window object: what TBBRWNEW builds, the window keeps for the whole run
// and every activation shows again. Its public members carry the names the
// windows set; the runtime's own bookkeeping (screen handle, what is drawn,
// record scope, hooks of the browse and data-entry engines) sits in `rt`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/scope.h"
#include "platform/forms/controls.h"
#include "platform/forms/menu.h"
#include "platform/runtime/blocks.h"
#include "platform/runtime/value.h"
#include "platform/screen.h"

namespace corvenzia {

// One segment of a form's primary key (W_PRIMARYKEY); the list starts with a
// row whose field is "globalexp" and whose other elements are empty.
struct KeySegment {
    std::string field;   // 1: the field's name ("globalexp" in the first row)
    int kind = 0;        // 2: 2 typed by the user, 1 generated
    GetSetBlock getSet;  // 3: on the field's edit buffer
    std::string type;    // 4: "C"
    int width = 0;       // 5
    std::string name;    // 6: the field's name again
};

struct WindowObject;

// The runtime's own part of a window object.
struct WindowRuntime {
    int handle = 0;      // names the window on the screen
    bool shown = false;  // open on the screen
    // TBBRWNEW's arguments as given.
    int pos1 = 0, pos2 = 0, height = 0, width = 0, kind = 2;
    Value arg6;
    int arg7 = 1;
    std::string table;               // the table current when the object was made ("" for none)
    std::string name;                // EnvId of the window that built it
    std::string font;                // setFontCompoundName
    RecordScope scope;               // the last TBSETKEY (index order, key, filter, break)
    int configured = 0;              // TBCONFIG calls (one per activation)
    std::vector<std::string> drawn;  // text last drawn per control, in W_CONTROL order
    std::string focus;               // field being edited, "" outside data entry
    int focusSerial = 0;             // counts the times the cursor was put into a field
    // A text typed into the focus field that its picture refused: its editor
    // keeps showing it, so nothing typed is lost, until the field takes a text.
    std::optional<std::string> refusedText;

    // Hooks of the engines that specialise a window; all optional.
    // Record scope handed over by TBSETKEY (the data layer restricts the table).
    std::function<void(WindowObject&, const RecordScope&)> onSetKey;
    // The grid of a browse, for the screen snapshot.
    std::function<BrowseView(const WindowObject&)> grid;
    // The person moved the browse cursor to a row of the grid.
    std::function<void(WindowObject&, int)> onRow;
    // The person typed into a field while TBINK waits (data entry runs its own wait).
    std::function<void(WindowObject&, const std::string&, const std::string&)> onField;
};

struct WindowObject {
    std::string W_TITLE;
    ValueBlock W_KEY;  // none unless a browse or form sets a key
    LogicalBlock W_FILTER;
    LogicalBlock W_BREAK;
    std::vector<std::string> W_PAGELABELS;
    bool W_MENUHIDDEN = true;
    std::vector<std::string> W_COLORARRAY = std::vector<std::string>(4);
    std::vector<int> W_BORDERGAP = std::vector<int>(4, 0);
    std::vector<int> W_RELATIVEPOS = std::vector<int>(4, 0);
    int nTop = 0;
    bool lCenter = false;
    int icon = 0;
    int W_MOUSEMETHOD = 0;
    MenuArray W_MENUARRAY;
    std::string W_MENUPOS;
    std::vector<KeySegment> W_PRIMARYKEY;
    std::vector<Control> W_CONTROL;
    // Browses.
    bool lFullScreen = false;
    std::string COLORSPEC;
    bool W_LINECURSOR = false;
    bool W_ROWLINESEPARATOR = false;

    void setFontCompoundName(const std::string& font) { rt.font = font; }

    WindowRuntime rt;
};

using WindowPtr = std::shared_ptr<WindowObject>;

// Creates a window object: the two position numbers, height, width, kind (1
// browse, 2 window or form), and the last two arguments as the windows pass
// them. The window is bound to `table`, or when none is given to the table
// current at the call (as the data layer's current-table source says; "" for
// an empty work area). nTop starts at the first position number.
WindowPtr TBBRWNEW(int pos1, int pos2, int height, int width, int kind, const Value& arg6 = {},
                   int arg7 = 1, const std::string& table = {});

// Prepares the window for this activation and shows it on the screen with every
// control drawn; it becomes the top window.
void TBCONFIG(const WindowPtr& w);

// Where the data layer plugs in: the table current now (for TBBRWNEW), and
// what a record scope handed to a window does (for TBSETKEY; a window's own
// rt.onSetKey, set by the browse engine, comes first).
void setCurrentTableSource(std::function<std::string()> source);
// TBSETKEY's hook for a window bound to a table: the scope goes to the
// window's table, for every later opener of it.
void scopeToWindowTable(WindowObject& w, const RecordScope& scope);
void setRecordScopeHook(std::function<void(WindowObject&, const RecordScope&)> hook);

// Hands the window its record scope; the data layer's hook applies it.
void TBSETKEY(const WindowPtr& w, const Value& order = {}, ValueBlock key = {},
              LogicalBlock filter = {}, LogicalBlock breakCondition = {});

// Closes the window on the screen. With the close mode "r" the object comes
// back with its values, ready for the next activation; otherwise none.
WindowPtr TBEND(const WindowPtr& w, const std::string& cClose);

// Redraws a display group: with an empty group the volatile displays, with "#"
// every control, otherwise the displays and fields whose refresh group is
// `group`.
void TBDISITM(const WindowPtr& w, const std::string& group = {});
// Redraws the computed displays that belong to no refresh group, volatile or
// not: what a form shows from its buffers besides the code descriptions (a
// type's text), so that it follows a field as soon as the field is left.
void redrawUngroupedDisplays(const WindowPtr& w);
// Redraws an edited field (by name, ignoring case) and the displays whose
// refresh group ends in "-" and that name.
void TBDISREF(const WindowPtr& w, const std::string& field);

// A control's value by id, case ignored: an edited field's buffer, a display's
// value; also after the window closed. None when no control has the id.
Value TBGETVAR(const WindowObject& w, const std::string& id);

// Finds a control by id, case ignored.
Control* findControl(WindowObject& w, const std::string& id);

// The snapshot the screen draws: menu states and active flags read now, texts
// as last drawn.
WindowView windowView(const WindowObject& w);
// Sends the snapshot to the screen when the window is shown.
void refreshOnScreen(const WindowObject& w);

// The windows shown, bottom to top.
const std::vector<WindowObject*>& shownWindows();

// Formats a value by a picture for display. The runtime's picture module
// installs its formatter; until then a plain rendering stands in.
using DisplayFormatter = std::function<std::string(const Value&, const std::string&)>;
void setDisplayFormatter(DisplayFormatter f);
std::string formatForDisplay(const Value& v, const std::string& picture);

}  // namespace corvenzia
