#include "platform/forms/event_loop.h"

#include <deque>

#include "platform/forms/context.h"

namespace corvenzia {

namespace {

std::deque<std::string>& queue() {
    static std::deque<std::string> q;
    return q;
}

// The entry an action code reaches: usable or hidden-but-reachable.
std::string byActionCode(const WindowObject& w, const std::string& code) {
    ctx().Act = code;
    const MenuEntry* e = findByActionCode(w.W_MENUARRAY, code);
    if (!e || effectiveState(w.W_MENUARRAY, *e) == 3) return {};
    return e->id;
}

// The entry a menu choice reaches: only a usable one.
// A refused choice clears Act, so the caller never acts on the code an earlier
// wait left behind (an old "esc" would reopen the quit window).
std::string byChoice(const WindowObject& w, const MenuEntry* e) {
    if (!e || effectiveState(w.W_MENUARRAY, *e) != 1) {
        ctx().Act.clear();
        return {};
    }
    ctx().Act = e->actionCode;
    return e->id;
}

}  // namespace

std::string TBINK(const WindowPtr& w) {
    if (!w) return {};
    for (;;) {
        std::string code;
        if (takeQueuedAction(code)) return byActionCode(*w, code);
        refreshOnScreen(*w);  // menu states and active controls as they are now

        UserAction a = screen().waitAction(w->rt.handle);
        switch (a.kind) {
            case UserAction::Kind::Action:
                return byActionCode(*w, a.code);
            case UserAction::Kind::Close:
                return byActionCode(*w, "esc");
            case UserAction::Kind::Menu:
                return byChoice(*w, findMenuEntry(w->W_MENUARRAY, a.id));
            case UserAction::Kind::HotKeys:
                return byChoice(*w, findByHotKeys(w->W_MENUARRAY, a.text));
            case UserAction::Kind::Button: {
                Control* c = findControl(*w, a.id);
                auto* b = c ? std::get_if<ButtonControl>(c) : nullptr;
                if (!b || (b->active && !b->active())) {
                    ctx().Act.clear();
                    return {};
                }
                if (b->action) b->action();
                if (hasQueuedActions()) continue;  // what the button queued is the next action
                return {};
            }
            case UserAction::Kind::Field:
                if (w->rt.onField) w->rt.onField(*w, a.id, a.text);
                return {};
            case UserAction::Kind::Row:
                if (w->rt.onRow) w->rt.onRow(*w, a.row);
                return {};
        }
        return {};
    }
}

void DBACT2KBD(const std::string& code) { queue().push_back(code); }

bool takeQueuedAction(std::string& code) {
    if (queue().empty()) return false;
    code = queue().front();
    queue().pop_front();
    return true;
}

bool peekQueuedAction(std::string& code) {
    if (queue().empty()) return false;
    code = queue().front();
    return true;
}

void clearQueuedActions() { queue().clear(); }

bool hasQueuedActions() { return !queue().empty(); }

}  // namespace corvenzia
