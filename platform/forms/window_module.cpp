#include "platform/forms/window_module.h"

#include <exception>

#include "platform/forms/context.h"
#include "platform/forms/menu.h"
#include "platform/forms/messages.h"

namespace corvenzia {

namespace {

template <class F>
struct OnExit {
    F f;
    ~OnExit() { f(); }
};
template <class F>
OnExit(F) -> OnExit<F>;

}  // namespace

bool WindowModule::Exe(ExeArgs args) {
    std::string cMode = args.cMode.value_or("i");
    std::string cClose = args.cClose.value_or("r");
    Array arrInh = args.arrInh ? *args.arrInh : std::make_shared<std::vector<Value>>();

    auto envId = ctx().EnvId.declare(name_);
    auto subId = ctx().SubId.declare("");
    startUp(cMode);

    bool lRet = false;
    ++nWin;
    OnExit countDown{[this] { --nWin; }};
    if (nWin != 1) return lRet;

    aInh = arrInh;
    cState = cMode;
    // Whatever happens from here, what this activation opened is closed, and a
    // window left on the screen by an interrupted run is taken down (keeping
    // its object, as "r" would).
    OnExit closeTables_{[this] { closeTables(aFile, true, false); }};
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

void WindowModule::addHiddenEntries(WindowObject& w, bool withZ2) {
    DFMENUADD(
        w.W_MENUARRAY, "Z1", 1, menu_state::hiddenIn(cState, "iam"), Value(), DFSTDMSG(1007), "esc",
        [this] { lBreak = true; }, DFSTDMSG(1007), "", false);
    if (withZ2)
        DFMENUADD(
            w.W_MENUARRAY, "Z2", 1, menu_state::hiddenIn(cState, "am"), Value(), DFSTDMSG(1008),
            "wri", [] { ctx().Act = "wri"; }, DFSTDMSG(1008), "", false);
}

}  // namespace corvenzia
