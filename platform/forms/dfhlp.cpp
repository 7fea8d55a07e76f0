/*
 * Shows a help window whose text is made from the menu of the window on top. DFHLP takes that
 * window from shownWindows(), turns its menu into lines with helpLines, stores them in the single
 * Help module and runs it; the grid callback then draws from the stored lines. The target must be
 * read before Exe, while it is still the last one shown.
 */
#include "platform/forms/dfhlp.h"

#include <algorithm>

#include "platform/forms/menu.h"
#include "platform/forms/messages.h"
#include "platform/forms/window.h"
#include "platform/forms/window_module.h"

namespace corvenzia {

namespace {

struct Help final : WindowModule {
    Help() : WindowModule("dfHlp") {}

    // What the current activation shows, taken from the window it describes.
    std::string title;
    std::vector<std::vector<std::string>> lines;
    int current = 0;

    WindowPtr create() override { return TBBRWNEW(420, 40, 420, 760, 2); }

    void build(WindowObject& w) override {
        setPlainMembers(w, "Help", true);
        addHiddenEntries(w, false);
        w.rt.grid = [this](const WindowObject&) {
            BrowseView g;
            g.columns = {{"VOCE", "Voce", 26, "", "", false, {}},
                         {"DESCRIZIONE", "Descrizione", 74, "", "", false, {}}};
            g.rows = lines;
            g.currentRow = lines.empty() ? -1 : current;
            return g;
        };
        w.rt.onRow = [this](WindowObject& win, int row) {
            // Must stay ahead of the clamp: with no lines its upper bound would be -1, below the
            // lower one, which std::clamp does not allow.
            if (lines.empty()) return;
            current = std::clamp(row, 0, static_cast<int>(lines.size()) - 1);
            refreshOnScreen(win);
        };
    }

    void activate(const ExeArgs&, const std::string& cClose) override {
        Act();
        oWin->W_TITLE = title;
        TBCONFIG(oWin);
        Ink();
        End(cClose);
    }
};

Help& module() {
    static Help m;
    return m;
}

}  // namespace

std::vector<std::vector<std::string>> helpLines(const WindowObject& w) {
    std::vector<std::vector<std::string>> out;
    for (const MenuEntry& e : w.W_MENUARRAY) {
        // Z1, Z2 and entries hidden now are not in the menu the person sees.
        const bool hiddenEntry = e.id.size() >= 2 && e.id[0] == 'Z';
        // State 2 leaves the entry out, 1 is usable, and any other state is listed with the note
        // that it is not available.
        const int state = effectiveState(w.W_MENUARRAY, e);
        if (hiddenEntry || state == 2) continue;
        // Two blanks for each character of the id after the first: "1" stands at the margin, "11"
        // is indented by 2.
        const std::string indent(2 * (e.id.size() > 0 ? e.id.size() - 1 : 0), ' ');
        std::string description = e.message;
        if (state != 1)
            description += description.empty() ? "(non disponibile)" : " (non disponibile)";
        out.push_back({indent + plainCaption(e.caption), description});
    }
    return out;
}

bool DFHLP() {
    Help& m = module();
    if (m.nWin > 0) return false;  // the help of the help is the help itself
    const auto& shown = shownWindows();
    if (shown.empty()) {
        DBMSGERR("Nessuna finestra aperta di cui mostrare l'help.");
        return false;
    }
    const WindowObject& target = *shown.back();
    m.title = "Help - " + target.W_TITLE;
    m.lines = helpLines(target);
    m.current = 0;
    return m.Exe();
}

}  // namespace corvenzia
