/*
 * Creates windows, keeps the list of those on screen and redraws their controls. A window is made
 * by TBBRWNEW, drawn and opened by TBCONFIG and taken off by TBEND; in between, the redraw calls
 * pick the controls to bring up to date. Drawing and showing are two steps: draw evaluates a
 * control into rt.drawn, at the control's own index in W_CONTROL, and windowView copies those
 * texts into a plain view that the screen receives. The list, the hooks and the formatter are
 * function-local statics shared by all windows.
 */
#include "platform/forms/window.h"

#include <algorithm>
#include <cctype>

#include "platform/data/record_scope.h"
#include "platform/data/workspace.h"
#include "platform/forms/context.h"
#include "platform/print/print_engine.h"

namespace corvenzia {

namespace {

// Counts up from 1, so 0 is not handed out and a closed window's handle is not used again.
int nextHandle() {
    static int n = 0;
    return ++n;
}

// Windows in the order they were shown. The entries are plain pointers that keep no window alive;
// TBCONFIG adds them and TBEND takes them out.
std::vector<WindowObject*>& shown() {
    static std::vector<WindowObject*> s;
    return s;
}

std::function<std::string()>& currentTable() {
    static std::function<std::string()> f;
    return f;
}

std::function<void(WindowObject&, const RecordScope&)>& scopeHook() {
    static std::function<void(WindowObject&, const RecordScope&)> f;
    return f;
}

DisplayFormatter& formatter() {
    static DisplayFormatter f;
    return f;
}

bool sameId(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool endsWithField(const std::string& group, const std::string& field) {
    // The dash is part of the tail, so the field "ANNO" matches the group "DETTAGLI-ANNO" but not
    // "DETTAGLI-XANNO".
    std::string tail = "-" + field;
    return group.size() >= tail.size() && sameId(group.substr(group.size() - tail.size()), tail);
}

// Draws one control: evaluates what it shows and keeps the text for the screen.
void draw(WindowObject& w, std::size_t i) {
    // Controls may have been added since the last full draw. The resize must come before the
    // reference below is taken, as it can move the strings.
    if (w.rt.drawn.size() < w.W_CONTROL.size()) w.rt.drawn.resize(w.W_CONTROL.size());
    std::string& out = w.rt.drawn[i];
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, SayControl>) {
                out = c.text;
            } else if constexpr (std::is_same_v<T, ExpControl>) {
                // Runs before the value is evaluated, so what it changes already counts in this
                // draw. An image's value is kept as plain text, because windowView passes it on as
                // the image file; other values go through the picture.
                if (c.preDisplay) c.preDisplay();
                Value v = c.value ? c.value() : Value();
                out = c.isImage() ? v.text() : formatForDisplay(v, c.picture);
            } else if constexpr (std::is_same_v<T, GetControl>) {
                // An amount without a display picture shows through its edit
                // picture, as it is typed.
                const Value v = c.getSet();
                out = formatForDisplay(
                    v, c.displayPicture.empty() && v.isNumber() ? c.editPicture : c.displayPicture);
            } else if constexpr (std::is_same_v<T, ButtonControl>) {
                out = c.caption;
            } else {
                out.clear();
            }
        },
        w.W_CONTROL[i]);
}

void drawAll(WindowObject& w) {
    w.rt.drawn.assign(w.W_CONTROL.size(), std::string());
    for (std::size_t i = 0; i < w.W_CONTROL.size(); ++i) draw(w, i);
}

// A control without a condition is active.
bool activeNow(const LogicalBlock& b) { return !b || b(); }

// What a field's editor holds: its text as drawn without the picture's
// padding, so typing needs no room made first; an empty date is no text.
std::string editTextOf(const Value& v, const std::string& drawn) {
    // An empty date can still draw its separators, which must not land in the editor as typed
    // text.
    if (v.isDate() && v.date().empty()) return {};
    const std::size_t end = drawn.find_last_not_of(' ');
    if (end == std::string::npos) return {};
    // Numbers also lose their leading blanks, while text keeps them as part of the value. For a
    // number drawn as "  125 ", begin is 2 and end is 4, which leaves the three characters "125".
    // A text of blanks has already returned, so begin is found.
    const std::size_t begin = v.isNumber() ? drawn.find_first_not_of(' ') : 0;
    return drawn.substr(begin, end + 1 - begin);
}

// Redraws the window's controls that `pick` chooses, then shows the window.
template <class Pick>
void redrawControls(WindowObject& w, Pick pick) {
    if (w.rt.drawn.size() < w.W_CONTROL.size()) w.rt.drawn.resize(w.W_CONTROL.size());
    for (std::size_t i = 0; i < w.W_CONTROL.size(); ++i)
        if (pick(w.W_CONTROL[i])) draw(w, i);
    // The view is sent once, after the last chosen control is drawn, and it holds the whole
    // window, not just the controls picked.
    refreshOnScreen(w);
}

}  // namespace

WindowPtr TBBRWNEW(int pos1, int pos2, int height, int width, int kind, const Value& arg6, int arg7,
                   const std::string& table) {
    auto w = std::make_shared<WindowObject>();
    w->rt.handle = nextHandle();
    w->rt.pos1 = pos1;
    w->rt.pos2 = pos2;
    w->rt.height = height;
    w->rt.width = width;
    w->rt.kind = kind;
    w->rt.arg6 = arg6;
    w->rt.arg7 = arg7;
    // A given name wins; otherwise the source is asked once, here, and the window keeps that
    // answer even if the current table changes later.
    w->rt.table = !table.empty() ? table : (currentTable() ? currentTable()() : std::string());
    // windowView takes the top position from nTop and not from pos1, so changing nTop before
    // TBCONFIG moves the window.
    w->nTop = pos1;
    // The name is whatever EnvId holds at this moment, so the caller has to set EnvId before
    // creating the window.
    w->rt.name = ctx().EnvId.get();
    return w;
}

void TBCONFIG(const WindowPtr& w) {
    if (!w) return;
    ++w->rt.configured;
    // Configuring again starts the window afresh: the focus and any refused text are dropped
    // before the controls are drawn.
    w->rt.focus.clear();
    w->rt.refusedText.reset();
    drawAll(*w);
    // A window already on screen is just refreshed; going on would list it twice and open it a
    // second time.
    if (w->rt.shown) {
        refreshOnScreen(*w);
        return;
    }
    // Marked and listed before the screen opens it, so code that runs during the opening already
    // finds the window among those shown.
    w->rt.shown = true;
    shown().push_back(w.get());
    screen().openWindow(windowView(*w));
}

void TBSETKEY(const WindowPtr& w, const Value& order, ValueBlock key, LogicalBlock filter,
              LogicalBlock breakCondition) {
    if (!w) return;
    RecordScope scope;
    // An order that is not a number leaves the scope without one.
    if (order.isNumber()) scope.order = static_cast<int>(order.number().toInteger());
    scope.key = std::move(key);
    scope.filter = std::move(filter);
    scope.breakBlock = std::move(breakCondition);
    w->rt.scope = std::move(scope);
    // The window's own handler takes precedence over the shared hook, and one of them at most is
    // called. With neither, the scope is just stored in the window.
    if (w->rt.onSetKey)
        w->rt.onSetKey(*w, w->rt.scope);
    else if (scopeHook())
        scopeHook()(*w, w->rt.scope);
}

void setCurrentTableSource(std::function<std::string()> source) {
    currentTable() = std::move(source);
}

void scopeToWindowTable(WindowObject& w, const RecordScope& scope) {
    if (hasWorkspace() && !w.rt.table.empty()) setTableScope(w.rt.table, scope);
}

void setRecordScopeHook(std::function<void(WindowObject&, const RecordScope&)> hook) {
    scopeHook() = std::move(hook);
}

// Closing is tied to the shown mark, so a second call does not reach the screen again. "r" hands
// the same window back, and TBCONFIG can then open it anew; any other value gives nullptr.
WindowPtr TBEND(const WindowPtr& w, const std::string& cClose) {
    if (!w) return nullptr;
    if (w->rt.shown) {
        w->rt.shown = false;
        auto& s = shown();
        s.erase(std::remove(s.begin(), s.end(), w.get()), s.end());
        screen().closeWindow(w->rt.handle);
    }
    return cClose == "r" ? w : nullptr;
}

// "#" redraws all controls and an empty group the volatile displays. Any other group redraws the
// displays that carry it and the gets whose table and field spell it, such as "DETTAGLI-ANNO".
// Case matters here, unlike in TBDISREF.
void TBDISITM(const WindowPtr& w, const std::string& group) {
    if (!w) return;
    redrawControls(*w, [&](const Control& c) {
        if (group == "#") return true;
        if (const auto* e = std::get_if<ExpControl>(&c))
            return group.empty() ? e->isVolatile : e->refreshGroup == group;
        if (const auto* g = std::get_if<GetControl>(&c))
            return !group.empty() && (g->table + "-" + g->field) == group;
        return false;
    });
}

// Picks displays by their missing group, volatile or not; TBDISITM with an empty group goes by the
// volatile mark instead.
void redrawUngroupedDisplays(const WindowPtr& w) {
    if (!w) return;
    redrawControls(*w, [](const Control& c) {
        const auto* e = std::get_if<ExpControl>(&c);
        return e && e->refreshGroup.empty();
    });
}

// Works from the field name alone, so displays of any table's group ending in that field are
// redrawn, together with the gets whose id equals it.
void TBDISREF(const WindowPtr& w, const std::string& field) {
    if (!w) return;
    redrawControls(*w, [&](const Control& c) {
        if (const auto* e = std::get_if<ExpControl>(&c))
            return endsWithField(e->refreshGroup, field);
        if (const auto* g = std::get_if<GetControl>(&c)) return sameId(g->id, field);
        return false;
    });
}

// The first match wins. The pointer leads into W_CONTROL itself, so do not keep it while controls
// are added or removed.
Control* findControl(WindowObject& w, const std::string& id) {
    for (auto& c : w.W_CONTROL)
        if (sameId(controlId(c), id)) return &c;
    return nullptr;
}

// Evaluates the control now instead of reading its drawn text, and does so without running
// preDisplay. The first control with the id decides: a button or box gives none, as does an
// unknown id.
Value TBGETVAR(const WindowObject& w, const std::string& id) {
    for (const auto& c : w.W_CONTROL) {
        if (!sameId(controlId(c), id)) continue;
        if (const auto* g = std::get_if<GetControl>(&c)) return g->getSet();
        if (const auto* e = std::get_if<ExpControl>(&c)) return e->value ? e->value() : Value();
        if (const auto* s = std::get_if<SayControl>(&c)) return Value(s->text);
        return Value();
    }
    return Value();
}

WindowView windowView(const WindowObject& w) {
    WindowView v;
    v.handle = w.rt.handle;
    v.name = w.rt.name;
    v.title = w.W_TITLE;
    v.browse = w.rt.kind == 1;
    v.top = w.nTop;
    v.left = w.rt.pos2;
    v.height = w.rt.height;
    v.width = w.rt.width;
    v.center = w.lCenter;
    v.fullScreen = w.lFullScreen;
    v.menuHidden = w.W_MENUHIDDEN;
    v.icon = w.icon;
    v.colours = w.W_COLORARRAY;
    v.font = w.rt.font;
    v.pageLabels = w.W_PAGELABELS;
    v.focus = w.rt.focus;
    v.focusSerial = w.rt.focusSerial;
    for (const auto& e : w.W_MENUARRAY) {
        MenuItemView m;
        m.id = e.id;
        m.caption = e.caption;
        m.hotKey = hotKeyOf(e.caption);
        m.actionCode = e.actionCode;
        m.statusMessage = e.message;
        m.helpId = e.helpId;
        // The state blocks run each time a view is built, so any refresh brings the menu up to
        // date. The cast relies on MenuState having the values 1 to 3 that effectiveState gives.
        m.state = static_cast<MenuState>(effectiveState(w.W_MENUARRAY, e));
        v.menu.push_back(std::move(m));
    }
    for (std::size_t i = 0; i < w.W_CONTROL.size(); ++i) {
        ControlView cv;
        // A control added after the last draw has no text yet and shows blank until it is drawn.
        const std::string text = i < w.rt.drawn.size() ? w.rt.drawn[i] : std::string();
        std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                cv.kind = static_cast<ControlKind>(T::kind);
                cv.id = c.id;
                cv.row = c.row;
                cv.column = c.column;
                cv.colours = c.colours;
                cv.page = c.page;
                if constexpr (std::is_same_v<T, SayControl>) {
                    cv.width = c.size.width;
                    cv.height = c.size.height;
                    cv.text = text;
                } else if constexpr (std::is_same_v<T, BoxControl>) {
                    cv.width = c.width;
                    cv.height = c.height;
                    cv.boxStyle = c.style;
                } else if constexpr (std::is_same_v<T, ExpControl>) {
                    cv.width = c.width;
                    cv.height = c.height;
                    cv.picture = c.picture;
                    cv.font = c.font;
                    cv.imageStyle = c.imageStyle.value_or(0);
                    // Asked for each view, so a control can change between active and inactive
                    // without being redrawn itself.
                    cv.active = activeNow(c.active);
                    if (c.isImage())
                        cv.imageFile = text;
                    else
                        cv.text = text;
                } else if constexpr (std::is_same_v<T, GetControl>) {
                    cv.width = c.size.width;
                    cv.height = c.size.height;
                    cv.text = text;
                    // Refused text goes back to the control that has the focus, so the typing is
                    // not lost. Elsewhere the editor gets the text of the last draw; the live
                    // value settles just how it is trimmed.
                    cv.editText = w.rt.refusedText && sameId(c.id, w.rt.focus)
                                      ? *w.rt.refusedText
                                      : editTextOf(c.getSet(), text);
                    cv.picture = c.editPicture;
                    cv.prompt = c.prompt.value_or("");
                    cv.promptRow = c.promptRow.value_or(0);
                    cv.promptColumn = c.promptColumn.value_or(0);
                    cv.message = c.message;
                    cv.font = c.font;
                    cv.active = activeNow(c.active);
                    cv.lookup = c.lookup;
                } else if constexpr (std::is_same_v<T, ButtonControl>) {
                    cv.width = c.width;
                    cv.height = c.height;
                    cv.text = text;
                    cv.message = c.message;
                    cv.imageFile = c.bitmap;
                    cv.bitmapPlacement = c.bitmapPlacement;
                    cv.active = activeNow(c.active);
                }
            },
            w.W_CONTROL[i]);
        v.controls.push_back(std::move(cv));
    }
    if (w.rt.grid) v.grid = w.rt.grid(w);
    return v;
}

void refreshOnScreen(const WindowObject& w) {
    // Redrawing a window not on screen updates its texts and stops here.
    if (w.rt.shown) screen().refreshWindow(windowView(w));
}

const std::vector<WindowObject*>& shownWindows() { return shown(); }

// Installing an empty function brings back plainPictureFormat.
void setDisplayFormatter(DisplayFormatter f) { formatter() = std::move(f); }

std::string formatForDisplay(const Value& v, const std::string& picture) {
    if (formatter()) return formatter()(v, picture);
    return plainPictureFormat(v, picture);
}

}  // namespace corvenzia
