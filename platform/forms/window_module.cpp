/*
 * Runs a window's activation from start to finish and turns its tables of rows into the menu
 * entries and controls of the window object. Exe opens the tables, then activate passes control
 * through Act, TBCONFIG, Ink and End, while scope guards undo what was opened on every way out.
 * Act has create and build fill the object once, and later activations reuse it. The blocks stored
 * in its buttons and fields therefore read cState through the module when called, so one object
 * serves every mode.
 */
#include "platform/forms/window_module.h"

#include <exception>

#include "platform/forms/context.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/runtime/functions.h"

namespace corvenzia {

namespace {

// Calls f when the scope ends, by return or by exception. The destructor is implicitly noexcept,
// so an exception leaving f would end the program.
template <class F>
struct OnExit {
    F f;
    ~OnExit() { f(); }
};
template <class F>
OnExit(F) -> OnExit<F>;

}  // namespace

// The guards below run in reverse order of declaration: the window is taken down first, then the
// tables are closed, then nWin drops.
bool WindowModule::Exe(ExeArgs args) {
    std::string cMode = args.cMode.value_or("i");
    std::string cClose = args.cClose.value_or("r");
    Array arrInh = args.arrInh ? *args.arrInh : std::make_shared<std::vector<Value>>();

    auto envId = ctx().EnvId.declare(name_);
    auto subId = ctx().SubId.declare("");
    startUp(cMode);

    bool lRet = false;
    ++nWin;
    // Stands before the test so that a refused nested call is counted down too: nWin goes from 1
    // to 2, the call returns false, and nWin is 1 again for the running activation.
    OnExit countDown{[this] { --nWin; }};
    if (nWin != 1) return lRet;

    // Set only after the nested-call test, because the running activation still uses its own aInh
    // and cState.
    aInh = arrInh;
    cState = cMode;
    // Whatever happens from here, what this activation opened is closed, and a
    // window left on the screen by an interrupted run is taken down (keeping
    // its object, as "r" would).
    OnExit closeTables_{[this] { closeTables(aFile, true, false); }};
    // Acts only while an exception is unwinding; on a normal return End has already dealt with the
    // window.
    OnExit takeDown{[this] {
        if (std::uncaught_exceptions() > 0 && oWin && oWin->rt.shown) TBEND(oWin, "r");
    }};
    if (Dbf()) {
        activate(args, cClose);
        lRet = true;
    }
    return lRet;
}

bool WindowModule::Dbf() {
    for (const auto& table : tables())
        if (!openTable(table, Value(), aFile)) return false;
    return true;
}

// lBreak is reset before the early return because the last activation left it true, and Ink would
// otherwise stop before its first wait. When End ran with a close mode other than "r", oWin is
// empty and the object is built anew here.
const WindowPtr& WindowModule::Act() {
    lBreak = false;
    if (oWin) return oWin;
    M_CLESS();
    oWin = create();
    build(*oWin);
    M_NORMAL();
    return oWin;
}

void WindowModule::Upw(const std::string& cDisGrp) { TBDISITM(oWin, cDisGrp); }

// lBreak is tested only at the top of a pass, so a block that sets it still runs to its end. An
// empty choice runs no block and just starts the next pass with a redisplay.
void WindowModule::Ink() {
    while (!lBreak) {
        Upw();
        std::string cCho = TBINK(oWin);
        if (afterWait(cCho)) continue;
        if (!cCho.empty()) DFMENUBLOCK(oWin->W_MENUARRAY, cCho)();
    }
}

void WindowModule::End(const std::string& cClose) { oWin = TBEND(oWin, cClose); }

void WindowModule::activate(const ExeArgs& args, const std::string& cClose) {
    (void)args;
    Act();
    TBCONFIG(oWin);
    Ink();
    End(cClose);
}

// Must run once per object, since the shown menu bar is added to the present values: with a first
// position of 100, nTop goes from 100 to 101, and a second call would make it 102.
void WindowModule::setPlainMembers(WindowObject& w, const std::string& title, bool menuHidden,
                                   int mouseMethod) {
    w.W_TITLE = title;
    w.W_KEY = nullptr;
    w.W_FILTER = alwaysTrue();
    w.W_BREAK = alwaysFalse();
    w.W_PAGELABELS.clear();
    w.W_PAGELABELS.push_back("Pagina n°1");
    w.W_MENUHIDDEN = menuHidden;
    w.W_COLORARRAY[0] = "B+/G";
    w.W_COLORARRAY[1] = "B+/G";
    w.W_COLORARRAY[2] = "RB+/B*";
    w.W_COLORARRAY[3] = "W+/BG";
    if (!menuHidden) {
        w.W_BORDERGAP[0] += 1;
        w.W_RELATIVEPOS[0] += 1;
        w.nTop += 1;
    }
    w.lCenter = true;
    w.icon = 8001;
    w.W_MOUSEMETHOD = mouseMethod;
}

// A procedure comes before a message number, and that before the literal; message number 0 means
// none.
std::string Text::str() const {
    if (proc) return proc();
    if (msg) return DFSTDMSG(msg);
    return literal;
}

std::vector<MenuRow> hiddenMenu(bool withZ2) {
    std::vector<MenuRow> rows = {
        {"Z1", stdMsg(1007), "esc", Does::Leave, "iam", Reach::Hidden, stdMsg(1007)},
    };
    if (withZ2)
        rows.push_back({"Z2", stdMsg(1008), "wri", Does::Write, "am", Reach::Hidden, stdMsg(1008)});
    return rows;
}

// An empty block means this variant has no such action; derived variants override this to supply
// theirs.
ActionBlock WindowModule::standardAction(Does does) {
    switch (does) {
        case Does::Heading:
            return [] { DBMSGERR(DFSTDMSG(1005)); };
        case Does::Leave:
            // Only raises the flag; the window closes after Ink sees it and activate reaches End.
            return [this] { lBreak = true; };
        case Does::Write:
            return [] { ctx().Act = "wri"; };
        default:
            return {};
    }
}

void WindowModule::addMenu(WindowObject& w, std::span<const MenuRow> rows) {
    for (const MenuRow& r : rows) {
        StateBlock state = r.reach == Reach::Hidden   ? menu_state::hiddenIn(cState, r.in)
                           : r.reach == Reach::Level1 ? menu_state::usableInLevel1(cState, r.in)
                                                      : menu_state::usableIn(cState, r.in);
        ActionBlock action =
            r.action.does == Does::Own ? r.action.own : standardAction(r.action.does);
        // Caption and status are turned into text here, so a procedure behind them runs once per
        // built object, not at each activation.
        DFMENUADD(w.W_MENUARRAY, r.id, 1, std::move(state), Value(), r.caption.str(), r.code,
                  std::move(action), r.status.str(), r.help, false);
    }
}

// --- control tables ------------------------------------------------------------

DisplayRow label(const char* id, const std::string& text, int row, int column, int width,
                 const char* font) {
    // The block owns a copy of the text, so the caller's string may go away. The row is neither
    // volatile nor in a refresh group, so Upw without a group leaves it alone.
    return {id,   [text] { return Value(text); }, row, column, 18, width,
            "@!", {"", "", "GR+/G", "", ""},      font};
}

DisplayRow description(const char* id, const char* refreshGroup, ValueBlock value, int row,
                       int column, int height, int width, int chars, const char* font) {
    // The picture is one X per character shown: chars = 5 gives "XXXXX".
    DisplayRow d{id,
                 std::move(value),
                 row,
                 column,
                 height,
                 width,
                 std::string(chars, 'X'),
                 {"N/G", "G+/G", "B+/G", "", ""},
                 font,
                 refreshGroup};
    d.alwaysActive = true;
    return d;
}

DisplayRow image(const char* id, ValueBlock value, int row, int column, int height, int width) {
    DisplayRow d{id, std::move(value), row, column, height, width, "", {"", "", "N/N", "", ""}};
    // The empty placement is what marks an image: displayControl then sets imageStyle, which stays
    // empty for other displays.
    d.placement = std::nullopt;
    return d;
}

// The row gives height before width, but size takes width first: a row ending in 18, 253 becomes
// {253, 18}.
SayControl textControl(const TextRow& r) {
    return {.id = r.id,
            .text = r.text.str(),
            .row = r.row,
            .column = r.column,
            .colours = {r.colour},
            .size = {r.width, r.height}};
}

BoxControl boxControl(const BoxRow& r) {
    return {.id = r.id,
            .style = r.style,
            .row = r.row,
            .column = r.column,
            .height = r.height,
            .width = r.width,
            .colours = {r.colours.begin(), r.colours.end()},
            .e17 = {}};
}

// Without alwaysActive the active block stays empty rather than returning false.
ExpControl displayControl(const DisplayRow& r) {
    return {.id = r.id,
            .refreshGroup = r.refreshGroup,
            .active = r.alwaysActive ? alwaysTrue() : LogicalBlock(),
            .value = r.value,
            .row = r.row,
            .column = r.column,
            .height = r.height,
            .width = r.width,
            .picture = r.picture,
            .colours = {r.colours.begin(), r.colours.end()},
            .preDisplay = r.preDisplay,
            .isVolatile = r.isVolatile,
            .e22 = {},
            .imageStyle = r.placement ? std::nullopt : std::optional<int>(65538),
            .font = r.font,
            .placement = r.placement};
}

ButtonControl WindowModule::buttonControl(const ButtonRow& r) {
    // Copies the state letters but reads cState at each call, so a button with "am" follows the
    // mode of the current activation.
    LogicalBlock active = [this, in = std::string(r.in), also = r.also] {
        return textIn(cState, in) && (!also || also());
    };
    ActionBlock action = r.action.does != Does::Own ? standardAction(r.action.does) : r.action.own;
    // Reached when the row gave just an action code: "esc" has no procedure, so pressing the
    // button queues "esc".
    if (!action) action = [code = r.action.queues] { DBACT2KBD(code); };
    return {.id = r.id,
            .caption = r.caption,
            .row = r.row,
            .column = r.column,
            .height = r.height,
            .width = r.width,
            .colours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"},
            .active = std::move(active),
            .action = std::move(action),
            .message = r.message,
            .flag = r.flag,
            .bitmapPlacement = r.bitmap.empty() ? 0 : r.bitmapPlacement,
            .bitmap = r.bitmap};
}

// The row's id serves as control id, field name and key to the module's buffer and field
// procedure, which are asked for once, at build. Prompt positions are passed on only when there is
// a prompt; otherwise promptRow and promptColumn are ignored.
GetControl WindowModule::fieldControl(const FieldRow& r) {
    return {.id = r.id,
            .table = fieldTable(),
            .getSet = fieldBuffer(r.id),
            .row = r.row,
            .column = r.column,
            .prompt = r.prompt,
            .promptRow = r.prompt ? std::optional<int>(r.promptRow) : std::nullopt,
            .promptColumn = r.prompt ? std::optional<int>(r.promptColumn) : std::nullopt,
            .displayPicture = r.displayPicture,
            .editPicture = r.picture,
            .message = r.message,
            .field = r.id,
            .valid = fieldProcedure(r.id),
            .active = [this, in = std::string(r.in)] { return textIn(cState, in); },
            .colours = {r.colours.begin(), r.colours.end()},
            .lookup = r.lookup,
            .e28 = {},
            .font = r.font,
            .size = {r.width, 22}};
}

namespace {
template <class Row, class Build>
void append(WindowObject& w, std::span<const Row> rows, Build build) {
    // Appends without clearing, so the order of the add calls in build, and of rows within each
    // table, becomes the tab order.
    for (const Row& r : rows) w.W_CONTROL.push_back(build(r));
}
}  // namespace

void WindowModule::add(WindowObject& w, std::span<const TextRow> rows) {
    append(w, rows, textControl);
}
void WindowModule::add(WindowObject& w, std::span<const BoxRow> rows) {
    append(w, rows, boxControl);
}
void WindowModule::add(WindowObject& w, std::span<const DisplayRow> rows) {
    append(w, rows, displayControl);
}
void WindowModule::add(WindowObject& w, std::span<const ButtonRow> rows) {
    // Needs the module, unlike the three builders above, because the button's blocks use cState
    // and standardAction.
    append(w, rows, [this](const ButtonRow& r) { return buttonControl(r); });
}
void WindowModule::add(WindowObject& w, std::span<const FieldRow> rows) {
    append(w, rows, [this](const FieldRow& r) { return fieldControl(r); });
}

}  // namespace corvenzia
