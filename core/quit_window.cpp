// core/quit_window.cpp — the quit window.
#include "core/quit_window.h"

#include "core/startup.h"
#include "platform/forms/event_loop.h"
#include "platform/runtime/exit.h"

namespace corvenzia {

namespace {

const std::vector<std::string> kButtonColours = {"W+/G", "N/G", "G+/G", "B/G", "W+/R", "G+/R"};

struct ButtonRow {
    const char* id;
    const char* caption;
    const char* bitmap;
    int row, column, height, width;
    void (*action)();
    bool flag;
};

void abortQuit() { DBACT2KBD("esc"); }

// In tab order, after the question.
const ButtonRow kButtons[] = {
    {"but0003", "OK", "z_ok.bmp", 110, 256, 22, 24, df2Quit, false},
    {"but0004", "Abort", "z_cancel.bmp", 110, 320, 22, 48, abortQuit, true},
};

struct Quit final : WindowModule {
    Quit() : WindowModule("Quit") {}

    WindowPtr create() override { return TBBRWNEW(100, 120, 318, 392, 2, Value(), 1, ""); }

    void build(WindowObject& w) override {
        setPlainMembers(w, "Fine programma", true);
        addHiddenEntries(w);

        SayControl say;
        say.id = "say0002";
        say.text = "Fine della sessione di lavoro ?";
        say.row = 112;
        say.column = 0;
        say.colours = {"N/G"};
        say.page = 1;
        say.size = {253, 18};
        w.W_CONTROL.push_back(say);

        for (const ButtonRow& r : kButtons) {
            ButtonControl b;
            b.id = r.id;
            b.caption = r.caption;
            b.row = r.row;
            b.column = r.column;
            b.height = r.height;
            b.width = r.width;
            b.colours = kButtonColours;
            b.active = [this] { return textIn(cState, "i"); };
            b.action = r.action;
            b.message = "";
            b.flag = r.flag;
            b.bitmapPlacement = 3;
            b.bitmap = r.bitmap;
            b.page = 1;
            w.W_CONTROL.push_back(b);
        }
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
