// core/quit_window.cpp — the quit window.
#include "core/quit_window.h"

#include "core/startup.h"
#include "platform/forms/event_loop.h"
#include "platform/runtime/exit.h"

namespace corvenzia {

namespace {

const TextRow kTexts[] = {{"say0002", "Fine della sessione di lavoro ?", 112, 0, 18, 253}};

// In tab order, after the question.
const ButtonRow kButtons[] = {
    // id, caption, row, column, height, width, action, usable in, message, bitmap,
    // bitmap placement, flag
    {"but0003", "OK", 110, 256, 22, 24, df2Quit, "i", "", "z_ok.bmp", 3, false},
    {"but0004", "Abort", 110, 320, 22, 48, "esc", "i", "", "z_cancel.bmp", 3, true},
};

struct Quit final : WindowModule {
    Quit() : WindowModule("Quit") {}

    WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2, Value(), 1, ""); }

    void build(WindowObject& w) override {
        setPlainMembers(w, "Fine programma", true);
        addHiddenEntries(w);
        add(w, kTexts);
        add(w, kButtons);
    }
};

Quit& module() {
    static Quit m;
    return m;
}

}  // namespace

bool QuitExe(ExeArgs args) { return module().Exe(std::move(args)); }

void df2Quit() {
    S2REALTIMEDELALL();
    QUIT(0);
}

}  // namespace corvenzia
